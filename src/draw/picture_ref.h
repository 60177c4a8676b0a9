#pragma once
#include "draw/picture.h"
#include "draw/point.h"

// How a skin node refers to a picture: the picture and its nine-slice
// geometry in destination units (source pixels << shift). Along each axis
// the head is start..mid_start, the middle mid_start..mid_end, the tail
// mid_end..end. A default reference draws nothing.
struct PictureRef {
    Point start;
    Point mid_start;
    Point mid_end;
    Point end;
    RefPtr<Picture> picture = EmptyPicture::instance();
    int32_t shift = 0; // 1: every source pixel covers 2 x 2 destination pixels
    bool flag = false; // passed through to the picture; no picture kind uses it

    // The flag is not compared; pictures compare by identity.
    bool operator==(const PictureRef& other) const
    {
        return start == other.start && mid_start == other.mid_start && mid_end == other.mid_end && end == other.end
            && picture == other.picture && shift == other.shift;
    }
    // The picture's size in destination units: end - start.
    Point extent() const { return end - start; }
};

void draw_ref(const PictureRef& ref, DrawTarget& target, Point pos, Point size, const SpanOp& op);
