/*
 * Divides a container's main axis among its visible children in whole units. Measuring and layout
 * of X or Y go to the main-axis code when that axis is the main one, and to the inherited plain
 * handling otherwise. Measuring adds up what the children need; layout collects one Slot per
 * visible child, settles the lengths, then places the slots in child order, each starting where
 * the one before ended.
 */
#include "skin/table_element.h"

#include <algorithm>
#include <vector>

namespace {

// One visible child as the table sees it on its main axis.
struct Slot {
    Element* element = nullptr;
    AxisAnchor anchor;
    int32_t preferred = 0;
    int32_t minimum = 0;
    int32_t ratio = 0;
    int32_t size = 0;
};

}

TableElement::TableElement(Element* parent, Axis main_axis)
    : Element(parent)
    , m_main_axis(main_axis)
{
}

void TableElement::measure_x(SizeRange& range)
{
    if (m_main_axis == Axis::X)
        measure_main(range);
    else
        measure_axis(Axis::X, range);
}

void TableElement::measure_y(SizeRange& range)
{
    if (m_main_axis == Axis::Y)
        measure_main(range);
    else
        measure_axis(Axis::Y, range);
}

void TableElement::layout_x()
{
    if (m_main_axis == Axis::X)
        layout_main();
    else
        layout_axis(Axis::X);
}

void TableElement::layout_y()
{
    if (m_main_axis == Axis::Y)
        layout_main();
    else
        layout_axis(Axis::Y);
}

void TableElement::measure_main(SizeRange& range)
{
    Point design = design_size();
    range.preferred = std::max(range.preferred, m_main_axis == Axis::X ? design.x : design.y);
    int32_t needed = 0;
    int32_t give = 0;
    for (const std::unique_ptr<Element>& child : children()) {
        if (!child->visible())
            continue;
        SizeRange needs = child->range(m_main_axis);
        needed += child->anchor(m_main_axis).need(needs.preferred);
        give += needs.preferred - needs.minimum;
    }
    range.preferred = std::max(range.preferred, needed);
    // `give` is how far the children can shrink together. A child that prefers 40, can go down to
    // 10 and needs 50 with its anchor adds 50 - 30 = 20, so what the anchor adds is kept in the
    // minimum.
    range.minimum = std::max(range.minimum, needed - give);
}

void TableElement::layout_main()
{
    std::vector<Slot> slots;
    int32_t available = axis_size(m_main_axis);
    int32_t preferred = 0;
    int32_t minimum = 0;
    int32_t flexible = 0;
    int32_t ratios = 0;
    for (const std::unique_ptr<Element>& child : children()) {
        if (!child->visible())
            continue;
        Slot slot;
        slot.element = child.get();
        slot.anchor = child->anchor(m_main_axis);
        SizeRange needs = child->range(m_main_axis);
        slot.preferred = needs.preferred;
        slot.minimum = needs.minimum;
        slot.ratio = child->table_ratio();
        available -= slot.anchor.border_sum();
        preferred += slot.preferred;
        minimum += slot.minimum;
        if (slot.preferred != slot.minimum)
            ++flexible;
        if (slot.ratio > 0)
            ratios += slot.ratio;
        slots.push_back(slot);
    }
    int32_t position = axis_position(m_main_axis);
    // Has to run once per slot in child order, since it moves `position` on by the slot's extent.
    auto place_slot = [&](Slot& slot, int32_t length) {
        int32_t extent = length + slot.anchor.border_sum();
        int32_t size = slot.anchor.child_size(length, extent);
        slot.element->place(m_main_axis, position + slot.anchor.offset(size, extent), size);
        position += extent;
    };

    // The borders alone use up the room, so every child gets size 0 at the same position.
    if (available <= 0) {
        for (Slot& slot : slots)
            slot.element->place(m_main_axis, position, 0);
        return;
    }
    if (available <= minimum) {
        // Not even the minima fit: shrink in proportion to them.
        int64_t handed = 0;
        for (Slot& slot : slots) {
            // Cutting at running totals makes the lengths add up to exactly `available`: 10 over
            // minima 5, 5 and 5 cuts at 3, 6 and 10, giving 3, 3 and 4. `available` is positive
            // here and not above `minimum`, so the divisor is not 0.
            int32_t from = int32_t(handed * available / minimum);
            handed += slot.minimum;
            int32_t to = int32_t(handed * available / minimum);
            place_slot(slot, to - from);
        }
        return;
    }
    for (Slot& slot : slots)
        slot.size = slot.minimum;
    int32_t spread = std::min(available, preferred) - minimum;
    int32_t surplus = available > preferred ? available - preferred : 0;
    // Even shares of what is left below the preferred sizes, in rounds, to
    // the children that still want more; what a child cannot take goes
    // round again.
    while (spread > 0 && flexible > 0) {
        int64_t handed = 0;
        int32_t still = 0;
        int32_t left = 0;
        for (Slot& slot : slots) {
            if (slot.size >= slot.preferred)
                continue;
            // Running totals again, so no unit is lost: a spread of 5 over two children gives 5/2
            // = 2, then 10/2 - 5/2 = 3.
            int32_t share = int32_t((handed + spread) / flexible - handed / flexible);
            handed += spread;
            int32_t wants = slot.preferred - slot.size;
            if (share < wants) {
                slot.size += share;
                ++still;
            } else {
                left += share - wants;
                slot.size = slot.preferred;
            }
        }
        // With minima 0 and 0, preferred sizes 2 and 10 and 8 available, both are offered 4; the
        // first takes 2, and the next round gives the other 2 to the second, ending at 2 and 6.
        flexible = still;
        spread = left;
    }
    int64_t weighed = 0;
    for (Slot& slot : slots) {
        int32_t length = slot.size;
        if (slot.ratio > 0) {
            // Ratios 1 and 2 split a surplus of 10 into 3 and 10 - 3 = 7. Without a positive ratio
            // the surplus stays unused after the last child.
            length += int32_t(int64_t(surplus) * (weighed + slot.ratio) / ratios - int64_t(surplus) * weighed / ratios);
            weighed += slot.ratio;
        }
        place_slot(slot, length);
    }
}
