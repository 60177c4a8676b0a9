/*
 * Draws one picture stretched over the element's rectangle and, when growing is on, feeds the
 * picture's size into layout. load reads the settings from a skin node, and the setters change
 * them later. m_alpha and m_op change together, since drawing uses only the operator.
 */
#include "skin/image_element.h"

#include "skin/properties.h"

#include <algorithm>
#include <string_view>

// Attribute names as views made by the compiler: a plain literal is
// measured again on every lookup of every element built.
using namespace std::string_view_literals;

ImageElement::ImageElement(Element* parent)
    : Element(parent)
    , m_op(op_for_alpha(-1))
{
}

void ImageElement::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_src = properties.get_picture(node, u"src"sv, PictureRef());
    m_alpha = properties.get_integer(node, u"alpha"sv, -1);
    m_op = op_for_alpha(m_alpha);
    m_grow = properties.get_integer(node, u"grow"sv, 0) != 0;
}

void ImageElement::draw_content(DrawTarget& target, Point offset)
{
    draw_ref(m_src, target, offset, size(), *m_op);
}

void ImageElement::measure_x(SizeRange& range)
{
    Element::measure_x(range);
    if (!m_grow)
        return;
    // The size is that of the referenced part, not of the whole picture: corners 10 and 42 give
    // 32, which lifts a preferred width of 20 but leaves 50 alone.
    int32_t width = m_src.end.x - m_src.start.x;
    range.preferred = std::max(range.preferred, width);
    range.minimum = std::max(range.minimum, width);
}

void ImageElement::measure_y(SizeRange& range)
{
    Element::measure_y(range);
    if (!m_grow)
        return;
    int32_t height = m_src.end.y - m_src.start.y;
    range.preferred = std::max(range.preferred, height);
    range.minimum = std::max(range.minimum, height);
}

void ImageElement::set_picture(const PictureRef& picture)
{
    m_src = picture;
    // Without grow the picture has no influence on the measured size, so a redraw is enough.
    if (m_grow)
        mark_layout_dirty();
    mark_redraw();
}

void ImageElement::set_alpha(int32_t alpha)
{
    m_alpha = alpha;
    m_op = op_for_alpha(alpha);
    mark_redraw();
}

void ImageElement::set_grow(bool grow)
{
    m_grow = grow;
    mark_layout_dirty();
}
