#pragma once
#include "lang/menu_item.h"
#include "skin/properties.h"

#include <string_view>
#include <vector>

// The language entries of the main menu, given every command the menu's
// listener receives. `Language` appends one entry per language file (command
// `Language#` + its base name, sorted by path, the loaded one checked) and
// `Cancel` in `default_style`. `Language#` + name loads that language and
// remembers it as `Language` under the product's key; it answers true when
// the language changed, and then every screen must rebind its texts. Any
// other command is not the language menu's.
bool language_menu(Properties& properties, std::u16string_view product, std::u16string_view command,
    std::vector<MenuItem>& entries, std::u16string_view default_style);
