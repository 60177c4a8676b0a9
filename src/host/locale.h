#pragma once
#include "host/store_time.h"

#include <cstdint>
#include <string>
#include <string_view>

// The phone's regional settings: the locale and time zone of device.ini,
// through ICU. The formatting calls work like GetTimeFormat and
// GetDateFormat: they write into the caller's buffer of `size` UTF-16 units
// (the terminator included) and answer the units written with it, 0 when the
// text does not fit or the call failed; a size of 0 asks for the size needed.
namespace host {

constexpr uint32_t TIME_NOSECONDS = 0x00000002;
constexpr uint32_t DATE_SHORTDATE = 0x00000001;
constexpr uint32_t DATE_LONGDATE = 0x00000002;

constexpr uint32_t CP_ACP = 0;

// The time of day of the calendar fields in the device locale; with
// TIME_NOSECONDS without the seconds. The fields are taken as they stand
// (they already are local time).
int get_time_format(uint32_t flags, const SystemTime& time, char16_t* buffer, int size);
// The date in the device locale's short (DATE_SHORTDATE, also the default)
// or long form.
int get_date_format(uint32_t flags, const SystemTime& time, char16_t* buffer, int size);

// The device locale as ICU names it ("ru_RU"); en_US without a device.
std::string locale_name();
// The Windows language id of the device locale (ru_RU 0x0419, en_US 0x0409).
uint16_t user_default_lang_id();
// The ANSI code page of the device locale's language (1251 for Russian,
// 1252 for western European languages, ...).
uint32_t ansi_code_page();
// MultiByteToWideChar: bytes of a code page (CP_ACP: the locale's) as
// UTF-16; bytes the code page does not map become U+FFFD. Empty for an
// unknown code page.
std::u16string multi_byte_to_wide(uint32_t code_page, std::string_view bytes);

// GetLocalTime: now in the device time zone.
SystemTime get_local_time();

}
