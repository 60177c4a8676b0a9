#pragma once
#include <cstdint>
#include <string_view>

// The layout of a binary skin file, shared by the reader and the compiler.
// All numbers are little-endian; offsets count bytes from the start of the
// file; texts are UTF-16LE ended by a 0 unit.

// The six attribute tables of an element record, in the order they follow
// each other inside the record.
enum class SkinAttributeKind : int {
    Integer = 0,
    Font = 1,
    Point = 2,
    Text = 3,
    Picture = 4,
    Color = 5,
};

constexpr int skin_attribute_kind_count = 6;

// Bytes per attribute record of each kind, in table order.
constexpr uint32_t skin_attribute_sizes[skin_attribute_kind_count] = { 8, 8, 8, 4, 20, 8 };

constexpr uint32_t skin_attribute_size(SkinAttributeKind kind)
{
    return skin_attribute_sizes[int(kind)];
}

// The header: magic, 64 reserved bytes, then five 32-bit fields.
constexpr uint32_t skin_header_size = 92;
constexpr char16_t skin_magic[4] = { 0x0421, 0x043A, 0x0438, 0x043D };
constexpr uint32_t skin_root_field = 72;
constexpr uint32_t skin_picture_count_field = 76;
constexpr uint32_t skin_font_count_field = 80;
constexpr uint32_t skin_text_area_field = 84;
constexpr uint32_t skin_text_count_field = 88;
constexpr int32_t skin_no_named_nodes = -1;

// A named-node entry is left, right and name offsets, then its element record.
constexpr uint32_t skin_entry_header_size = 12;
// An element record is seven 16-bit table offsets and a child count, then
// 32-bit child offsets.
constexpr uint32_t skin_record_header_size = 16;

// Picture indexes are one byte and attribute offsets 16 bits wide.
constexpr uint32_t skin_max_pictures = 256;
constexpr uint32_t skin_max_texts = 65536;
constexpr uint32_t skin_max_short_offset = 0xFFFF;

// The order of named nodes and of every attribute table: code unit by code
// unit as unsigned 16-bit values, a prefix before the longer name.
// Negative, 0 or positive like a comparison of a with b.
inline int compare_skin_names(std::u16string_view a, std::u16string_view b)
{
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
