#pragma once
#include "shell/message_hook.h"

class ContactsAccess;

// The contacts access as the shell's message hook: attaching subscribes the
// access to the contacts database's change messages for the main window,
// and every window message is handed to the access, which picks out those.
// The access owns the subscription, so it ends when the access goes.
class ContactsHook final : public MessageHook {
public:
    explicit ContactsHook(ContactsAccess& access);
    ContactsHook(const ContactsHook&) = delete;
    ContactsHook& operator=(const ContactsHook&) = delete;

    void attach(host::WindowHandle window) override;
    void on_window_message(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

    bool subscribed() const;

private:
    ContactsAccess& m_access;
};
