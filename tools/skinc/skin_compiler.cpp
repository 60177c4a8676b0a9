/*
 * Turns a parsed skin source into the bytes of a binary skin and the list of pictures that go with
 * it. Once the named nodes are sorted, two walks cover the same tree: the first numbers names,
 * fonts, texts and pictures and loads the pictures, the second writes the bytes and looks those
 * numbers up. The tables they share are members of one object that serves a single compile.
 * Offsets not yet known are written as zeros and patched later. Whatever does not fit ends the
 * compile with an exception.
 */
#include "skin_compiler.h"

#include "text_codec.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// Where an attribute's picture and corners ended up.
struct PlacedPicture {
    uint32_t index = 0;
    // x and y in turn of four points: outer start, middle start, middle end and outer end, in
    // pixels of the picture.
    uint16_t corners[8] = {};
};

// One node's attributes split by kind, indexed by the enum's integer value, which is also the
// order of the tables in a record. The pointers lead into the source and own nothing.
struct SortedAttributes {
    std::vector<const SourceAttribute*> tables[skin_attribute_kind_count];
};

// The source is held by reference and its attributes are recognised by address, so it must stay
// alive and unchanged until compile() returns.
class Compiler {
public:
    Compiler(const SkinSource& source, std::u16string_view skin_name)
        : m_source(source)
        , m_skin(skin_name)
    {
    }

    // Works once per object: the result is moved out and the tables stay filled. Numbering has to
    // be finished before write(), because the strings are written ahead of the records that refer
    // to them.
    CompiledSkin compile()
    {
        sort_nodes();
        for (const SourceNode* node : m_nodes)
            index_node(*node, node->name);
        write();
        return std::move(m_result);
    }

private:
    [[noreturn]] void fail(int line, const std::u16string& path, const std::string& what) const
    {
        std::string where = path.empty() ? "" : "node " + utf16_to_utf8(path) + ": ";
        throw SkincError(located(m_source.file, line, where + what));
    }

    // The order everything is laid out and numbered in: named nodes by name,
    // then depth first; inside a node its tables in file order, each sorted.
    // It depends only on the tree, not on how the source ordered it, so a
    // dumped skin compiles to the same bytes.
    void sort_nodes()
    {
        for (const SourceNode& node : m_source.nodes)
            m_nodes.push_back(&node);
        // Equal names keep their source order, so the duplicate check reports the later definition
        // and mentions the earlier one.
        std::stable_sort(m_nodes.begin(), m_nodes.end(),
            [](const SourceNode* a, const SourceNode* b) { return compare_skin_names(a->name, b->name) < 0; });
        for (size_t i = 1; i < m_nodes.size(); ++i) {
            if (m_nodes[i]->name == m_nodes[i - 1]->name)
                fail(m_nodes[i]->line, {},
                    "node " + utf16_to_utf8(m_nodes[i]->name) + " is defined twice (also on line "
                        + std::to_string(m_nodes[i - 1]->line) + ")");
        }
    }

    static SortedAttributes sorted(const SourceNode& node)
    {
        SortedAttributes sorted;
        for (const SourceAttribute& attribute : node.attributes)
            sorted.tables[int(attribute.kind)].push_back(&attribute);
        for (auto& table : sorted.tables) {
            std::sort(table.begin(), table.end(), [](const SourceAttribute* a, const SourceAttribute* b) {
                return compare_skin_names(a->name, b->name) < 0;
            });
        }
        return sorted;
    }

    // Used for error messages only. A child with a non-empty text attribute id goes by that id,
    // another by its position counted from zero: the third child of FormMain becomes FormMain/[2]
    // when it has no id.
    static std::u16string child_path(const std::u16string& path, const SourceNode& child, size_t index)
    {
        for (const SourceAttribute& attribute : child.attributes) {
            if (attribute.kind == SkinAttributeKind::Text && attribute.name == u"id" && !attribute.value.text.empty())
                return path + u"/" + attribute.value.text;
        }
        std::string place = "[" + std::to_string(index) + "]";
        return path + u"/" + std::u16string(place.begin(), place.end());
    }

    // Numbering ----------------------------------------------------------

    void index_node(const SourceNode& node, const std::u16string& path)
    {
        SortedAttributes tables = sorted(node);
        for (const auto& table : tables.tables) {
            for (const SourceAttribute* attribute : table)
                index_attribute(*attribute, path);
        }
        for (size_t i = 0; i < node.children.size(); ++i)
            index_node(node.children[i], child_path(path, node.children[i], i));
    }

