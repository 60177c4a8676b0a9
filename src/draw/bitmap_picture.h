#pragma once
#include "host/pixel_surface.h"
#include "draw/picture.h"

#include <memory>
#include <string>

// A picture decoded once into a ready RGB565 surface (load_565).
class BitmapPicture final : public Picture {
public:
    BitmapPicture(std::u16string name, std::unique_ptr<host::PixelSurface> surface);

    Point size() const override;
    // Keeps only the red field and the solid mark of every pixel that is
    // not the key colour.
    Picture& recolour() override;
    // Nine-slice drawing; the flag is not used.
    void draw(DrawTarget& target, Point pos, Point size, Point start, Point mid_start, Point mid_end, Point end,
        bool flag, int32_t shift, const SpanOp& op) const override;
    const std::u16string& name() const override { return m_name; }

    const host::PixelSurface& surface() const { return *m_surface; }

private:
    std::u16string m_name;
    std::unique_ptr<host::PixelSurface> m_surface;
};
