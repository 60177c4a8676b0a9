#pragma once
#include "chats/types/message.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {
class MapiMessage;
}

class SmsStore;
class StoreFolder;

// Work on single messages of the store. Each operation logs its fixed line
// on failure and answers false; nothing throws.

// Fills `message` from the store; what was read before a failure stays.
bool read_sms(SmsStore& store, const EntryId& id, Message& message);
// Lets the store read these messages in one go when a StoreReadPass is under
// way that reads each of them with read_sms next; that answers the same, only
// at less cost. Without a pass it does nothing.
void read_ahead_sms(SmsStore& store, const std::vector<EntryId>& ids);
// Makes the message's read flag equal to `read` (non-zero: read).
bool set_sms_read(SmsStore& store, const EntryId& id, int read);

bool read_flags(host::MapiMessage& object, uint32_t& flags);
bool get_text_tag(host::MapiMessage& object, uint32_t tag, std::u16string& text);
// The time property in the device's local time.
bool get_time_tag(host::MapiMessage& object, uint32_t tag, MessageTime& time);

bool delete_sms(StoreFolder& folder, const EntryId& id);
// Moves the messages, in list order; an empty list never reaches the store.
bool move_sms(StoreFolder& source, const std::vector<EntryId>& ids, StoreFolder& destination);
// Creates one SMS to all the numbers in the drafts folder and submits it.
bool send_sms(StoreFolder& drafts, const std::vector<std::u16string>& numbers, std::u16string_view text);
