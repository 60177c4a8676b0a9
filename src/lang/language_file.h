#pragma once
#include "skin/properties.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A language file is text of `key=value` or `key value` lines, in UTF-16LE
// after its byte order mark or else in the phone's ANSI code page:
//
//     Help_link=index.htm
//     Cancel	Abbrechen
//
// The key runs to the first space or `=`. After `=` the value starts at
// once, so spaces there are part of it; after spaces it starts at the first
// character that is not a space, so a `=` there is part of it. The value
// runs to the line's end, trailing spaces included. Spaces are the C
// library's space class (tab and the line breaks among them). A key alone on
// its line stores the empty text; a later line replaces an earlier value of
// the same key. There are no comments.

// The text of a language file's bytes: UTF-16LE when the size is even, at
// least 2 and the bytes begin FF FE (the mark is not part of the text);
// otherwise the ANSI code page of the phone. None when that conversion
// fails.
std::optional<std::u16string> decode_language_file(std::span<const uint8_t> bytes);

Properties::TranslationTable parse_language_text(std::u16string_view text);

// Reads the language file at `path` (folder macros allowed) into a new
// table, which replaces the properties' table, and records `path` as the
// language path. False, with the table and the path kept, when the file
// cannot be opened or read whole, or its text cannot be converted. An empty
// file gives an empty table.
bool load_language(Properties& properties, std::u16string_view path);
