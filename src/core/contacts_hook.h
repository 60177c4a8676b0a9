#pragma once
#include "shell/message_hook.h"

class ContactsAccess;

// The contacts access as the shell's message hook: attaching subscribes the
// main window to the contacts database's change messages, and every window
// message is handed to the access, which picks out those.
class ContactsHook final : public MessageHook {
public:
    explicit ContactsHook(ContactsAccess& access);
    // Ends the subscription: nothing is posted for a model that is gone.
    ~ContactsHook() override;
    ContactsHook(const ContactsHook&) = delete;
    ContactsHook& operator=(const ContactsHook&) = delete;

    void attach(host::WindowHandle window) override;
    void on_window_message(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

    bool subscribed() const { return m_subscribed; }

private:
    ContactsAccess& m_access;
    bool m_subscribed = false;
};
