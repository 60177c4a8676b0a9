#pragma once
#include "host/window_messages.h"

#include <cstdint>

// The contacts database's change notifications: once a window subscribed,
// every change of the contacts (by any process of the device, such as the
// phone tool) is posted to it as a window message with the contact's object
// id in wParam. A watcher thread follows the journal of the database: it
// wakes when the store file changes, and looks once a second besides.
namespace host {

constexpr uint32_t PIM_ITEM_CREATED_LOCAL = 0x8100;
constexpr uint32_t PIM_ITEM_DELETED_LOCAL = 0x8101;
constexpr uint32_t PIM_ITEM_CHANGED_LOCAL = 0x8102;

// Changes journalled after `last_change` (the subscriber's
// ContactsDatabase::last_change) go to `window` (a later call moves them to
// another window). False without a device or when the watch cannot be set
// up.
bool watch_contact_changes(WindowHandle window, int64_t last_change);
// Ends the watch (and its thread); nothing more is posted.
void stop_watching_contact_changes();
bool watching_contact_changes();

}
