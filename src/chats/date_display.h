#pragma once
#include "chats/types/message_time.h"

#include <string>

// The texts of a message's time. The first two follow the phone's regional
// settings and are stored in a message when it is loaded; the chat list's
// day and month is the same everywhere.

// The time of day without seconds (14:05 under a 24-hour format); empty
// when the phone cannot format it.
std::u16string format_time(const MessageTime& time);
// The regional short date (07.03.2008 in Russia); empty on failure.
std::u16string format_date(const MessageTime& time);
// Day and month as two digits each, joined by a dot: 07.03.
std::u16string day_month(const MessageTime& time);
