#pragma once
#include <cstdint>
#include <string_view>

// The alignment names every text element shares. A missing or unknown
// name (the match is exact and case-sensitive) centres.
enum class HAlign : int32_t { Left = 0, Center = 1, Right = 2, Justify = 3 };
enum class VAlign : int32_t { Top = 0, VCenter = 1, Bottom = 2 };

HAlign parse_halign(std::u16string_view name);
VAlign parse_valign(std::u16string_view name);

// The font engine's flags; "JUSTIFY" draws left-aligned here (the text
// element justifies by itself).
uint32_t halign_flags(HAlign align);
uint32_t valign_flags(VAlign align);
