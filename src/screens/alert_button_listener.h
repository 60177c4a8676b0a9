#pragma once

class Button;

// What the alert screen tells its owner when one of its buttons is pressed,
// before the alert takes itself off the screen: the owner decides whether the
// program comes forward, opens a chat or goes back into the background.
class AlertButtonListener {
public:
    virtual ~AlertButtonListener() = default;
    virtual void on_alert_button(Button& button) = 0;
};
