/*
 * Turns a tree of plain structs into the bytes of a skin image and reports where each part landed.
 * The attribute helpers pack a value into the bytes that follow a name, SkinBuilder::build lays
 * out the whole image, and the maps it returns let a test aim put16 or put32 at one field.
 * Attribute names are written before any record, because a record keeps only 16 bits of a name's
 * offset. Space is appended as zeros first and filled in once the offsets are known.
 */
#pragma once
#include "skin/skin_format.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Skin images built byte by byte, so that tests control every field and can
// damage any of them afterwards. Attributes are written in the order given
// (tests that want a sorted table give them sorted); named nodes form a
// balanced tree in name order.

struct TestAttribute {
    // Decides which of the record's tables the attribute goes into, whatever its place in the
    // list.
    SkinAttributeKind kind = SkinAttributeKind::Integer;
    std::u16string name;
    std::vector<uint8_t> payload; // the bytes after the name
};

struct TestNode {
    std::u16string name; // for named nodes
    std::vector<TestAttribute> attributes;
    // A child's name is never written; children are reached by position alone.
    std::vector<TestNode> children;
};

struct TestSkin {
    // Pictures, fonts and texts are written as one run of texts in this order, while an
    // attribute's index counts from the start of its own list.
    std::vector<std::u16string> pictures;
    std::vector<std::u16string> fonts;
    std::vector<std::u16string> texts;
    std::vector<TestNode> nodes;
};

// Where things went: records by path ("FormMain", "FormMain/0/1"), entries by
// node name, and attribute records by "path:name".
struct BuiltSkin {
    std::vector<uint8_t> bytes;
    std::map<std::u16string, uint32_t> records;
    std::map<std::u16string, uint32_t> entries;
    std::map<std::u16string, uint32_t> attributes;
    uint32_t text_area = 0;
};

// Overwrites two existing bytes, low byte first, so the vector must already reach past at + 1.
// Bits above the sixteenth are dropped.
inline void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

inline void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

inline uint32_t get32(const std::vector<uint8_t>& bytes, size_t at)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more moved up by 24 would not
    // fit a signed int.
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}

inline std::vector<uint8_t> le16(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : values) {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    }
    return bytes;
}

// The leading 0 fills bytes 2 and 3 of the record, which puts the value at byte 4, low half first:
// -1 gives the payload 00 00 FF FF FF FF.
inline TestAttribute integer_attribute(std::u16string name, int32_t value)
{
    return { SkinAttributeKind::Integer, std::move(name),
        le16({ 0, uint32_t(value) & 0xFFFF, uint32_t(value) >> 16 }) };
}

inline TestAttribute font_attribute(std::u16string name, uint32_t index)
{
    return { SkinAttributeKind::Font, std::move(name), le16({ 0, index & 0xFFFF, index >> 16 }) };
}

inline TestAttribute point_attribute(std::u16string name, int16_t x, int16_t y)
{
    // The casts keep the 16-bit pattern of a negative coordinate, so -3 is stored as 0xFFFD.
    return { SkinAttributeKind::Point, std::move(name), le16({ 0, uint16_t(x), uint16_t(y) }) };
}

// Unlike the integer and font forms this has no filler: the index sits at byte 2 and the whole
// record is 4 bytes long.
inline TestAttribute text_attribute(std::u16string name, uint16_t index)
{
    return { SkinAttributeKind::Text, std::move(name), le16({ index }) };
}

inline TestAttribute picture_attribute(
    std::u16string name, std::initializer_list<uint32_t> corners, uint8_t index, bool flag = false)
{
    // Eight corner values take 16 bytes after the 2-byte name, so the index lands at byte 18 of
    // the record and the flag at byte 19.
    TestAttribute attribute { SkinAttributeKind::Picture, std::move(name), le16(corners) };
    attribute.payload.push_back(index);
    attribute.payload.push_back(flag ? 1 : 0);
    return attribute;
}

inline TestAttribute color_attribute(std::u16string name, uint8_t red, uint8_t green, uint8_t blue)
{
    return { SkinAttributeKind::Color, std::move(name), { 0, 0, red, green, blue, 0 } };
}

