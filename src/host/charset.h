#pragma once
#include <optional>
#include <string>
#include <string_view>

// Texts in a character set named by the file that holds them
// ("windows-1251", "ISO-8859-1", "KOI8-R", "UTF-8"), as old contact cards
// declare theirs. Bytes the set does not map become U+FFFD.
namespace host {

// nullopt for a name no converter knows.
std::optional<std::u16string> decode_charset(std::string_view charset, std::string_view bytes);

}
