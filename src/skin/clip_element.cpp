/*
 * Limits a container's children to its rectangle, when drawing through a ClipScope held for the
 * whole content draw, and when reporting cover by narrowing the clip.
 */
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

void ClipElement::add_content_cover(std::vector<Area>& cover, Point offset, const Area& clip)
{
    Element::add_content_cover(cover, offset, clip.intersected(Area::of(offset, size())));
}
