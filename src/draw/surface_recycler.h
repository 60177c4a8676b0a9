#pragma once
#include "draw/point.h"
#include "host/pixel_surface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The pixel buffers of render surfaces that were just released, kept for
// the next surface of the same size. Element caches, list rows, transition
// images and overlay backgrounds are released and made again at the same
// sizes all the time (every row of a list is as wide as the list, every
// transition as large as the screen), and memory fresh from the system costs
// a page fault for every page it is first written to: far more than drawing
// into it. What is kept is bounded, so a long run does not grow by it.
class SurfaceRecycler {
public:
    // At most this many bytes of pixels in at most this many buffers; the
    // buffers released longest ago go first.
    static constexpr size_t s_byte_limit = 2 * 1024 * 1024;
    static constexpr size_t s_count_limit = 16;

    static SurfaceRecycler& the();

    // Keeps the surface; one without pixels is simply deleted.
    void give(std::unique_ptr<host::PixelSurface> surface);
    // A kept surface of exactly `size` with every pixel set to `fill` (left
    // as it was without a fill, for a caller that draws every pixel before
    // one is read); none when no kept surface has that size.
    std::unique_ptr<host::PixelSurface> take(Point size, std::optional<uint16_t> fill);

    size_t kept_count() const { return m_kept.size(); }
    size_t kept_bytes() const { return m_bytes; }
    // Lets every kept buffer go.
    void clear();

private:
    std::vector<std::unique_ptr<host::PixelSurface>> m_kept; // oldest first
    size_t m_bytes = 0;
};
