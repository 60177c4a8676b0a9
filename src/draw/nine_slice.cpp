#include "draw/nine_slice.h"

namespace {

void cut_low(SliceSpan& span, int32_t s1, int32_t s2, int32_t low)
{
    if (span.first >= low)
        return;
    int32_t cut = low - span.first;
    span.first = low;
    span.length -= cut;
    if (cut < span.head_count) {
        span.head_start += cut;
        span.head_count -= cut;
        return;
    }
    cut -= span.head_count;
    span.head_count = 0;
    if (cut < span.middle_count) {
        span.middle_count -= cut;
        // The only division of the drawing: where the repeat resumes.
        span.middle_offset = s2 > s1 ? cut % (s2 - s1) : 0;
        return;
    }
    cut -= span.middle_count;
    span.middle_count = 0;
    if (cut < span.tail_count) {
        span.tail_start += cut;
        span.tail_count -= cut;
        return;
    }
    span.tail_count = 0;
    span.length = 0;
}

void cut_high(SliceSpan& span, int32_t high)
{
    int64_t excess = int64_t(span.first) + span.length - high;
    if (excess <= 0)
        return;
    int32_t cut = int32_t(std::min<int64_t>(excess, span.length));
    span.length -= cut;
    if (cut <= span.tail_count) {
        span.tail_count -= cut;
        return;
    }
    cut -= span.tail_count;
    span.tail_count = 0;
    if (cut <= span.middle_count) {
        span.middle_count -= cut;
        return;
    }
    span.head_count -= cut - span.middle_count;
    span.middle_count = 0;
}

bool axis_valid(int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t source_length, int32_t shift)
{
    if (s0 < 0 || s0 > s1 || s1 > s2 || s2 > s3)
        return false;
    return (int64_t(s3) >> shift) <= source_length;
}

}

SliceSpan slice_span(
    int32_t pos, int32_t length, int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t low, int32_t high)
{
    SliceSpan span;
    int32_t head = s1 - s0;
    int32_t tail = s3 - s2;
    if (length > head + tail) {
        span.head_count = head;
        span.tail_start = s2;
        span.tail_count = tail;
        span.middle_count = length - head - tail;
    } else {
        int32_t a = length / 2;
        int32_t b = (length - 1) / 2;
        if (a > head) {
            b += a - head;
            a = head;
        }
        if (b > tail) {
            a += b - tail;
            b = tail;
        }
        span.head_count = a;
        span.tail_count = b;
        span.tail_start = s3 - b;
        span.middle_count = length - a - b;
    }
    span.head_start = s0;
    span.middle_offset = 0;
    span.first = pos;
    span.length = length;
    cut_low(span, s1, s2, low);
    cut_high(span, high);
    return span;
}

void draw_nine_slice(DrawTarget& target, const host::PixelSurface& source, Point pos, Point size, Point start,
    Point mid_start, Point mid_end, Point end, int32_t shift, const SpanOp& op)
{
    host::PixelSurface* surface = target.surface();
    if (!surface || shift < 0)
        return;
    Point tl = component_max(target.clip_top_left(), pos);
    Point br = component_min(target.clip_bottom_right(), pos + size);
    if (tl.x >= br.x || tl.y >= br.y)
        return;
    int32_t source_shift = shift >= 32 ? 31 : shift;
    if (!axis_valid(start.x, mid_start.x, mid_end.x, end.x, source.width(), source_shift)
        || !axis_valid(start.y, mid_start.y, mid_end.y, end.y, source.height(), source_shift))
        return;

    SliceSpan x = slice_span(pos.x, size.x, start.x, mid_start.x, mid_end.x, end.x, tl.x, br.x);
    SliceSpan y = slice_span(pos.y, size.y, start.y, mid_start.y, mid_end.y, end.y, tl.y, br.y);
    if (x.length <= 0 || y.length <= 0)
        return;
    bool x_middle = mid_end.x > mid_start.x;

    auto draw_row = [&](int32_t destination_row, int32_t source_unit) {
        uint16_t* d = surface->row(destination_row) + x.first;
        const uint16_t* s = source.row(source_unit >> source_shift);
        op.shift_row(d, s, x.head_start, x.head_count, shift);
        d += x.head_count;
        if (x_middle && x.middle_count > 0)
            op.tile_row(d, s, mid_start.x + x.middle_offset, x.middle_count, shift, mid_start.x, mid_end.x);
        d += x.middle_count;
        op.shift_row(d, s, x.tail_start, x.tail_count, shift);
    };

    int32_t row = y.first;
    for (int32_t i = 0; i < y.head_count; ++i)
        draw_row(row++, y.head_start + i);
    if (mid_end.y > mid_start.y) {
        int32_t j = mid_start.y + y.middle_offset;
        for (int32_t i = 0; i < y.middle_count; ++i) {
            draw_row(row++, j);
            j = j + 1 == mid_end.y ? mid_start.y : j + 1;
        }
    } else {
        row += y.middle_count;
    }
    for (int32_t i = 0; i < y.tail_count; ++i)
        draw_row(row++, y.tail_start + i);
}
