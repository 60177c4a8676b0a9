#pragma once
#include "host/store_props.h"

#include <cstdint>
#include <string>
#include <string_view>

// Formatting shared by the store's commands (sms, store): identifiers in hex,
// times in the device's zone, JSON strings and one-line texts.
namespace phone {

std::string hex_bytes(const host::EntryBytes& bytes);

// "2024-03-01T12:30:00+03:00": the device's local time with its offset.
std::string format_time(int64_t utc_filetime);
// YYYY-MM-DD[(T| )HH:MM[:SS[.fff]]][Z|+HH[:MM]|-HH[:MM]]; a time without a zone is
// the device's local time. False for anything else.
bool parse_time(std::string_view text, int64_t& utc_filetime);
// Whether the store keeps the time and format_time shows it: from
// 1601-01-01T00:00:00 to 9999-12-31T23:59:59.999, in UTC and in the device's
// zone both.
bool listable_time(int64_t utc_filetime);
// The range listable_time accepts, for messages.
const char* listable_range();

// A JSON string literal, quotes included.
std::string json_string(std::u16string_view text);
// Text on one line of a listing, safe to show on a terminal: tab and
// backslash written as \t and \\, every other control character as its
// escape (\n, \r, \x1b).
std::string one_line(std::u16string_view text);

}
