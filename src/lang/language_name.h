#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The upper-case English name of a primary language identifier (the low 10
// bits of a LANGID): 0x07 GERMAN, 0x19 RUSSIAN. Empty for the identifiers
// without a name and for those above 0x61.
std::u16string_view language_name(uint16_t primary_language);

// The name of the phone user's language, the base name its language file
// would have; empty when the language has none.
std::u16string system_language_name();
