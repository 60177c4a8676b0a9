#pragma once
#include "skin/skin_format.h"

#include <optional>
#include <string_view>

// The vocabulary of skin sources: the attributes the program's elements read
// (whose kind the source need not repeat), the words that name a kind, and
// the element type names.

std::optional<SkinAttributeKind> known_attribute_kind(std::u16string_view name);

// "int", "point", "text", "font", "picture", "color" (and the spellings
// "integer" and "colour").
std::optional<SkinAttributeKind> kind_from_word(std::u16string_view word);
const char* kind_word(SkinAttributeKind kind);

bool is_element_type(std::u16string_view name);
