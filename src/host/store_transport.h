#pragma once
#include "host/store_database.h"

#include <string>

// The phone's SMS transport. A submitted message waits in its store's outbox
// until its due time (submit time + the device's transport_delay), then goes
// to sent items, read and sent. Each recipient then gets a report filed
// unread into the inbox: a delivery report ("REPORT.IPM.SMStext.DR") when
// SMSDeliveryNotify is set under HKLM\SOFTWARE\Microsoft\Inbox\Settings, and
// a non-delivery report ("REPORT.IPM.SMStext.NDR") whatever the setting when
// the number is one of the device's fail_numbers.
//
// It has no thread of its own: it runs in whichever process uses the store,
// whenever that process counts rows or opens a contents table, on that
// process's clock. A due message is taken inside one write transaction, so
// two processes never send it twice.
namespace host {

// Answers how many messages were sent.
int run_transport(StoreDatabase& database);
// The same on the current device's store, for tools; a device without a
// store has nothing to send. False with `error` when the store is refused.
bool run_transport_on_device(std::string& error);

}
