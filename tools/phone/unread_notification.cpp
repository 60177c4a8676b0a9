// The system's registry notifications: the phone looks at the watched values
// (the unread SMS count above all) around every command and starts the
// registered programs, as the phone's notification system does when a value
// changes to one that meets the condition.
//
// Before the command the values as they are now become the values last seen,
// so whatever the command changes counts as a change even when it brings a
// value back to what the phone saw at its previous run: the program marks
// everything read (the count goes to 0), then an SMS arrives and the count is
// 1 again. A change made outside the phone since its last run that meets its
// condition starts the command then, as the system would have when it
// happened. After the command the values are looked at again, once the
// transport (order 10) has filed its delivery reports.
#include "command.h"
#include "host/notification.h"

namespace phone {

namespace {

void fire()
{
    host::fire_notifications();
}

BeforeCommandHook s_notifications_before { "notifications", 90, &fire };
AfterCommandHook s_notifications_after { "notifications", 90, &fire };

}

}