    void index_attribute(const SourceAttribute& attribute, const std::u16string& path)
    {
        // emplace() tells whether the name is new, and only then is it appended, so the stored
        // index is its place in m_names. A name used with two kinds has one entry. Fonts and texts
        // are numbered the same way.
        if (m_name_index.emplace(attribute.name, m_names.size()).second)
            m_names.push_back({ attribute.name, attribute.line, path });
        switch (attribute.kind) {
        case SkinAttributeKind::Font:
            if (m_font_index.emplace(attribute.value.text, m_fonts.size()).second)
                m_fonts.push_back(attribute.value.text);
            break;
        case SkinAttributeKind::Text:
            if (m_text_index.emplace(attribute.value.text, m_texts.size()).second) {
                // write_attribute() stores the index in 16 bits, so 65535 is the last that fits. A
                // text already in the table does not get here, even when the table is full.
                if (m_texts.size() >= skin_max_texts)
                    fail(attribute.line, path,
                        "text attribute " + utf16_to_utf8(attribute.name)
                            + " needs text index 65536: a skin holds at most 65536 different texts");
                m_texts.push_back(attribute.value.text);
            }
            break;
        case SkinAttributeKind::Picture:
            // Kept by attribute, not by picture, since two attributes may show one picture with
            // different corners.
            m_placed[&attribute] = place_picture(attribute, path);
            break;
        default:
            break;
        }
    }

    PlacedPicture place_picture(const SourceAttribute& attribute, const std::u16string& path)
    {
        std::u16string relative = attribute.value.text;
        std::replace(relative.begin(), relative.end(), u'\\', u'/');
        std::filesystem::path file = m_source.file.parent_path() / std::filesystem::path(utf16_to_utf8(relative));
        std::error_code ignored;
        // Different spellings of one file, such as icons/../ok.bmp and ok.bmp, come to the same
        // key and share a picture. If resolving fails the result is empty, and the path as built
        // serves as the key.
        std::filesystem::path key = std::filesystem::weakly_canonical(file, ignored);
        if (key.empty())
            key = file;
        auto found = m_picture_index.find(key);
        uint32_t index = 0;
        if (found != m_picture_index.end()) {
            index = found->second;
        } else {
            index = add_picture(attribute, path, file);
            m_picture_index.emplace(key, index);
        }
        const Artwork& artwork = m_result.pictures[index].artwork;
        return corners(attribute, path, index, artwork.width, artwork.height);
    }

    uint32_t add_picture(
        const SourceAttribute& attribute, const std::u16string& path, const std::filesystem::path& file)
    {
        std::string shown = utf16_to_utf8(attribute.value.text);
        // An attribute stores its picture's number in one byte, so 255 is the highest.
        if (m_result.pictures.size() >= skin_max_pictures)
            fail(attribute.line, path, "picture " + shown + " would be picture 257: a skin holds at most 256 pictures");
        CompiledPicture picture;
        std::string error;
        if (!read_artwork(file, picture.artwork, error))
            fail(attribute.line, path, "picture " + shown + ": " + error);
        std::u16string stem;
        if (!utf8_to_utf16(file.stem().string(), stem) || stem.empty())
            fail(attribute.line, path, "picture " + shown + " needs a file name in UTF-8");
        // Only the file's stem goes into the name, so a/ok.bmp and b/ok.bmp would clash. The map
        // keeps the first spelling for the message.
        picture.name = m_skin + u"\\" + stem;
        picture.output = std::filesystem::path(utf16_to_utf8(m_skin)) / (file.stem().string() + ".bmp");
        auto [same, fresh] = m_picture_names.emplace(picture.name, shown);
        if (!fresh)
            fail(attribute.line, path,
                "pictures " + same->second + " and " + shown + " would both be stored as " + utf16_to_utf8(picture.name)
                    + "; rename one");
        m_result.pictures.push_back(std::move(picture));
        return uint32_t(m_result.pictures.size() - 1);
    }

