#include "host/locale.h"

#include "host/clock.h"
#include "host/device.h"
#include "host/faults.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unordered_map>

namespace host {

namespace {

constexpr int64_t s_units_per_ms = 10000;
// Milliseconds from 1601-01-01 to 1970-01-01, the start of ICU's UDate.
constexpr double s_ms_1601_to_1970 = 11644473600000.0;

// A formatter with the texts it already made. ICU takes microseconds for one
// text, and loading a few thousand messages asks for the same days and the
// same minutes again and again.
struct MemoFormat {
    std::unique_ptr<icu::DateFormat> format;
    std::unordered_map<int64_t, icu::UnicodeString> texts;
};

struct Formatters {
    MemoFormat time_short;
    MemoFormat time_medium;
    MemoFormat date_short;
    MemoFormat date_long;
};

constexpr size_t s_memo_limit = 8192;

std::mutex s_mutex;

// Formatters are costly to make and a screen formats every message it
// loads: one set per locale name, kept for the process.
Formatters& formatters_for(const std::string& name)
{
    static std::map<std::string, Formatters> s_formatters;
    auto found = s_formatters.find(name);
    if (found != s_formatters.end())
        return found->second;
    icu::Locale locale(name.c_str());
    Formatters formatters;
    formatters.time_short.format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    formatters.time_medium.format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    formatters.date_short.format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    formatters.date_long.format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
    // The fields are wall-clock time already: format them in a zone that
    // shifts nothing.
    for (MemoFormat* memo :
        { &formatters.time_short, &formatters.time_medium, &formatters.date_short, &formatters.date_long }) {
        if (memo->format)
            memo->format->setTimeZone(*icu::TimeZone::getGMT());
    }
    return s_formatters.emplace(name, std::move(formatters)).first->second;
}

// The fields as an ICU instant read in GMT; false for fields out of range.
bool to_udate(const SystemTime& time, UDate& date)
{
    SystemTime fields = time;
    fields.day_of_week = 0;
    int64_t filetime = 0;
    if (!system_time_to_file_time(fields, filetime))
        return false;
    date = double(filetime / s_units_per_ms) - s_ms_1601_to_1970;
    return true;
}

int copy_out(const icu::UnicodeString& text, char16_t* buffer, int size)
{
    int needed = text.length() + 1;
    if (size == 0)
        return needed;
    if (!buffer || size < needed)
        return 0;
    std::memcpy(buffer, text.getBuffer(), size_t(text.length()) * sizeof(char16_t));
    buffer[text.length()] = u'\0';
    return needed;
}

// The fields a time of day or a date text can show, as the memo's key.
int64_t time_key(const SystemTime& time)
{
    return (int64_t(time.hour) * 60 + time.minute) * 60 + time.second;
}

int64_t date_key(const SystemTime& time)
{
    return (int64_t(time.year) * 100 + time.month) * 100 + time.day;
}

int format_with(MemoFormat& memo, int64_t key, const SystemTime& time, char16_t* buffer, int size)
{
    UDate date = 0;
    if (!memo.format || size < 0 || !to_udate(time, date))
        return 0;
    auto known = memo.texts.find(key);
    if (known != memo.texts.end())
        return copy_out(known->second, buffer, size);
    icu::UnicodeString text;
    memo.format->format(date, text);
    if (memo.texts.size() >= s_memo_limit)
        memo.texts.clear();
    memo.texts.emplace(key, text);
    return copy_out(text, buffer, size);
}

// Windows' ANSI code page of a language; 1252 for the western languages and
// for any language not listed.
uint32_t code_page_of_language(std::string_view language, std::string_view country)
{
    struct Entry {
        const char* language;
        uint32_t code_page;
    };
    static const Entry s_entries[] = {
        { "ru", 1251 },
        { "uk", 1251 },
        { "be", 1251 },
        { "bg", 1251 },
        { "sr", 1251 },
        { "mk", 1251 },
        { "kk", 1251 },
        { "ky", 1251 },
        { "tt", 1251 },
        { "mn", 1251 },
        { "pl", 1250 },
        { "cs", 1250 },
        { "sk", 1250 },
        { "hu", 1250 },
        { "ro", 1250 },
        { "hr", 1250 },
        { "sl", 1250 },
        { "bs", 1250 },
        { "sq", 1250 },
        { "el", 1253 },
        { "tr", 1254 },
        { "az", 1254 },
        { "uz", 1254 },
        { "he", 1255 },
        { "ar", 1256 },
        { "fa", 1256 },
        { "ur", 1256 },
        { "et", 1257 },
        { "lv", 1257 },
        { "lt", 1257 },
        { "vi", 1258 },
        { "th", 874 },
        { "ja", 932 },
        { "ko", 949 },
    };
    if (language == "zh")
        return country == "TW" || country == "HK" || country == "MO" ? 950 : 936;
    for (const Entry& entry : s_entries) {
        if (language == entry.language)
            return entry.code_page;
    }
    return 1252;
}

}

std::string locale_name()
{
    Device* device = Device::current();
    return device && !device->config().locale.empty() ? device->config().locale : std::string("en_US");
}

int get_time_format(uint32_t flags, const SystemTime& time, char16_t* buffer, int size)
{
    if (should_fail("locale.get_time_format"))
        return 0;
    std::lock_guard lock(s_mutex);
    Formatters& formatters = formatters_for(locale_name());
    if (flags & TIME_NOSECONDS)
        return format_with(formatters.time_short, time_key(time) / 60, time, buffer, size);
    return format_with(formatters.time_medium, time_key(time), time, buffer, size);
}

int get_date_format(uint32_t flags, const SystemTime& time, char16_t* buffer, int size)
{
    if (should_fail("locale.get_date_format"))
        return 0;
    std::lock_guard lock(s_mutex);
    Formatters& formatters = formatters_for(locale_name());
    MemoFormat& memo = (flags & DATE_LONGDATE) ? formatters.date_long : formatters.date_short;
    return format_with(memo, date_key(time), time, buffer, size);
}

uint16_t user_default_lang_id()
{
    uint32_t lcid = uloc_getLCID(locale_name().c_str());
    // 0x0409 (English, United States) for a locale Windows has no id for.
    return lcid ? uint16_t(lcid & 0xFFFF) : uint16_t(0x0409);
}

uint32_t ansi_code_page()
{
    icu::Locale locale(locale_name().c_str());
    return code_page_of_language(locale.getLanguage(), locale.getCountry());
}

std::u16string multi_byte_to_wide(uint32_t code_page, std::string_view bytes)
{
    if (code_page == CP_ACP)
        code_page = ansi_code_page();
    // The conversion counts in 32-bit units, as the phone's does.
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX / 2 - 1))
        return {};
    std::string name = code_page == 65001 ? std::string("UTF-8") : "windows-" + std::to_string(code_page);
    if (code_page == 932)
        name = "Shift_JIS";
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !converter)
        return {};
    std::u16string text(bytes.size() * 2 + 2, u'\0');
    int32_t length
        = ucnv_toUChars(converter, text.data(), int32_t(text.size()), bytes.data(), int32_t(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return {};
    text.resize(size_t(length));
    return text;
}

SystemTime get_local_time()
{
    int64_t utc = utc_filetime_now();
    int64_t local = utc + int64_t(zone_offset_minutes(utc)) * 60 * 1000 * s_units_per_ms;
    SystemTime fields;
    file_time_to_system_time(local, fields);
    return fields;
}

}
