#pragma once
#include <string>
#include <string_view>

// UTF-8 source text to the skin's UTF-16 and back, and the spelling of
// words and quoted texts that the source reader accepts.

// False for bytes that are not UTF-8.
bool utf8_to_utf16(std::string_view bytes, std::u16string& text);
// Unpaired surrogates become U+FFFD; quote() keeps them as escapes instead.
std::string utf16_to_utf8(std::u16string_view text);

// Characters that end a bare word in a source.
bool is_delimiter(char16_t unit);
// Whether text reads back as the same single bare word.
bool is_bare_word(std::u16string_view text);
// A letter or underscore, then letters, digits and underscores.
bool is_identifier(std::u16string_view text);
// "text" with \\, \", \n, \r, \t and \uXXXX escapes where needed.
std::string quote(std::u16string_view text);
// text as a bare word when it is one, else quoted.
std::string word_or_quoted(std::u16string_view text);
// The value of a hexadecimal digit, -1 for any other character.
int hex_digit(char16_t unit);
