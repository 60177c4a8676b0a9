#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Text conversions of the phone: the program keeps every text as UTF-16, the
// host's files and command lines are UTF-8.
namespace host {

// Invalid sequences (lone surrogates, broken UTF-8) become U+FFFD.
std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);
bool is_valid_utf8(std::string_view text);

// Simple (one unit to one unit) case mapping over the whole BMP, as the
// phone's CharLowerBuff/CharUpperBuff do.
char16_t fold_case(char16_t unit);
char16_t upper_case(char16_t unit);
std::u16string lower(std::u16string_view text);
// CharLowerBuff: the units of the buffer lower-cased in place; answers the
// number of units it went through (all of them).
size_t char_lower_buff(char16_t* buffer, size_t length);
std::u16string upper(std::u16string_view text);

// iswctype(unit, _SPACE) of the phone's C library: the characters Unicode
// calls white space (the space, tab, the line breaks, the no-break and the
// wide spaces), whatever the locale.
bool is_wide_space(char16_t unit);

// `text` without the spaces, tabs and carriage returns at either end.
std::string_view trim_blanks(std::string_view text);

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);
bool equal_ignoring_case(std::string_view utf8_a, std::string_view utf8_b);

// Control characters (C0, DEL and C1) other than tab: the units that would
// break a line or act on a terminal when outside text is shown as it is.
bool is_escaped_control(char16_t unit);
// `unit`, one of those, as a visible escape: \n, \r, else \x and two
// lower-case hex digits (\x1b).
void append_control_escape(std::u16string& out, char16_t unit);
// `text` with each of those written as its escape; everything else, tabs
// and backslashes among it, stays as it is.
std::u16string escape_controls(std::u16string_view text);

// Matches `name` against a FindFirstFile pattern: `*` is any run of units,
// `?` one unit, everything else compared ignoring case.
bool matches_pattern(std::u16string_view pattern, std::u16string_view name);

}
