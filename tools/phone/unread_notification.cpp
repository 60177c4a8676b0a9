// The system's registry notifications: after every command the phone looks
// at the watched values (the unread SMS count above all) and starts the
// registered programs, as the phone's notification system does when a value
// changes. This file is named to sort after store_init.cpp: hooks run in the
// order their files were linked, and the transport, which may file delivery
// reports, must have run before the values are looked at.
#include "command.h"
#include "host/notification.h"

namespace phone {

namespace {

void fire()
{
    host::fire_notifications();
}

AfterCommandHook s_notifications { "notifications", &fire };

}

}
