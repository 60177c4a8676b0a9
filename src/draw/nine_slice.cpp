#include "draw/nine_slice.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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

// The longest stretch of a laid-out row whose pixels the operator takes as
// they are (the solid pixels under the add operators, every pixel but the
// key under KeyCopyOp, all of them under CopyOp): a plain copy there, much
// cheaper than a blend, gives the same pixels. Found from the source row
// (a few dozen pixels), not from the laid-out one.
struct PlainStretch {
    int32_t start = 0;
    int32_t count = 0;
};

// Shorter stretches are blended with the rest of the row.
constexpr int32_t s_shortest_plain = 64;

bool taken_plain(uint16_t pixel, const PixelActions& actions)
{
    PixelAction action = pixel == KEY_COLOUR ? actions.key : ((pixel & SOLID_BIT) ? actions.solid : actions.other);
    return action == PixelAction::Take;
}

PlainStretch plain_stretch(const uint16_t* source_row, const SliceSpan& x, int32_t shift, int32_t mid_start,
    int32_t mid_end, const PixelActions& actions)
{
    PlainStretch best;
    PlainStretch current;
    auto extend = [&](int32_t at, int32_t count, bool taken) {
        if (!taken) {
            current = {};
            return;
        }
        if (current.count == 0)
            current.start = at;
        current.count += count;
        if (current.count > best.count)
            best = current;
    };
    // A border a source pixel at a time (each covers 1 << shift units).
    auto border = [&](int32_t at, int32_t unit, int32_t count) {
        for (int32_t done = 0; done < count;) {
            int32_t pixel = (unit + done) >> shift;
            int32_t covered = int32_t(std::min<int64_t>(((int64_t(pixel) + 1) << shift) - (unit + done), count - done));
            extend(at + done, covered, taken_plain(source_row[pixel], actions));
            done += covered;
        }
    };
    border(0, x.head_start, x.head_count);
    if (x.middle_count > 0) {
        bool taken = true;
        for (int32_t pixel = mid_start >> shift; pixel <= (mid_end - 1) >> shift && taken; ++pixel)
            taken = taken_plain(source_row[pixel], actions);
        extend(x.head_count, x.middle_count, taken);
    }
    border(x.head_count + x.middle_count, x.tail_start, x.tail_count);
    return best.count >= s_shortest_plain ? best : PlainStretch {};
}

// Source rows laid out to the destination's width, kept for the rows that
// show them again; none (the rows are drawn straight from the source) when
// they would take more memory than a drawing should.
class LaidOutRows {
public:
    LaidOutRows(int32_t rows, int32_t width)
        : m_width(width)
    {
        if (rows <= 0 || width <= 0 || int64_t(rows) * width > s_budget)
            return;
        m_pixels.reset(new uint16_t[size_t(rows) * size_t(width)]);
        m_filled.assign(size_t(rows), false);
        m_plain.assign(size_t(rows), {});
    }

    // Where the row lies; nullptr without room for it.
    const uint16_t* row(int32_t source_row) const
    {
        if (!m_pixels || source_row < 0 || size_t(source_row) >= m_filled.size())
            return nullptr;
        return m_pixels.get() + size_t(source_row) * size_t(m_width);
    }
    bool has(int32_t source_row) const { return m_filled[size_t(source_row)]; }
    uint16_t* fill(int32_t source_row, PlainStretch plain)
    {
        m_filled[size_t(source_row)] = true;
        m_plain[size_t(source_row)] = plain;
        return m_pixels.get() + size_t(source_row) * size_t(m_width);
    }
    PlainStretch plain(int32_t source_row) const { return m_plain[size_t(source_row)]; }

private:
    // Pixels: small enough to come from the heap's free lists, not fresh
    // pages.
    static constexpr int64_t s_budget = 24 * 1024;

    int32_t m_width;
    std::unique_ptr<uint16_t[]> m_pixels;
    std::vector<bool> m_filled;
    std::vector<PlainStretch> m_plain;
};

const CopyOp s_layout;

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

    // One row of the source as it lands along x: border, repeated middle,
    // border, each source pixel as many times as the shift asks, combined
    // with d by `with`.
    auto slice_row = [&](const auto& with, uint16_t* d, const uint16_t* s) {
        with.shift_row(d, s, x.head_start, x.head_count, shift);
        d += x.head_count;
        if (x_middle && x.middle_count > 0)
            with.tile_row(d, s, mid_start.x + x.middle_offset, x.middle_count, shift, mid_start.x, mid_end.x);
        d += x.middle_count;
        with.shift_row(d, s, x.tail_start, x.tail_count, shift);
    };
    // Source rows repeat down a doubled picture and through its middle:
    // each is laid out once, and the destination rows that show it are
    // one straight combine each, around a plain copy of its plain stretch.
    LaidOutRows laid_out(source.height(), x.length);
    const PixelActions actions = op.actions();
    auto draw_row = [&](int32_t destination_row, int32_t source_unit) {
        int32_t source_row = source_unit >> source_shift;
        const uint16_t* pixels = laid_out.row(source_row);
        uint16_t* d = surface->row(destination_row) + x.first;
        if (!pixels) {
            slice_row(op, d, source.row(source_row));
            return;
        }
        if (!laid_out.has(source_row)) {
            // Without a middle along x the destination between the borders
            // stays, so only the borders are drawn below; no plain stretch.
            PlainStretch plain = x_middle || x.middle_count == 0
                ? plain_stretch(source.row(source_row), x, source_shift, mid_start.x, mid_end.x, actions)
                : PlainStretch {};
            slice_row(s_layout, laid_out.fill(source_row, plain), source.row(source_row));
        }
        if (!x_middle && x.middle_count > 0) {
            op.copy_row(d, d + x.head_count, pixels);
            int32_t tail = x.head_count + x.middle_count;
            op.copy_row(d + tail, d + x.length, pixels + tail);
            return;
        }
        PlainStretch plain = laid_out.plain(source_row);
        if (plain.count == 0) {
            op.copy_row(d, d + x.length, pixels);
            return;
        }
        if (plain.start > 0)
            op.copy_row(d, d + plain.start, pixels);
        std::memcpy(d + plain.start, pixels + plain.start, size_t(plain.count) * sizeof(uint16_t));
        int32_t end = plain.start + plain.count;
        if (end < x.length)
            op.copy_row(d + end, d + x.length, pixels + end);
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
