#pragma once
#include "host/pixel_surface.h"
#include "draw/colour.h"
#include "draw/draw_target.h"
#include "draw/point.h"
#include "draw/rect_ops.h"
#include "draw/span_ops.h"

class RenderSurface;

// The drawing primitives. Each clips to the rectangle it is given (blit,
// blit_scaled) or to the target's clip (the rest), and quietly draws
// nothing for arguments outside the source or without a surface.

// Copies the w x h source rectangle at (src_x, src_y) to (dst_x, dst_y)
// through op.copy_row, one call per visible row.
void blit(host::PixelSurface& target, int32_t dst_x, int32_t dst_y, int32_t width, int32_t height,
    const host::PixelSurface& source, int32_t src_x, int32_t src_y, int32_t clip_left, int32_t clip_top,
    int32_t clip_right, int32_t clip_bottom, const SpanOp& op);

// Stretches or shrinks the source rectangle onto the destination rectangle
// with 10-bit fixed-point steps (one division per axis and call). An empty
// source rectangle draws nothing.
void blit_scaled(host::PixelSurface& target, int32_t dst_x, int32_t dst_y, int32_t dst_width, int32_t dst_height,
    const host::PixelSurface& source, int32_t src_x, int32_t src_y, int32_t src_width, int32_t src_height,
    int32_t clip_left, int32_t clip_top, int32_t clip_right, int32_t clip_bottom, const SpanOp& op);

// rect_op.apply once per visible row of pos..pos + size.
void apply_rect(DrawTarget& target, Point pos, Point size, const RectOp& rect_op);
// The alpha byte of the colour does not matter.
void fill_rect(DrawTarget& target, Point pos, Point size, Colour colour);

// The whole render surface at pos, 1:1 or into pos..pos + size.
void draw_surface(const RenderSurface& surface, DrawTarget& target, Point pos, const SpanOp& op);
void draw_surface_scaled(const RenderSurface& surface, DrawTarget& target, Point pos, Point size, const SpanOp& op);
