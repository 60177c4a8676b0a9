/*
 * Fills its rectangle with one colour read from the skin, black by default, and reports that
 * rectangle, cut to the clip, as covered. The base drawing is not called, so children built by
 * load do not show.
 */
#include "skin/color_element.h"

#include "draw/blit.h"
#include "skin/properties.h"

ColorElement::ColorElement(Element* parent)
    : Element(parent)
{
}

void ColorElement::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_colour = properties.get_colour(node, u"color", Colour { 0, 0, 0, 255 });
}

void ColorElement::draw_content(DrawTarget& target, Point offset)
{
    fill_rect(target, offset, size(), m_colour);
}

void ColorElement::add_content_cover(std::vector<Area>& cover, Point offset, const Area& clip)
{
    Area covered = Area::of(offset, size()).intersected(clip);
    if (!covered.empty())
        cover.push_back(covered);
}

void ColorElement::set_colour(Colour colour)
{
    m_colour = colour;
    mark_redraw();
}
