/*
 * Writes a binary skin back as source text. Each named node becomes a block, and body() goes down
 * through its children with a line per attribute, appending everything to one string. A child's
 * type and id texts move into its header. Fonts and pictures get the short notation only when it
 * stands for exactly the stored values; otherwise they are written out in full.
 */
#include "skin_dump.h"

#include "attribute_names.h"
#include "text_codec.h"

#include <cstdio>

namespace {

class Dumper {
public:
    Dumper(const SkinImage& image, const std::vector<std::optional<ArtworkSize>>& sizes)
        : m_image(image)
        , m_sizes(sizes)
    {
    }

    std::string dump(const std::string& title)
    {
        m_out = "// " + title + "\n";
        for (const SkinNamedNode& node : m_image.named_nodes()) {
            m_out += "\n" + word_or_quoted(node.name) + " {\n";
            body(node.record, 1, false);
            m_out += "}\n";
        }
        return std::move(m_out);
    }

private:
    // child is false for a named node, whose header shows only its name; its type and id are then
    // written as ordinary lines so that they are not lost.
    void body(SkinRecord record, int depth, bool child)
    {
        std::string indent(size_t(depth) * 4, ' ');
        for (const SkinAttribute& attribute : m_image.attributes(record)) {
            // Has to leave out just what child_header() shows. An id that is not a text is not
            // shown there and keeps its line.
            bool header = child && attribute.kind == SkinAttributeKind::Text
                && (attribute.name == u"type" || attribute.name == u"id");
            if (!header)
                m_out += indent + line(attribute) + "\n";
        }
        for (uint32_t i = 0, count = m_image.child_count(record); i < count; ++i) {
            SkinRecord kid = m_image.child(record, i);
            m_out += indent + child_header(kid) + " {";
            size_t opened = m_out.size();
            m_out += "\n";
            body(kid, depth + 1, true);
            // When body() has added nothing, the line break becomes a space and the block closes
            // on the same line, as in "- { }".
            if (m_out.size() == opened + 1)
                m_out.back() = ' ';
            else
                m_out += indent;
            m_out += "}\n";
        }
    }

    std::string child_header(SkinRecord record) const
    {
        std::string header = "-";
        // Presence is tested apart from the value, so a type that is there but empty is not
        // written as the dash of an absent one.
        if (m_image.get_text_index(record, u"type")) {
            std::u16string type = m_image.get_text(record, u"type", u"");
            header = is_element_type(type) ? utf16_to_utf8(type) : quote(type);
        }
        if (m_image.get_text_index(record, u"id"))
            header += " " + word_or_quoted(m_image.get_text(record, u"id", u""));
        return header;
    }

    std::string line(const SkinAttribute& attribute) const
    {
        std::string name = word_or_quoted(attribute.name);
        // The kind is spelled out when the name alone does not imply it or has to be quoted.
        if (known_attribute_kind(attribute.name) != attribute.kind || !is_bare_word(attribute.name))
            name = std::string(kind_word(attribute.kind)) + " " + name;
        return name + " = " + value(attribute);
    }

    std::string value(const SkinAttribute& attribute) const
    {
        switch (attribute.kind) {
        case SkinAttributeKind::Integer:
            return std::to_string(attribute.number);
        case SkinAttributeKind::Font:
            return font(m_image.font_description(uint32_t(attribute.number)));
        case SkinAttributeKind::Point:
            return std::to_string(attribute.point.x) + " " + std::to_string(attribute.point.y);
        case SkinAttributeKind::Text: {
            std::u16string text = m_image.plain_text(uint32_t(attribute.number));
            return is_identifier(text) ? utf16_to_utf8(text) : quote(text);
        }
        case SkinAttributeKind::Picture:
            return picture(attribute.picture);
        case SkinAttributeKind::Color: {
            // Seven characters and the closing zero: 255, 128, 0 becomes #FF8000.
            char text[8];
            std::snprintf(
                text, sizeof(text), "#%02X%02X%02X", attribute.color.red, attribute.color.green, attribute.color.blue);
            return text;
        }
        }
        return {};
    }

