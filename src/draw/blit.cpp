/*
 * Cuts destination rectangles to a clip and to the target surface, then hands the remaining pixel
 * runs to an operator that decides how they are written. Source rectangles are treated
 * differently: they must lie wholly inside their surface before any clipping, or nothing is drawn.
 * blit and blit_scaled do the copying and take the clip as arguments; the DrawTarget functions
 * fetch surface and clip from the target and pass the work on, fill_rect by way of apply_rect.
 */
#include "draw/blit.h"

#include "draw/render_surface.h"

#include <algorithm>

namespace {

// One axis of a 1:1 copy after clipping: where the visible part starts on
// the destination, how long it is, and how far the source moved.
struct ClippedAxis {
    int32_t start = 0;
    int32_t length = 0;
    int32_t source_skip = 0;
};

// Clips one axis to both the clip range and the surface. With dst -3, length 10, clip 0..8 and a
// surface of 20, `low` is 0, so start is 0, source_skip 3 and visible 7; room is 8, which leaves a
// length of 7.
ClippedAxis clip_axis(int32_t dst, int32_t length, int32_t clip_low, int32_t clip_high, int32_t surface_length)
{
    ClippedAxis axis;
    int32_t low = std::max(clip_low, 0);
    axis.start = std::max(dst, low);
    int64_t visible = int64_t(length);
    if (dst < low) {
        visible = int64_t(length) - (int64_t(low) - dst);
        axis.source_skip = low - dst;
    }
    // Room is negative when the destination starts beyond the clip's end; the clamp to 0 below
    // turns that into the empty length the callers test for.
    int64_t room = int64_t(std::min(clip_high, surface_length)) - axis.start;
    axis.length = int32_t(std::max<int64_t>(std::min(room, visible), 0));
    return axis;
}

bool source_rectangle_inside(const host::PixelSurface& source, int32_t x, int32_t y, int64_t width, int64_t height)
{
    // The sizes come in as 64 bits, so x + width cannot wrap round and pass as a small number.
    return x >= 0 && y >= 0 && x + width <= source.width() && y + height <= source.height();
}

}

void blit(host::PixelSurface& target, int32_t dst_x, int32_t dst_y, int32_t width, int32_t height,
    const host::PixelSurface& source, int32_t src_x, int32_t src_y, int32_t clip_left, int32_t clip_top,
    int32_t clip_right, int32_t clip_bottom, const SpanOp& op)
{
    // The full source rectangle is tested here, not just its visible part, so one that sticks out
    // draws nothing even if the clip would have hidden the excess.
    if (width < 1 || height < 1 || !source_rectangle_inside(source, src_x, src_y, width, height))
        return;
    ClippedAxis x = clip_axis(dst_x, width, clip_left, clip_right, target.width());
    ClippedAxis y = clip_axis(dst_y, height, clip_top, clip_bottom, target.height());
    if (x.length <= 0 || y.length <= 0)
        return;
    for (int32_t i = 0; i < y.length; ++i) {
        uint16_t* row = target.row(y.start + i) + x.start;
        // The source moves on by what was cut from the left and the top. Without the skips the
        // picture would slide along the clip edge instead of being cut by it.
        op.copy_row(row, row + x.length, source.row(src_y + y.source_skip + i) + src_x + x.source_skip);
    }
}

