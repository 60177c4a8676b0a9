/*
 * Keeps one RGB565 surface that is never null, so the methods use it unchecked; recolour() changes
 * its pixels in place, and later draws show the result.
 */
#include "draw/bitmap_picture.h"

#include "draw/colour.h"
#include "draw/nine_slice.h"

BitmapPicture::BitmapPicture(std::u16string name, std::unique_ptr<host::PixelSurface> surface)
    : m_name(std::move(name))
    , m_surface(std::move(surface))
{
    // A null surface becomes an empty 0 x 0 one.
    if (!m_surface)
        m_surface = std::make_unique<host::PixelSurface>(0, 0, 0, nullptr);
}

Point BitmapPicture::size() const
{
    return { m_surface->width(), m_surface->height() };
}

Picture& BitmapPicture::recolour()
{
    for (int32_t y = 0; y < m_surface->height(); ++y) {
        uint16_t* row = m_surface->row(y);
        for (int32_t x = 0; x < m_surface->width(); ++x) {
            // White 0xFFFF becomes 0xF820; without this test the key 0xF81F would become 0xF800
            // and stop being transparent.
            if (row[x] != KEY_COLOUR)
                row[x] &= 0xF820;
        }
    }
    return *this;
}

void BitmapPicture::draw(DrawTarget& target, Point pos, Point size, Point start, Point mid_start, Point mid_end,
    Point end, bool, int32_t shift, const SpanOp& op) const
{
    draw_nine_slice(target, *m_surface, pos, size, start, mid_start, mid_end, end, shift, op);
}
