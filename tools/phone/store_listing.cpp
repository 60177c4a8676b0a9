/*
 * Turns stored values into text for listings and JSON, and reads a typed time back into a file
 * time. Times are held in UTC and meet the device's zone only here: format_time adds the zone's
 * offset and parse_time takes one away. The parser is a cursor moved over the text by two small
 * helpers, and it accepts a time only if the cursor reaches the end. The text functions replace
 * control characters with visible escapes. Nothing is shared between calls.
 */
#include "store_listing.h"

#include "host/store_time.h"
#include "host/text.h"

#include <cstdio>

namespace phone {

namespace {

constexpr int64_t s_units_per_minute = 600000000;

// Reads exactly count digits and moves the cursor only on success. On failure out may hold a
// partial number. The callers ask for at most four digits, so the int cannot overflow.
bool read_digits(std::string_view text, size_t& at, size_t count, int& out)
{
    if (at + count > text.size())
        return false;
    out = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool expect(std::string_view text, size_t& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

}

std::string hex_bytes(const host::EntryBytes& bytes)
{
    static const char s_digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The high half of the byte comes first: 0x1F becomes "1f".
    for (uint8_t byte : bytes) {
        hex += s_digits[byte >> 4];
        hex += s_digits[byte & 15];
    }
    return hex;
}

std::string format_time(int64_t utc_filetime)
{
    // The offset is asked for this very moment, as a zone can have different offsets in summer and
    // winter.
    int32_t offset = host::zone_offset_minutes(utc_filetime);
    host::SystemTime fields;
    if (!host::file_time_to_system_time(utc_filetime + offset * s_units_per_minute, fields))
        return "invalid";
    // The sign is printed on its own, since division would lose it for offsets under an hour: -30
    // / 60 is 0, yet the text must read -00:30.
    int32_t magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", fields.year, fields.month, fields.day,
        fields.hour, fields.minute, fields.second, offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

// Works from left to right and writes utc_filetime only at the very end, so a failed parse leaves
// the caller's value alone.
bool parse_time(std::string_view text, int64_t& utc_filetime)
{
    host::SystemTime fields;
    size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!read_digits(text, at, 4, year) || !expect(text, at, '-') || !read_digits(text, at, 2, month)
        || !expect(text, at, '-') || !read_digits(text, at, 2, day))
        return false;
    fields.year = uint16_t(year);
    fields.month = uint16_t(month);
    fields.day = uint16_t(day);
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        ++at;
        int hour = 0;
        int minute = 0;
        int second = 0;
        if (!read_digits(text, at, 2, hour) || !expect(text, at, ':') || !read_digits(text, at, 2, minute))
            return false;
        // Seconds are optional, and a fraction is looked for only after them. It must have exactly
        // three digits: ".500" is read, ".5" is refused.
        if (at < text.size() && text[at] == ':') {
            ++at;
            if (!read_digits(text, at, 2, second))
                return false;
            if (at < text.size() && text[at] == '.') {
                ++at;
                int milliseconds = 0;
                if (!read_digits(text, at, 3, milliseconds))
                    return false;
                fields.milliseconds = uint16_t(milliseconds);
            }
        }
        fields.hour = uint16_t(hour);
        fields.minute = uint16_t(minute);
        fields.second = uint16_t(second);
    }
    bool zoned = false;
    int32_t offset = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
        zoned = true;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int sign = text[at] == '-' ? -1 : 1;
        ++at;
        int hours = 0;
        int minutes = 0;
        if (!read_digits(text, at, 2, hours))
            return false;
        if (at < text.size() && text[at] == ':')
            ++at;
        if (at < text.size() && !read_digits(text, at, 2, minutes))
            return false;
        if (hours > 23 || minutes > 59)
            return false;
        // For -03:30 this is -210. Subtracting it below adds the time back, so 12:00-03:30 becomes
        // 15:30 UTC.
        offset = sign * (hours * 60 + minutes);
        zoned = true;
    }
    // Anything left over makes the whole text invalid.
    if (at != text.size())
        return false;
    int64_t local = 0;
    // The date and clock fields have only been checked for being digits, so a month of 13 gets
    // this far and it is up to the conversion to refuse it.
    if (!host::system_time_to_file_time(fields, local))
        return false;
    utc_filetime = zoned ? local - offset * s_units_per_minute : host::local_to_utc_filetime(local);
    return true;
}

// Has to be kept in step with the bounds in listable_time.
const char* listable_range()
{
    return "from 1601-01-01T00:00:00 to 9999-12-31T23:59:59, in UTC and in the device's zone";
}

bool listable_time(int64_t utc_filetime)
{
    // The listing prints four digits of year; a file time starts in 1601.
    host::SystemTime last { 9999, 12, 0, 31, 23, 59, 59, 999 };
    int64_t latest = 0;
    if (!host::system_time_to_file_time(last, latest) || utc_filetime < 0 || utc_filetime > latest)
        return false;
    // The UTC bounds are checked first, so this sum cannot overflow. The local time is then held
    // to the same bounds: file time 0 in a zone at -180 minutes falls before 1601 and is refused.
    int64_t local = utc_filetime + int64_t(host::zone_offset_minutes(utc_filetime)) * s_units_per_minute;
    return local >= 0 && local <= latest;
}

std::string json_string(std::u16string_view text)
{
    std::string utf8 = host::to_utf8(text);
    std::string json = "\"";
    // The loop goes over UTF-8 bytes, and unsigned char matters: as negative values, the bytes of
    // non-ASCII letters would pass the test for control characters below. They are copied
    // unchanged.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                json += escaped;
            } else {
                json += char(c);
            }
        }
    }
    json += '"';
    return json;
}

// Escapes are made on UTF-16 units and the line is converted once at the end, so surrogate pairs
// reach the conversion whole.
std::string one_line(std::u16string_view text)
{
    std::u16string line;
    line.reserve(text.size());
    for (char16_t unit : text) {
        if (unit == u'\t')
            line += u"\\t";
        else if (unit == u'\\')
            line += u"\\\\";
        else if (host::is_escaped_control(unit))
            host::append_control_escape(line, unit);
        else
            line += unit;
    }
    return host::to_utf8(line);
}

}
