/*
 * Turns a skin's anchor names into modes and does the arithmetic of placing one child along one
 * axis. need and border_sum tell a parent how much room a child asks for; child_size and then
 * offset fit the child into the extent the parent got. offset expects the length child_size
 * returned, so they are called in that order.
 */
#include "skin/anchor_mode.h"

#include <algorithm>

AnchorMode parse_anchor_mode(std::u16string_view name)
{
    struct Name {
        std::u16string_view text;
        AnchorMode mode;
    };
    static constexpr Name names[] = {
        { u"MIN_SIDE", AnchorMode::MinSide },
        { u"BOTH_SIDE", AnchorMode::BothSide },
        { u"MAX_SIDE", AnchorMode::MaxSide },
        { u"RATIO", AnchorMode::Ratio },
        { u"CENTER", AnchorMode::Center },
        { u"MIN_SIDE_NO_SIZE", AnchorMode::MinSideNoSize },
        { u"MAX_SIDE_NO_SIZE", AnchorMode::MaxSideNoSize },
    };
    for (const Name& entry : names) {
        if (entry.text == name)
            return entry.mode;
    }
    return AnchorMode::BothSide;
}

int32_t AxisAnchor::need(int32_t size) const
{
    switch (mode) {
    case AnchorMode::MinSide:
        return border_min + size;
    case AnchorMode::MaxSide:
        return size + border_max;
    case AnchorMode::MinSideNoSize:
        // The child's length is left out: a child 500 long with border_min 10 asks for just 10.
        return border_min;
    case AnchorMode::MaxSideNoSize:
        return border_max;
    case AnchorMode::BothSide:
    case AnchorMode::Ratio:
    case AnchorMode::Center:
        break;
    }
    return border_min + size + border_max;
}

int32_t AxisAnchor::border_sum() const
{
    switch (mode) {
    case AnchorMode::MinSide:
    case AnchorMode::MinSideNoSize:
        return border_min;
    case AnchorMode::MaxSide:
    case AnchorMode::MaxSideNoSize:
        return border_max;
    case AnchorMode::BothSide:
    case AnchorMode::Ratio:
    case AnchorMode::Center:
        break;
    }
    return border_min + border_max;
}

int32_t AxisAnchor::child_size(int32_t preferred, int32_t extent) const
{
    int32_t size = preferred;
    switch (mode) {
    case AnchorMode::MinSide:
        size = std::min(preferred, extent - border_min);
        break;
    case AnchorMode::BothSide:
        // The preferred length plays no part: an extent of 200 with borders 10 and 20 gives 170.
        size = extent - border_min - border_max;
        break;
    case AnchorMode::MaxSide:
        size = std::min(preferred, extent - border_max);
        break;
    case AnchorMode::Ratio:
    case AnchorMode::Center:
        size = std::min(preferred, extent - border_min - border_max);
        break;
    case AnchorMode::MinSideNoSize:
    case AnchorMode::MaxSideNoSize:
        break;
    }
    // Borders wider than the extent would give a negative length; it becomes 0.
    return std::max(size, 0);
}

int32_t AxisAnchor::offset(int32_t size, int32_t extent) const
{
    switch (mode) {
    case AnchorMode::MaxSide:
    case AnchorMode::MaxSideNoSize:
        return std::max(0, extent - size - border_max);
    case AnchorMode::Center:
        // Centres between the borders: size 30 in extent 100 with borders 10 and 20 starts at 10 +
        // (35 - 15) = 30. A child too long for the gap starts at border_min.
        return border_min + std::max(0, (extent - border_min - border_max) / 2 - size / 2);
    case AnchorMode::MinSide:
    case AnchorMode::BothSide:
    case AnchorMode::Ratio:
    case AnchorMode::MinSideNoSize:
        break;
    }
    return border_min;
}
