/*
 * Gives an off-screen surface its pixels and keeps a running total of the pixels these surfaces
 * hold. Replacing or destroying a surface offers its old buffer to the recycler, and a new buffer
 * is sought there before the kit is asked. The total is adjusted wherever a buffer is gained or
 * given up.
 */
#include "draw/render_surface.h"

#include "core/log.h"
#include "draw/surface_recycler.h"
#include "host/display_kit.h"

#include <utility>

namespace {

int32_t s_render_pixel_count = 0;

int32_t pixel_count(const host::PixelSurface* surface)
{
    return surface ? surface->width() * surface->height() : 0;
}

}

int32_t render_pixel_count()
{
    return s_render_pixel_count;
}

RenderSurface::~RenderSurface()
{
    s_render_pixel_count -= pixel_count(m_owned.get());
    SurfaceRecycler::the().give(std::move(m_owned));
}

bool RenderSurface::is_empty() const
{
    // Both sides must be zero: a 0 x 5 surface does not count as empty.
    return !m_owned || (m_owned->width() == 0 && m_owned->height() == 0);
}

bool RenderSurface::recreate(Point new_size, std::optional<uint16_t> fill)
{
    if (!m_owned && new_size == Point { 0, 0 })
        return false;
    // The same size keeps the buffer and its old pixels; `fill` is not applied.
    if (m_owned && m_owned->width() == new_size.x && m_owned->height() == new_size.y)
        return false;
    s_render_pixel_count -= pixel_count(m_owned.get());
    if (m_clip_depth != 0)
        report_fatal(u"RenderSurface::recreate", u"Clip is in effect, cannot resize");

    SurfaceRecycler& recycler = SurfaceRecycler::the();
    recycler.give(std::move(m_owned));
    // m_surface is a raw alias of m_owned and must not outlast the buffer given away.
    m_surface = nullptr;
    m_clip_right = 0;
    m_clip_bottom = 0;

    // When the kit cannot make the surface the pixels stay released and
    // the size reads (0, 0).
    m_owned = recycler.take(new_size, fill);
    if (!m_owned)
        m_owned = host::create_pixel_surface(new_size.x, new_size.y, fill);
    m_surface = m_owned.get();
    if (m_owned) {
        m_clip_right = m_owned->width();
        m_clip_bottom = m_owned->height();
    }
    s_render_pixel_count += pixel_count(m_owned.get());
    return true;
}

void RenderSurface::swap(RenderSurface& other)
{
    // The buffers only change owner, so the pixel total stays as it is.
    std::swap(m_clip_left, other.m_clip_left);
    std::swap(m_clip_top, other.m_clip_top);
    std::swap(m_clip_right, other.m_clip_right);
    std::swap(m_clip_bottom, other.m_clip_bottom);
    std::swap(m_clip_depth, other.m_clip_depth);
    std::swap(m_surface, other.m_surface);
    std::swap(m_owned, other.m_owned);
}
