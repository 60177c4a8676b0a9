/*
 * Shows one text in a box and can size the box to it. The text comes from the skin through the
 * translation table, or later from set_text. Its measured size is cached in m_measured, which must
 * be reset whenever the text or font changes.
 */
#include "skin/old_text_element.h"

#include "skin/properties.h"

#include <algorithm>

OldTextElement::OldTextElement(Element* parent)
    : Element(parent)
{
}

void OldTextElement::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_font = properties.get_font(node, u"font", NullFont::instance());
    // translate returns a string of its own, so m_text does not depend on the skin's text table,
    // which a reload replaces.
    m_text = properties.translate(properties.get_text_view(node, u"text", u""));
    m_grow = properties.get_integer(node, u"grow", 0) != 0;
    m_colour = properties.get_colour(node, u"color", Colour { 0, 0, 0, 255 });
    m_halign = parse_halign(properties.get_text_view(node, u"halign", u""));
    m_valign = parse_valign(properties.get_text_view(node, u"valign", u""));
    m_wrap = properties.get_integer(node, u"wrap", 0) != 0;
    m_measured.reset();
}

void OldTextElement::set_text(std::u16string_view id, std::u16string_view text)
{
    // The new text is used as given, without translation. An equal text costs neither a
    // measurement nor a redraw.
    if (id == this->id() && text != m_text) {
        m_text = text;
        m_measured.reset();
        if (m_grow)
            mark_layout_dirty();
        else
            mark_redraw();
    }
    Element::set_text(id, text);
}

void OldTextElement::draw_content(DrawTarget& target, Point offset)
{
    m_font->draw_text(target, m_colour, m_text, offset, size(), m_halign, m_valign, m_wrap, { -1, -1 }, { -1, -1 });
}

Point OldTextElement::measured()
{
    if (!m_measured)
        m_measured = m_font->measure_box(m_text);
    return *m_measured;
}

void OldTextElement::measure_x(SizeRange& range)
{
    Element::measure_x(range);
    // Only the preferred width is raised, for example from 50 to 80 for a text 80 wide; the
    // minimum stays as the base set it. measure_y raises both.
    if (m_grow)
        range.preferred = std::max(range.preferred, measured().x);
}

void OldTextElement::measure_y(SizeRange& range)
{
    Element::measure_y(range);
    if (!m_grow)
        return;
    int32_t height = measured().y;
    range.preferred = std::max(range.preferred, height);
    range.minimum = std::max(range.minimum, height);
}
