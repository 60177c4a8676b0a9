#include "app/contacts_hook.h"

#include "chats/contacts_access.h"

ContactsHook::ContactsHook(ContactsAccess& access)
    : m_access(access)
{
}

// A failed subscription leaves the program without change messages, as the
// phone does when its contacts database refuses.
void ContactsHook::attach(host::WindowHandle window)
{
    m_access.subscribe(window);
}

void ContactsHook::on_window_message(uint32_t message, uintptr_t wparam, intptr_t)
{
    m_access.on_window_message(message, wparam);
}

bool ContactsHook::subscribed() const
{
    return m_access.subscribed();
}
