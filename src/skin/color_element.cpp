#include "skin/color_element.h"

#include "skin/properties.h"
#include "draw/blit.h"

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

void ColorElement::set_colour(Colour colour)
{
    m_colour = colour;
    mark_redraw();
}
