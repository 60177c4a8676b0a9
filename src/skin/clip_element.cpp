#include "skin/clip_element.h"

ClipElement::ClipElement(Element* parent)
    : Element(parent)
{
}

void ClipElement::draw_content(DrawTarget& target, Point offset)
{
    ClipScope clip(target, offset, size());
    Element::draw_content(target, offset);
}
