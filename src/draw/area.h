#pragma once
#include "draw/point.h"

#include <vector>

// A rectangle of a target by its corners, the bottom-right one exclusive;
// empty when it has no pixel.
struct Area {
    Point top_left;
    Point bottom_right;

    static Area of(Point pos, Point size) { return { pos, pos + size }; }
    bool empty() const { return top_left.x >= bottom_right.x || top_left.y >= bottom_right.y; }
    Point size() const { return bottom_right - top_left; }
    Area intersected(const Area& other) const
    {
        return { component_max(top_left, other.top_left), component_min(bottom_right, other.bottom_right) };
    }
    bool operator==(const Area&) const = default;
};

// Takes `cut` out of every piece, each becoming up to four pieces (the bands
// above and below the cut, the parts left and right of it); no piece is
// empty afterwards.
void subtract_area(std::vector<Area>& pieces, const Area& cut);
