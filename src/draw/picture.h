#pragma once
#include "draw/draw_target.h"
#include "draw/point.h"
#include "draw/ref_counted.h"
#include "draw/span_ops.h"

#include <string>

// A picture of a skin, shared by every node that draws it. It draws the
// rectangle pos..pos + size in nine-slice fashion: along each axis the head
// start..mid_start and the tail mid_end..end keep their size and the middle
// mid_start..mid_end repeats. The four points are in destination units,
// source pixels times 2^shift.
class Picture : public RefCounted {
public:
    virtual Point size() const = 0;
    // Reduces the picture to its red field (and solid mark) in place; the
    // base does nothing. Answers the picture itself.
    virtual Picture& recolour() { return *this; }
    virtual void draw(DrawTarget& target, Point pos, Point size, Point start, Point mid_start, Point mid_end, Point end,
        bool flag, int32_t shift, const SpanOp& op) const = 0;
    virtual const std::u16string& name() const = 0;
};

// Size (0, 0), draws nothing. One shared instance lives as long as the
// program; it is the picture of every default PictureRef.
class EmptyPicture final : public Picture {
public:
    static const RefPtr<Picture>& instance();

    Point size() const override { return {}; }
    void draw(DrawTarget&, Point, Point, Point, Point, Point, Point, bool, int32_t, const SpanOp&) const override { }
    const std::u16string& name() const override;

private:
    EmptyPicture() = default;
};
