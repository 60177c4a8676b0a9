/*
 * Looks up names from skin sources in constant tables: which kind of value an attribute takes,
 * which kind a word means, and whether an element type exists. The searches are linear and match
 * exactly, including the case of letters. An unknown name gives an empty result or false, and the
 * caller decides what that means.
 */
#include "attribute_names.h"

#include <iterator>

namespace {

// Ties an attribute to its kind, so that a source can leave the kind out.
struct KnownAttribute {
    std::u16string_view name;
    SkinAttributeKind kind;
};

// Every attribute an element, a form or a screen reads, with its kind.
constexpr KnownAttribute known_attributes[] = {
    { u"id", SkinAttributeKind::Text },
    { u"type", SkinAttributeKind::Text },
    { u"anchor_x", SkinAttributeKind::Text },
    { u"anchor_y", SkinAttributeKind::Text },
    { u"visibility_animation", SkinAttributeKind::Text },
    { u"text", SkinAttributeKind::Text },
    { u"halign", SkinAttributeKind::Text },
    { u"valign", SkinAttributeKind::Text },
    { u"bind_key", SkinAttributeKind::Text },
    { u"border_min", SkinAttributeKind::Point },
    { u"border_max", SkinAttributeKind::Point },
    { u"design_size", SkinAttributeKind::Point },
    { u"scroll_border_min", SkinAttributeKind::Point },
    { u"scroll_border_max", SkinAttributeKind::Point },
    { u"table_ratio", SkinAttributeKind::Integer },
    { u"cache", SkinAttributeKind::Integer },
    { u"cache_alpha", SkinAttributeKind::Integer },
    { u"visible", SkinAttributeKind::Integer },
    { u"alpha", SkinAttributeKind::Integer },
    { u"grow", SkinAttributeKind::Integer },
    { u"grow_min", SkinAttributeKind::Integer },
    { u"wrap", SkinAttributeKind::Integer },
    { u"states", SkinAttributeKind::Integer },
    { u"color", SkinAttributeKind::Color },
    { u"outside_color", SkinAttributeKind::Color },
    { u"font", SkinAttributeKind::Font },
    { u"src", SkinAttributeKind::Picture },
};

// Only membership counts here; the order of the names has no effect.
constexpr std::u16string_view element_types[] = {
    u"node",
    u"text",
    u"color",
    u"image",
    u"edit",
    u"htable",
    u"vtable",
    u"button",
    u"vlist",
    u"checkbox",
    u"progress",
    u"oldtext",
    u"label_edit",
    u"clip",
};

struct KindWord {
    std::u16string_view word;
    SkinAttributeKind kind;
};

// Several words may lead to one kind. kind_word goes the other way and gives one spelling for
// each, so "colour" comes back as "color".
constexpr KindWord kind_words[] = {
    { u"int", SkinAttributeKind::Integer },
    { u"integer", SkinAttributeKind::Integer },
    { u"font", SkinAttributeKind::Font },
    { u"point", SkinAttributeKind::Point },
    { u"text", SkinAttributeKind::Text },
    { u"picture", SkinAttributeKind::Picture },
    { u"color", SkinAttributeKind::Color },
    { u"colour", SkinAttributeKind::Color },
};

}

// An empty result means that the attribute is not in the table, so its kind has to come from
// elsewhere.
std::optional<SkinAttributeKind> known_attribute_kind(std::u16string_view name)
{
    for (const KnownAttribute& known : known_attributes) {
        if (known.name == name)
            return known.kind;
    }
    return std::nullopt;
}

std::optional<SkinAttributeKind> kind_from_word(std::u16string_view word)
{
    for (const KindWord& entry : kind_words) {
        if (entry.word == word)
            return entry.kind;
    }
    return std::nullopt;
}

const char* kind_word(SkinAttributeKind kind)
{
    // Indexed by the number of the kind, so the words must stand in the order of
    // SkinAttributeKind. A new kind needs its word here, or the lookup would read past the array.
    const char* words[] = { "int", "font", "point", "text", "picture", "color" };
    return words[int(kind)];
}

bool is_element_type(std::u16string_view name)
{
    for (std::u16string_view type : element_types) {
        if (type == name)
            return true;
    }
    return false;
}