    PlacedPicture corners(const SourceAttribute& attribute, const std::u16string& path, uint32_t index, int32_t width,
        int32_t height) const
    {
        const SourceValue& value = attribute.value;
        // Without a geometry of its own the picture is all middle: at 20 x 30 the points are 0 0,
        // 0 0, 20 30 and 20 30.
        int32_t c[8] = { 0, 0, 0, 0, width, height, width, height };
        if (value.geometry == PictureGeometry::Borders) {
            const int32_t* b = value.slices;
            if (b[0] + b[2] > width || b[1] + b[3] > height)
                fail(attribute.line, path,
                    "borders " + numbers(b, 4) + " do not fit picture " + utf16_to_utf8(value.text) + " of "
                        + std::to_string(width) + " x " + std::to_string(height));
            // Drawn larger than its borders, a picture repeats its middle;
            // one without a middle would have nothing to draw there.
            if (b[0] + b[2] == width || b[1] + b[3] == height)
                fail(attribute.line, path,
                    "borders " + numbers(b, 4) + " leave no middle to repeat in picture " + utf16_to_utf8(value.text)
                        + " of " + std::to_string(width) + " x " + std::to_string(height));
            // The first two borders count from the left and top edges, the last two from the right
            // and bottom: 4 5 4 5 on 20 x 30 gives 0 0, 4 5, 16 25 and 20 30.
            int32_t given[8] = { 0, 0, b[0], b[1], width - b[2], height - b[3], width, height };
            std::copy(std::begin(given), std::end(given), c);
        }
        if (value.geometry == PictureGeometry::Corners) {
            std::copy(std::begin(value.slices), std::end(value.slices), c);
            // Even places are x and odd ones y, each running up to the picture's size. Equal
            // neighbours pass, so corners can describe an empty middle that borders would refuse.
            bool fits = c[0] <= c[2] && c[2] <= c[4] && c[4] <= c[6] && c[6] <= width && c[1] <= c[3] && c[3] <= c[5]
                && c[5] <= c[7] && c[7] <= height;
            if (!fits)
                fail(attribute.line, path,
                    "corners " + numbers(c, 8) + " are not in order inside picture " + utf16_to_utf8(value.text)
                        + " of " + std::to_string(width) + " x " + std::to_string(height));
        }
        PlacedPicture placed;
        placed.index = index;
        for (int i = 0; i < 8; ++i)
            placed.corners[i] = uint16_t(c[i]);
        return placed;
    }

    static std::string numbers(const int32_t* values, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + std::to_string(values[i]);
        return text;
    }

    // Layout -------------------------------------------------------------

    void put8(uint8_t value) { m_out.push_back(value); }
    // Low byte first, so 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
    void put16(uint32_t value)
    {
        put8(uint8_t(value));
        put8(uint8_t(value >> 8));
    }
    void put32(uint32_t value)
    {
        put16(value & 0xFFFF);
        put16(value >> 16);
    }
    // Overwrites four bytes already in m_out, low byte first, without growing it, so all four must
    // exist.
    void patch32(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = uint8_t(value >> (8 * i));
    }
    void put_text(std::u16string_view text)
    {
        for (char16_t unit : text)
            put16(unit);
        put16(0);
    }
    void align()
    {
        while (m_out.size() % 4 != 0)
            put8(0);
    }