class SkinBuilder {
public:
    // Header, text area, every attribute name, the node names, then each
    // named node's entry followed by its record tree.
    BuiltSkin build(const TestSkin& skin)
    {
        // Starting from empty state lets one builder be used for several skins.
        m_built = {};
        m_names.clear();
        std::vector<uint8_t>& out = m_built.bytes;
        out.assign(skin_header_size, 0);
        for (int i = 0; i < 4; ++i)
            put16(out, 2 * i, skin_magic[i]);
        m_built.text_area = uint32_t(out.size());
        for (const auto* list : { &skin.pictures, &skin.fonts, &skin.texts }) {
            for (const std::u16string& text : *list)
                put_text(text);
        }
        // Runs over the whole tree before any record is written, because write_record looks each
        // name's offset up in m_names.
        for (const TestNode& node : skin.nodes)
            add_names(node);
        std::vector<const TestNode*> nodes;
        for (const TestNode& node : skin.nodes)
            nodes.push_back(&node);
        // Sorts pointers, so the caller's list keeps its order. link needs the entries in this
        // order to make a search tree of them.
        std::sort(nodes.begin(), nodes.end(),
            [](const TestNode* a, const TestNode* b) { return compare_skin_names(a->name, b->name) < 0; });
        std::vector<uint32_t> node_names;
        for (const TestNode* node : nodes) {
            node_names.push_back(uint32_t(out.size()));
            put_text(node->name);
        }
        std::vector<uint32_t> entries;
        for (size_t i = 0; i < nodes.size(); ++i) {
            align();
            entries.push_back(uint32_t(out.size()));
            m_built.entries[nodes[i]->name] = entries.back();
            grow(skin_entry_header_size);
            // The entry's first two fields are its left and right links, which stay 0 until link
            // runs; the name's offset follows at byte 8.
            put32(out, entries.back() + 8, node_names[i]);
            write_record(*nodes[i], nodes[i]->name);
        }
        uint32_t root = link(entries, 0, entries.size());
        // link answers 0 for an empty range, which inside the tree means no entry on that side,
        // but an image without named nodes needs its own marker in the root field.
        put32(out, skin_root_field, entries.empty() ? uint32_t(skin_no_named_nodes) : root);
        put32(out, skin_picture_count_field, uint32_t(skin.pictures.size()));
        put32(out, skin_font_count_field, uint32_t(skin.fonts.size()));
        put32(out, skin_text_area_field, m_built.text_area);
        put32(out, skin_text_count_field, uint32_t(skin.texts.size()));
        // A member is not moved from implicitly on return, so without the move the bytes and maps
        // would be copied.
        return std::move(m_built);
    }

private:
    void grow(size_t count) { m_built.bytes.resize(m_built.bytes.size() + count, 0); }
    void align()
    {
        while (m_built.bytes.size() % 4)
            m_built.bytes.push_back(0);
    }
    void put_text(std::u16string_view text)
    {
        for (char16_t unit : text) {
            m_built.bytes.push_back(uint8_t(unit));
            m_built.bytes.push_back(uint8_t(unit >> 8));
        }
        // The two zero bytes are the terminator that ends the text.
        grow(2);
    }

    void add_names(const TestNode& node)
    {
        for (const TestAttribute& attribute : node.attributes) {
            // The offset is taken before the text is appended, and emplace reports true only for a
            // new name, so a name used by several nodes is stored once.
            if (m_names.emplace(attribute.name, uint32_t(m_built.bytes.size())).second)
                put_text(attribute.name);
        }
        for (const TestNode& child : node.children)
            add_names(child);
    }

    // Writes the record at the current end, then its children behind it, depth first. The caller
    // aligns beforehand; a named node's record must follow its entry directly.
    void write_record(const TestNode& node, const std::u16string& path)
    {
        std::vector<uint8_t>& out = m_built.bytes;
        uint32_t start = uint32_t(out.size());
        m_built.records[path] = start;
        size_t children = node.children.size();
        // Six table starts and the end of the last table, all counted from the record's start.
        // Table k runs from offsets[k] to offsets[k + 1], so an empty table has two equal offsets.
        uint32_t offsets[7];
        // With two children and two integers the integer table starts at 16 + 8 = 24, and the next
        // one at 24 + 2 * 8 = 40.
        uint32_t at = uint32_t(skin_record_header_size + 4 * children);
        for (int kind = 0; kind < skin_attribute_kind_count; ++kind) {
            offsets[kind] = at;
            for (const TestAttribute& attribute : node.attributes) {
                if (int(attribute.kind) == kind)
                    at += 2 + uint32_t(attribute.payload.size());
            }
        }
        offsets[6] = at;
        // The header and child slots must exist before put16 and put32 can fill them, and before
        // the tables are appended behind them.
        grow(skin_record_header_size + 4 * children);
        for (int i = 0; i < 7; ++i)
            put16(out, start + 2 * i, offsets[i]);
        put16(out, start + 14, uint32_t(children));
        // Must visit the attributes in the same order as the measuring loop above, or the offsets
        // would point at the wrong tables.
        for (int kind = 0; kind < skin_attribute_kind_count; ++kind) {
            for (const TestAttribute& attribute : node.attributes) {
                if (int(attribute.kind) != kind)
                    continue;
                m_built.attributes[path + u":" + attribute.name] = uint32_t(out.size());
                size_t here = out.size();
                grow(2);
                put16(out, here, m_names.at(attribute.name));
                out.insert(out.end(), attribute.payload.begin(), attribute.payload.end());
            }
        }
        for (size_t i = 0; i < children; ++i) {
            align();
            // Child offsets count from the start of the image, not of the record, and can be
            // filled in only now that the preceding subtree's size is known.
            put32(out, start + skin_record_header_size + 4 * i, uint32_t(out.size()));
            std::string index = std::to_string(i);
            write_record(node.children[i], path + u"/" + std::u16string(index.begin(), index.end()));
        }
    }

    // Makes the middle entry of [low, high) the root of its range and links both halves below it.
    // Three entries give middle 1, with entry 0 on the left and entry 2 on the right.
    uint32_t link(const std::vector<uint32_t>& entries, size_t low, size_t high)
    {
        if (low >= high)
            return 0;
        size_t middle = (low + high) / 2;
        put32(m_built.bytes, entries[middle], link(entries, low, middle));
        put32(m_built.bytes, entries[middle] + 4, link(entries, middle + 1, high));
        return entries[middle];
    }

    BuiltSkin m_built;
    std::map<std::u16string, uint32_t> m_names;
};
