#pragma once
#include "draw/draw_target.h"
#include "host/pixel_surface.h"

#include <cstdint>
#include <memory>
#include <optional>

// An off-screen picture that owns its pixels: element caches, transition
// images, the dimmed background of overlays. Fresh, it has no pixels and
// an empty clip.
class RenderSurface : public DrawTarget {
public:
    RenderSurface() = default;
    ~RenderSurface();
    RenderSurface(const RenderSurface&) = delete;
    RenderSurface& operator=(const RenderSurface&) = delete;

    // (0, 0) without pixels.
    Point size() const { return surface_size(); }
    bool is_empty() const;

    // Replaces the pixels by a new surface of new_size (whose clip becomes
    // all of it); (0, 0) releases them. False when nothing had to change.
    // Resizing while a ClipScope is open on this surface ends the program.
    // New pixels start black, or as `fill`; without a fill they are
    // undefined, for a caller that draws every pixel before one is read.
    bool recreate(Point new_size, std::optional<uint16_t> fill = 0);

    // Exchanges everything, clip and pixels; used to hand an image over
    // without copying it.
    void swap(RenderSurface& other);

private:
    std::unique_ptr<host::PixelSurface> m_owned;
};

// The sum of width x height over every live RenderSurface.
int32_t render_pixel_count();
