#pragma once
#include "host/pixel_surface.h"
#include "draw/draw_target.h"
#include "draw/point.h"
#include "draw/span_ops.h"

#include <cstdint>

// One axis of a nine-slice drawing: how many destination pixels the head,
// middle and tail take, where their source starts (in destination units),
// and the part left after clipping.
struct SliceSpan {
    int32_t first = 0; // the first visible destination coordinate
    int32_t length = 0; // visible destination pixels
    int32_t head_start = 0;
    int32_t head_count = 0;
    int32_t middle_offset = 0; // into the repeating middle, after a cut at the start
    int32_t middle_count = 0;
    int32_t tail_start = 0;
    int32_t tail_count = 0;

    bool operator==(const SliceSpan&) const = default;
};

// Destination start and length, source s0 (start), s1 (mid_start), s2
// (mid_end), s3 (end), and the clip low..high. A destination shorter than
// both borders shares its length between them, leaving exactly one middle
// pixel. An empty middle (s1 == s2) has no content: it is never repeated.
SliceSpan slice_span(
    int32_t pos, int32_t length, int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t low, int32_t high);

// Draws `source` nine-sliced into pos..pos + size of the target, within its
// clip. Nothing is drawn for slice points that are out of order or reach
// outside the source, or for a negative shift; an empty middle along an
// axis leaves the middle of that axis undrawn.
void draw_nine_slice(DrawTarget& target, const host::PixelSurface& source, Point pos, Point size, Point start,
    Point mid_start, Point mid_end, Point end, int32_t shift, const SpanOp& op);
