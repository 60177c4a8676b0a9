#pragma once
#include "skin/properties.h"

#include <filesystem>
#include <string>

// A language file read the way the program reads one: UTF-16LE after the
// FF FE mark (even size), else text in the device's ANSI code page; one
// `key=value` or `key value` a line. False with a reason when the file cannot
// be read.
bool read_language_file(const std::filesystem::path& file, Properties::TranslationTable& table, std::string& error);

// The lines of decoded language text as a table.
Properties::TranslationTable parse_language_text(std::u16string_view text);
