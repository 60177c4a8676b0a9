#include "draw/surface_recycler.h"

#include "host/faults.h"

namespace {

size_t bytes_of(const host::PixelSurface& surface)
{
    return size_t(surface.pitch()) * size_t(surface.height());
}

}

SurfaceRecycler& SurfaceRecycler::the()
{
    // Never destroyed: surfaces released while the program ends still find it.
    static SurfaceRecycler* s_recycler = new SurfaceRecycler;
    return *s_recycler;
}

void SurfaceRecycler::give(std::unique_ptr<host::PixelSurface> surface)
{
    if (!surface || surface->empty())
        return;
    size_t bytes = bytes_of(*surface);
    if (bytes > s_byte_limit)
        return;
    m_bytes += bytes;
    m_kept.push_back(std::move(surface));
    size_t drop = 0;
    while (m_bytes > s_byte_limit || m_kept.size() - drop > s_count_limit)
        m_bytes -= bytes_of(*m_kept[drop++]);
    m_kept.erase(m_kept.begin(), m_kept.begin() + std::ptrdiff_t(drop));
}

std::unique_ptr<host::PixelSurface> SurfaceRecycler::take(Point size, std::optional<uint16_t> fill)
{
    // While a test makes the kit's surfaces fail, the failure must reach the
    // caller as it would without the kept ones.
    if (host::faults_injected())
        return nullptr;
    // The most recently released first: its pixels are the likeliest to be
    // in the processor's cache still.
    for (size_t i = m_kept.size(); i-- > 0;) {
        if (m_kept[i]->width() != size.x || m_kept[i]->height() != size.y)
            continue;
        std::unique_ptr<host::PixelSurface> surface = std::move(m_kept[i]);
        m_kept.erase(m_kept.begin() + std::ptrdiff_t(i));
        m_bytes -= bytes_of(*surface);
        if (fill)
            surface->fill(*fill);
        return surface;
    }
    return nullptr;
}

void SurfaceRecycler::clear()
{
    m_kept.clear();
    m_bytes = 0;
}
