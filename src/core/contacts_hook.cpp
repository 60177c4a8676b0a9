#include "core/contacts_hook.h"

#include "chats/contacts_access.h"
#include "host/contact_watch.h"

ContactsHook::ContactsHook(ContactsAccess& access)
    : m_access(access)
{
}

ContactsHook::~ContactsHook()
{
    if (m_subscribed)
        host::stop_watching_contact_changes();
}

// A failed subscription leaves the program without change messages, as the
// phone does when its contacts database refuses.
void ContactsHook::attach(host::WindowHandle window)
{
    if (m_subscribed || !window)
        return;
    m_subscribed = host::watch_contact_changes(window);
}

void ContactsHook::on_window_message(uint32_t message, uintptr_t wparam, intptr_t)
{
    m_access.on_window_message(message, wparam);
}