void blit_scaled(host::PixelSurface& target, int32_t dst_x, int32_t dst_y, int32_t dst_width, int32_t dst_height,
    const host::PixelSurface& source, int32_t src_x, int32_t src_y, int32_t src_width, int32_t src_height,
    int32_t clip_left, int32_t clip_top, int32_t clip_right, int32_t clip_bottom, const SpanOp& op)
{
    // An empty source rectangle has nothing to stretch (and its one column
    // may lie just past the source's edge).
    if (dst_width < 1 || dst_height < 1 || src_width < 1 || src_height < 1
        || !source_rectangle_inside(source, src_x, src_y, src_width, src_height))
        return;
    // Source pixels per destination pixel, times 1024. Stretching 3 pixels onto 7 gives 3072 / 7 =
    // 438, and the last column sits at 6 * 438 = 2628, which is source pixel 2. Rounding down is
    // what keeps that last position inside the source rectangle.
    int64_t x_step = int64_t(src_width) * 1024 / dst_width;
    int64_t y_step = int64_t(src_height) * 1024 / dst_height;
    int64_t fx = int64_t(src_x) * 1024;
    int64_t fy = int64_t(src_y) * 1024;
    int64_t x = dst_x, y = dst_y, width = dst_width, height = dst_height;
    // The clip is kept inside the target: a clip from set_clip already is,
    // one passed by hand must not make the rows run off the surface.
    int64_t left = std::max(clip_left, 0), top = std::max(clip_top, 0);
    int64_t right = std::min(clip_right, target.width()), bottom = std::min(clip_bottom, target.height());
    // Each destination pixel cut off moves the source position by a whole step, so the visible
    // pixels sample the same places as they would in an unclipped draw. The steps must therefore
    // come from the full size, before width and height shrink.
    if (x < left) {
        fx += (left - x) * x_step;
        width -= left - x;
        x = left;
    }
    if (y < top) {
        fy += (top - y) * y_step;
        height -= top - y;
        y = top;
    }
    width = std::min(width, right - x);
    height = std::min(height, bottom - y);
    if (width <= 0 || height <= 0)
        return;
    for (int64_t i = 0; i < height; ++i) {
        uint16_t* row = target.row(int32_t(y + i)) + x;
        op.scale_row(row, row + width, source.row(int32_t(fy >> 10)), int32_t(fx), int32_t(x_step));
        fy += y_step;
    }
}

void apply_rect(DrawTarget& target, Point pos, Point size, const RectOp& rect_op)
{
    host::PixelSurface* surface = target.surface();
    if (!surface || size.x <= 0 || size.y <= 0)
        return;
    ClippedAxis x = clip_axis(pos.x, size.x, target.clip_left(), target.clip_right(), surface->width());
    ClippedAxis y = clip_axis(pos.y, size.y, target.clip_top(), target.clip_bottom(), surface->height());
    if (x.length <= 0 || y.length <= 0)
        return;
    // Whole rows with nothing between them are one run: the operators do
    // each pixel alone, and a screen is then one call, not one per row.
    if (x.length == surface->width() && int64_t(surface->pitch()) == int64_t(x.length) * 2) {
        // The pitch is in bytes, two per pixel. With full-width rows x.start is 0, so the run can
        // begin at the row's first pixel.
        uint16_t* first = surface->row(y.start);
        rect_op.apply(first, first + ptrdiff_t(x.length) * y.length);
        return;
    }
    for (int32_t i = 0; i < y.length; ++i) {
        uint16_t* row = surface->row(y.start + i) + x.start;
        rect_op.apply(row, row + x.length);
    }
}

void fill_rect(DrawTarget& target, Point pos, Point size, Colour colour)
{
    apply_rect(target, pos, size, FillOp(to_565(colour)));
}

void draw_surface(const RenderSurface& surface, DrawTarget& target, Point pos, const SpanOp& op)
{
    const host::PixelSurface* source = surface.surface();
    if (!source || !target.surface())
        return;
    blit(*target.surface(), pos.x, pos.y, source->width(), source->height(), *source, 0, 0, target.clip_left(),
        target.clip_top(), target.clip_right(), target.clip_bottom(), op);
}

void draw_surface_scaled(const RenderSurface& surface, DrawTarget& target, Point pos, Point size, const SpanOp& op)
{
    const host::PixelSurface* source = surface.surface();
    if (!source || !target.surface())
        return;
    blit_scaled(*target.surface(), pos.x, pos.y, size.x, size.y, *source, 0, 0, source->width(), source->height(),
        target.clip_left(), target.clip_top(), target.clip_right(), target.clip_bottom(), op);
}