    // "14 bold Tahoma" when the description is exactly what that would
    // compile to, else the description quoted as it stands.
    static std::string font(const std::u16string& description)
    {
        std::string text = utf16_to_utf8(description);
        int size = 0;
        int flags[3] = {};
        int consumed = 0;
        // sscanf() does not count %n, so four numbers return 4. consumed is then where the face
        // begins, and stays 0 if the scan stops early.
        bool parsed
            = std::sscanf(text.c_str(), "%d %d %d %d %n", &size, &flags[0], &flags[1], &flags[2], &consumed) == 4
            && consumed > 0;
        if (!parsed)
            return quote(description);
        std::string prefix = std::to_string(size) + " " + std::to_string(flags[0]) + " " + std::to_string(flags[1])
            + " " + std::to_string(flags[2]) + " ";
        std::u16string face;
        // Printing the numbers again must give the same beginning, so 014 or a double space before
        // the face fails. For "14 1 0 0 Tahoma" the prefix and consumed are both 9, and the result
        // is "14 bold Tahoma".
        bool canonical = text.compare(0, prefix.size(), prefix) == 0 && size_t(consumed) == prefix.size();
        for (int flag : flags)
            canonical = canonical && (flag == 0 || flag == 1);
        // The && keeps substr() from running unless the prefix matched; it would throw if the
        // prefix were longer than the text.
        canonical = canonical && utf8_to_utf16(text.substr(prefix.size()), face) && !face.empty();
        if (!canonical)
            return quote(description);
        std::string result = std::to_string(size);
        const char* names[3] = { "bold", "italic", "underline" };
        for (int i = 0; i < 3; ++i) {
            if (flags[i])
                result += std::string(" ") + names[i];
        }
        // A face named like a style word is quoted to tell it from the flags.
        bool bare_face = is_identifier(face) && face != u"bold" && face != u"italic" && face != u"underline";
        return result + " " + (bare_face ? utf16_to_utf8(face) : quote(face));
    }

    std::string picture(const SkinPicture& picture) const
    {
        std::u16string file = m_image.picture_name(picture.index);
        for (char16_t& unit : file) {
            if (unit == u'\\')
                unit = u'/';
        }
        std::string text = quote(file + u".bmp");
        const SkinPoint corners[4] = { picture.start, picture.mid_start, picture.mid_end, picture.end };
        // Borders count from the far edges too, so without a known size the picture is written by
        // its corners.
        std::optional<ArtworkSize> size = picture.index < m_sizes.size() ? m_sizes[picture.index] : std::nullopt;
        bool framed = size && picture.start == SkinPoint {} && picture.end == SkinPoint { size->width, size->height };
        // Borders are refused when they leave no middle; such a picture is
        // written by its corners, which read back as they are.
        bool middle = picture.mid_start.x < picture.mid_end.x && picture.mid_start.y < picture.mid_end.y;
        if (framed && picture.mid_start == SkinPoint {} && picture.mid_end == picture.end) {
            // the whole picture repeats: nothing more to say
        } else if (framed && middle) {
            // The middle's end is turned back into distances from the right and bottom edges: 16
            // 25 in a picture of 20 x 30 gives 4 5.
            text += " borders " + std::to_string(picture.mid_start.x) + " " + std::to_string(picture.mid_start.y) + " "
                + std::to_string(size->width - picture.mid_end.x) + " "
                + std::to_string(size->height - picture.mid_end.y);
        } else {
            text += " corners";
            for (const SkinPoint& corner : corners)
                text += " " + std::to_string(corner.x) + " " + std::to_string(corner.y);
        }
        if (picture.flag)
            text += " flag";
        return text;
    }

    const SkinImage& m_image;
    // Indexed by picture number; it may be shorter than the skin's picture list or have empty
    // places.
    const std::vector<std::optional<ArtworkSize>>& m_sizes;
    std::string m_out;
};

}

std::string dump_skin(
    const SkinImage& image, const std::vector<std::optional<ArtworkSize>>& sizes, const std::string& title)
{
    Dumper dumper(image, sizes);
    return dumper.dump(title);
}
