/*
 * Sizes the line as a share of the bar's design size, on load and on each change of value.
 */
#include "widgets/progress_bar.h"

ProgressBar::ProgressBar(Element* parent)
    : Element(parent)
{
}

void ProgressBar::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_line = find_element(u"#line");
    if (m_line)
        m_line->set_placement_listener(nullptr);
    apply_value();
}

void ProgressBar::set_value(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    apply_value();
}

void ProgressBar::apply_value()
{
    if (!m_line)
        return;
    Point design = design_size();
    // Both axes shrink and fractions are cut: a 200 by 10 bar at 0.25 gives 50 by 2.
    m_line->set_design_size({ int32_t(design.x * m_value), int32_t(design.y * m_value) });
    m_line->mark_layout_dirty();
}
