#pragma once
#include "skin_source.h"

#include <filesystem>
#include <string_view>

// Reads the text of a skin source (UTF-8). Throws SkincError naming the
// file and line of the first thing that is wrong.
SkinSource parse_skin_source(const std::filesystem::path& file, std::string_view text);

// The font description "14 1 0 1 Courier New" of a friendly font value, and
// the friendly value of a description when it has that exact form.
std::u16string font_description(int32_t size, bool bold, bool italic, bool underline, std::u16string_view face);
