#pragma once
#include "chats/types/message.h"
#include "screens/alert_button_listener.h"
#include "skin/form.h"
#include "skin/properties.h"
#include "widgets/button.h"

#include <string>
#include <string_view>

class TextBox;

// The card that announces a newly arrived message over a dimmed picture of
// the screen: who sent it (`title`, the contact's name where the phone knows
// the number) and its text (`message`). `btnView` opens the conversation,
// `btnCancel` dismisses it; the owner decides what either means and hears
// of the press before the card takes itself off the screen. It has a skin
// of its own and no words: the sender and the text are all it shows.
class FormAlert final : public Form, public SkinListener, public ButtonListener {
public:
    FormAlert(Properties& skin, AlertButtonListener& controller);
    ~FormAlert() override;

    // Shows this message; the view action becomes "open:" and its number
    // (its name for a sender without one).
    void fill(const Message& message);

    // The message shown since the last fill.
    const Message& shown_message() const { return m_shown; }

    // What `btnView` asks for; the owner reads it on the press and clears it.
    const std::u16string& view_action() const { return m_view_action; }
    void clear_view_action() { m_view_action.clear(); }

    TextBox& title() const { return *m_title; }
    TextBox& message() const { return *m_message; }
    Button& view_button() const { return *m_view; }
    Button& cancel_button() const { return *m_cancel; }

    void reload_skin(Properties& skin) override { bind(); }
    void on_click(Button& button, Point point) override;

private:
    void bind();
    // The display name of the contact whose mobile, business or home number
    // is the sender's number by its last seven digits; empty when none is.
    std::u16string contact_name(std::u16string_view number);

    Properties& m_skin;
    AlertButtonListener& m_controller;
    // The bound children, owned by the element tree.
    TextBox* m_title = nullptr;
    TextBox* m_message = nullptr;
    Button* m_view = nullptr;
    Button* m_cancel = nullptr;
    // What is shown, kept so that a rebind shows it again.
    Message m_shown;
    std::u16string m_sender;
    std::u16string m_view_action;
};
