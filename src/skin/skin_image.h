#pragma once
#include "skin/skin_format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// An element record of a loaded skin, named by its file offset. Offset 0
// (inside the header) is no record: the answer of a failed lookup.
struct SkinRecord {
    uint32_t offset = 0;

    explicit operator bool() const { return offset != 0; }
    bool operator==(const SkinRecord&) const = default;
};

struct SkinPoint {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const SkinPoint&) const = default;
};

struct SkinColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    bool operator==(const SkinColor&) const = default;
};

// A picture attribute: the four slice corners, the index into the skin's
// pictures and the flag.
struct SkinPicture {
    SkinPoint start;
    SkinPoint mid_start;
    SkinPoint mid_end;
    SkinPoint end;
    uint32_t index = 0;
    bool flag = false;

    bool operator==(const SkinPicture&) const = default;
};

struct SkinPictureSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct SkinNamedNode {
    std::u16string name;
    SkinRecord record;
};

// One attribute as stored, for listings: `number` is the integer, the font
// index or the text index; points are unscaled.
struct SkinAttribute {
    SkinAttributeKind kind = SkinAttributeKind::Integer;
    std::u16string name;
    int32_t number = 0;
    SkinPoint point;
    SkinPicture picture;
    SkinColor color;
};

// A skin file held in memory and read in place. load() checks every offset,
// count, index and text of the file before anything reads it, so that a
// damaged or hostile file is refused as a whole and no lookup on an accepted
// one can read outside the bytes or loop. The property set wraps one of these
// and builds the pictures, fonts and texts that the indexes refer to.
class SkinImage {
public:
    // Elements are built from records recursively, so a deeper chain is
    // refused rather than allowed to exhaust the stack.
    static constexpr uint32_t max_depth = 256;

    enum class LoadResult {
        Loaded,
        NotSkin, // too short for the header, or the magic is wrong
        Damaged, // looks like a skin but does not hold together; problem() says why
    };

    SkinImage() = default;

    // Replaces what this image held. A damaged file writes the log line
    // "Error: skin [" source "] refused: " problem; a file that is not a skin
    // at all logs nothing (the caller's own lines show that step).
    LoadResult load(std::vector<uint8_t> bytes, std::u16string_view source);

    // Once the pictures are loaded: every picture attribute's slice corners
    // must lie in order inside its picture, sizes[i] being picture i's. False
    // (with the same kind of log line) when one does not; the caller then
    // refuses the skin.
    bool check_pictures(std::span<const SkinPictureSize> sizes, std::u16string_view source);

    void clear();
    bool is_loaded() const { return m_loaded; }
    // What was wrong with the last refused file; empty otherwise.
    const std::u16string& problem() const { return m_problem; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    uint32_t picture_count() const { return m_picture_count; }
    uint32_t font_count() const { return m_font_count; }
    uint32_t text_count() const { return m_text_count; }
    // The texts of the text area; empty for an index out of range.
    std::u16string picture_name(uint32_t index) const;
    std::u16string font_description(uint32_t index) const;
    std::u16string plain_text(uint32_t index) const;

    // By the binary search tree; no record when the skin has no such node.
    SkinRecord find_named_node(std::u16string_view name) const;
    // The record at a file offset, or none when no record of this skin starts there.
    SkinRecord record_at(uint32_t offset) const;
    // Every named node, in name order.
    std::vector<SkinNamedNode> named_nodes() const;

    // Attribute lookups: a missing attribute (or a record that is none)
    // yields the fallback unchanged, unscaled. Points and picture corners
    // found in the skin are shifted left by `shift` (0 or 1).
    int32_t get_integer(SkinRecord record, std::u16string_view name, int32_t fallback) const;
    std::optional<uint32_t> get_font_index(SkinRecord record, std::u16string_view name) const;
    SkinPoint get_point(SkinRecord record, std::u16string_view name, SkinPoint fallback, int shift) const;
    std::optional<uint32_t> get_text_index(SkinRecord record, std::u16string_view name) const;
    std::u16string get_text(SkinRecord record, std::u16string_view name, std::u16string_view fallback) const;
    std::optional<SkinPicture> get_picture(SkinRecord record, std::u16string_view name, int shift) const;
    // A colour found in the skin always has alpha 255.
    SkinColor get_color(SkinRecord record, std::u16string_view name, SkinColor fallback) const;

    uint32_t attribute_count(SkinRecord record, SkinAttributeKind kind) const;
    // All attributes of a record, table by table in stored order.
    std::vector<SkinAttribute> attributes(SkinRecord record) const;

    uint32_t child_count(SkinRecord record) const;
    // 0 for an index out of range.
    uint32_t child_offset(SkinRecord record, uint32_t index) const;
    SkinRecord child(SkinRecord record, uint32_t index) const { return record_at(child_offset(record, index)); }

private:
    // A record reached while checking: how it was reached, for messages.
    struct Visit {
        uint32_t offset = 0;
        int32_t parent = -1; // index of the parent's visit; -1 for a named node
        uint32_t child_index = 0;
        uint32_t entry = 0; // the named-node entry, for a named node
        uint32_t depth = 1;
        bool checked = false;
    };
    struct PictureUse {
        uint32_t attribute = 0; // file offset of the picture record
        uint32_t visit = 0;
    };

    bool refuse(std::u16string problem, std::u16string_view source);
    bool check_text_area();
    bool check_named_nodes();
    bool check_records();
    bool check_record(uint32_t visit_index, std::vector<uint32_t>& pending);
    bool check_table(uint32_t visit_index, SkinAttributeKind kind);
    bool check_name(uint32_t offset);

    bool in_image(uint64_t offset, uint64_t length) const { return offset + length <= m_bytes.size(); }
    uint8_t byte_at(uint32_t offset) const { return m_bytes[offset]; }
    uint16_t u16_at(uint32_t offset) const;
    uint32_t u32_at(uint32_t offset) const;
    std::u16string text_at(uint32_t offset) const;
    // Compares a name with the terminated name stored at offset.
    int compare_with(std::u16string_view name, uint32_t offset) const;
    int compare_stored(uint32_t left, uint32_t right) const;
    bool is_record(uint32_t offset) const;

    uint32_t table_start(SkinRecord record, SkinAttributeKind kind) const;
    uint32_t table_count(SkinRecord record, SkinAttributeKind kind) const;
    template<SkinAttributeKind kind> uint32_t find_attribute(SkinRecord record, std::u16string_view name) const;
    SkinPicture picture_record(uint32_t offset, int shift) const;
    std::u16string path_of(uint32_t visit_index) const;

    std::vector<uint8_t> m_bytes;
    bool m_loaded = false;
    std::u16string m_problem;
    int32_t m_root = skin_no_named_nodes;
    uint32_t m_picture_count = 0;
    uint32_t m_font_count = 0;
    uint32_t m_text_count = 0;
    // Start offsets of the pictures, fonts and plain texts of the text area.
    std::vector<uint32_t> m_texts;
    std::vector<Visit> m_visits;
    // One flag per byte of the file: whether a record starts there. Every
    // attribute lookup asks, so the answer is one load.
    std::vector<bool> m_records;
    std::vector<PictureUse> m_picture_uses;
    // Name offsets already found to end inside the file, while loading.
    std::unordered_set<uint32_t> m_checked_names;
};
