#pragma once
#include "skin/properties.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The language files lie in the program folder, one per language, named
// after it: `%app_path%/german.lng`. The user's choice is the value
// `Language` (the base name) under the product's registry key.

// HKEY_CURRENT_USER\Software\Korvane\<product>\ .
std::u16string product_key(std::u16string_view product);

// `%app_path%/` + name + `.lng`, the form the language path is kept in; none
// for a name that would reach outside the program folder.
std::optional<std::u16string> language_file_path(std::u16string_view name);

// The paths of the program folder's `*.lng` files (not its folders), in the
// order the file system lists them.
std::vector<std::u16string> find_language_files();

// Loads the language at start: the user's choice, else the phone's
// language, else English, else the first language file that loads. When
// none does the table stays as it is and every text shows its key. Answers
// whether one loaded. The registry is only read here.
bool choose_language(Properties& properties, std::u16string_view product);

// More than one language file: the main menu offers the choice.
bool has_language_choice();
