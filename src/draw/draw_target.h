#pragma once
#include "host/pixel_surface.h"
#include "draw/point.h"

#include <cstdint>

// Where drawing goes: a pixel surface and the clip rectangle (right and
// bottom exclusive) that every primitive honours. A frame is a DrawTarget
// over the display's back buffer; every RenderSurface is one over its own
// pixels.
class DrawTarget {
public:
    DrawTarget() = default;
    // Over `surface`, clipped to all of it.
    explicit DrawTarget(host::PixelSurface* surface);

    host::PixelSurface* surface() const { return m_surface; }
    // The surface's size, (0, 0) without one.
    Point surface_size() const;

    int32_t clip_left() const { return m_clip_left; }
    int32_t clip_top() const { return m_clip_top; }
    int32_t clip_right() const { return m_clip_right; }
    int32_t clip_bottom() const { return m_clip_bottom; }
    Point clip_top_left() const { return { m_clip_left, m_clip_top }; }
    Point clip_bottom_right() const { return { m_clip_right, m_clip_bottom }; }
    int32_t clip_depth() const { return m_clip_depth; }

    // The rectangle clamped to the surface; an empty result keeps the
    // top-left corner. Does nothing without a surface.
    void set_clip(Point top_left, Point bottom_right);

protected:
    friend class ClipScope;
    friend class RenderSurface;

    int32_t m_clip_left = 0;
    int32_t m_clip_top = 0;
    int32_t m_clip_right = 0;
    int32_t m_clip_bottom = 0;
    int32_t m_clip_depth = 0;
    host::PixelSurface* m_surface = nullptr;
};

// Narrows the clip of a target to the part of pos..pos + size inside it for
// the life of the scope, which restores it. Scopes nest strictly.
class ClipScope {
public:
    ClipScope(DrawTarget& target, Point pos, Point size);
    ~ClipScope();
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    DrawTarget& m_target;
    Point m_saved_top_left;
    Point m_saved_bottom_right;
};
