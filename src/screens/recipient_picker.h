#pragma once

// What the chat screen asks of the screen that owns it: the recipient
// picker, for the one recipient of a forwarded message (`multi` false) or
// for the copies of the open chat (`multi` true).
class RecipientPicker {
public:
    virtual ~RecipientPicker() = default;
    virtual void pick_recipients(bool multi) = 0;
};