    // Header, attribute names (which must lie in the first 64 KiB), the text
    // area, the names of the named nodes, then each named node's entry with
    // its record tree.
    void write()
    {
        m_out.assign(skin_header_size, 0);
        for (uint32_t i = 0; i < 4; ++i) {
            m_out[2 * i] = uint8_t(skin_magic[i]);
            m_out[2 * i + 1] = uint8_t(skin_magic[i] >> 8);
        }
        for (const Name& name : m_names) {
            // Attributes refer to a name by a 16-bit offset from the start of the file, so it is
            // where a name starts that must stay in range, not where it ends.
            if (m_out.size() > skin_max_short_offset)
                fail(name.line, name.path,
                    "attribute name " + utf16_to_utf8(name.text)
                        + " would lie beyond the first 64 KiB of the file (too many different attribute names)");
            m_name_offsets.push_back(uint16_t(m_out.size()));
            put_text(name.text);
        }
        // The strings from here on lie back to back without offsets, so one is located by the
        // order of the three groups and the counts in the header. Inside a group they must keep
        // the order their indexes were given in.
        uint32_t text_area = uint32_t(m_out.size());
        for (const CompiledPicture& picture : m_result.pictures)
            put_text(picture.name);
        for (const std::u16string& font : m_fonts)
            put_text(font);
        for (const std::u16string& text : m_texts)
            put_text(text);
        align();
        std::vector<uint32_t> node_names;
        for (const SourceNode* node : m_nodes) {
            node_names.push_back(uint32_t(m_out.size()));
            put_text(node->name);
        }
        align();
        std::vector<uint32_t> entries;
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            entries.push_back(uint32_t(m_out.size()));
            // Left link, right link and name offset make 12 bytes, with the record right behind
            // them. The links stay zero until link_tree() fills them in.
            put32(0);
            put32(0);
            put32(node_names[i]);
            write_record(*m_nodes[i], m_nodes[i]->name);
            align();
        }
        uint32_t root = link_tree(entries, 0, entries.size());
        patch32(skin_root_field, entries.empty() ? uint32_t(skin_no_named_nodes) : root);
        patch32(skin_picture_count_field, uint32_t(m_result.pictures.size()));
        patch32(skin_font_count_field, uint32_t(m_fonts.size()));
        patch32(skin_text_area_field, text_area);
        patch32(skin_text_count_field, uint32_t(m_texts.size()));
        m_result.bytes = std::move(m_out);
    }

    // A balanced search tree over the sorted entries: the middle one is the
    // root of each range.
    uint32_t link_tree(const std::vector<uint32_t>& entries, size_t low, size_t high)
    {
        // Zero can stand for no subtree because the header occupies that offset.
        if (low >= high)
            return 0;
        // Of five entries, 2 is the root with 1 and 4 below it; 0 hangs to the left of 1, and 3 to
        // the left of 4.
        size_t middle = (low + high) / 2;
        patch32(entries[middle], link_tree(entries, low, middle));
        patch32(entries[middle] + 4, link_tree(entries, middle + 1, high));
        return entries[middle];
    }

    // A record is seven 16-bit offsets, the child count, a 32-bit link per child and the attribute
    // tables, followed by the children's records. Table offsets count from the start of the
    // record, child links from the start of the file.
    void write_record(const SourceNode& node, const std::u16string& path)
    {
        size_t start = m_out.size();
        size_t children = node.children.size();
        if (children > 0xFFFF)
            fail(node.line, path, "more than 65535 children");
        SortedAttributes tables = sorted(node);
        uint32_t offsets[7];
        uint32_t at = uint32_t(skin_record_header_size + 4 * children);
        // The sizes are added up before anything is written, so skin_attribute_sizes must match
        // what write_attribute() puts out: 4 bytes for a text, 20 for a picture and 8 for the
        // other kinds.
        for (int kind = 0; kind < skin_attribute_kind_count; ++kind) {
            offsets[kind] = at;
            at += uint32_t(tables.tables[kind].size()) * skin_attribute_sizes[kind];
        }
        // The end of the last table. Offsets only grow, so checking this one covers the others.
        offsets[6] = at;
        if (at > skin_max_short_offset)
            fail(node.line, path,
                "its attribute tables would end " + std::to_string(at)
                    + " bytes after its record, beyond 64 KiB (too many attributes or children)");
        for (uint32_t offset : offsets)
            put16(offset);
        put16(uint32_t(children));
        for (size_t i = 0; i < children; ++i)
            put32(0);
        for (int kind = 0; kind < skin_attribute_kind_count; ++kind) {
            for (const SourceAttribute* attribute : tables.tables[kind])
                write_attribute(*attribute);
        }
        for (size_t i = 0; i < children; ++i) {
            align();
            // The child starts here, so its link, written as zero above, can now be filled in.
            patch32(start + skin_record_header_size + 4 * i, uint32_t(m_out.size()));
            write_record(node.children[i], child_path(path, node.children[i], i));
        }
    }

    void write_attribute(const SourceAttribute& attribute)
    {
        // The lookups with at() succeed because the first walk has entered every attribute of the
        // tree.
        put16(m_name_offsets[m_name_index.at(attribute.name)]);
        const SourceValue& value = attribute.value;
        switch (attribute.kind) {
        case SkinAttributeKind::Integer:
            // Two zero bytes after the 16-bit name offset make the value start four bytes into the
            // entry.
            put16(0);
            put32(uint32_t(value.number));
            break;
        case SkinAttributeKind::Font:
            put16(0);
            put32(uint32_t(m_font_index.at(value.text)));
            break;
        case SkinAttributeKind::Point:
            put16(0);
            put16(uint16_t(value.x));
            put16(uint16_t(value.y));
            break;
        case SkinAttributeKind::Text:
            put16(uint32_t(m_text_index.at(value.text)));
            break;
        case SkinAttributeKind::Picture: {
            const PlacedPicture& placed = m_placed.at(&attribute);
            for (uint16_t corner : placed.corners)
                put16(corner);
            put8(uint8_t(placed.index));
            put8(value.flag ? 1 : 0);
            break;
        }
        case SkinAttributeKind::Color:
            put16(0);
            put8(value.red);
            put8(value.green);
            put8(value.blue);
            put8(0);
            break;
        }
    }

    // Equal names are stored once, so the first use is remembered for write() to report when a
    // name lies too far into the file.
    struct Name {
        std::u16string text;
        int line = 0;
        std::u16string path; // of the first node that uses it
    };

    const SkinSource& m_source;
    std::u16string m_skin;
    std::vector<const SourceNode*> m_nodes;
    std::vector<Name> m_names;
    std::unordered_map<std::u16string, size_t> m_name_index;
    std::vector<uint16_t> m_name_offsets;
    std::vector<std::u16string> m_fonts;
    std::unordered_map<std::u16string, size_t> m_font_index;
    std::vector<std::u16string> m_texts;
    std::unordered_map<std::u16string, size_t> m_text_index;
    std::map<std::filesystem::path, uint32_t> m_picture_index;
    std::map<std::u16string, std::string> m_picture_names;
    std::unordered_map<const SourceAttribute*, PlacedPicture> m_placed;
    std::vector<uint8_t> m_out;
    CompiledSkin m_result;
};

}

CompiledSkin compile_skin(const SkinSource& source, std::u16string_view skin_name)
{
    Compiler compiler(source, skin_name);
    return compiler.compile();
}
