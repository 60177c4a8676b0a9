#include "host/display_device_context.h"

#include "host/faults.h"
#include "host/font_engine.h"
#include "host/font_layout.h"
#include "host/screen_caps.h"

#include <algorithm>

namespace host {

namespace {

Rect intersect(const Rect& a, const Rect& b)
{
    Rect result { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
    if (result.right < result.left)
        result.right = result.left;
    if (result.bottom < result.top)
        result.bottom = result.top;
    return result;
}

// One field of a pixel moved toward the text colour by coverage / 255.
int blend_field(int under, int over, int coverage)
{
    return under + ((over - under) * coverage + 127) / 255;
}

uint16_t blend(uint16_t under, uint16_t over, int coverage)
{
    if (coverage >= 255)
        return over;
    int red = blend_field(under >> 11, over >> 11, coverage);
    int green = blend_field((under >> 5) & 0x3F, (over >> 5) & 0x3F, coverage);
    int blue = blend_field(under & 0x1F, over & 0x1F, coverage);
    return uint16_t(red << 11 | green << 5 | blue);
}

}

DeviceContext::DeviceContext(PixelSurface* surface)
    : m_surface(surface)
{
}

uint32_t DeviceContext::set_text_color(uint32_t colour)
{
    uint32_t previous = m_text_color;
    m_text_color = colour & 0xFFFFFF;
    return previous;
}

uint32_t DeviceContext::set_bk_color(uint32_t colour)
{
    uint32_t previous = m_bk_color;
    m_bk_color = colour & 0xFFFFFF;
    return previous;
}

int DeviceContext::set_bk_mode(int mode)
{
    int previous = m_bk_mode;
    if (mode == TRANSPARENT || mode == OPAQUE)
        m_bk_mode = mode;
    return previous;
}

Font* DeviceContext::select_font(Font* font)
{
    Font* previous = m_font;
    m_font = font;
    return previous;
}

Font* DeviceContext::current_font() const
{
    return m_font ? m_font : Font::stock();
}

int DeviceContext::vertical_dpi() const
{
    return screen_caps().dpi;
}

bool DeviceContext::text_metrics(TextMetrics& metrics) const
{
    Font* font = current_font();
    return font && font->metrics(metrics);
}

bool DeviceContext::text_extents(std::u16string_view text, std::vector<int>& extents) const
{
    Font* font = current_font();
    return font && font->extents(text, extents);
}

int DeviceContext::draw_text(std::u16string_view text, Rect& rect, uint32_t flags)
{
    Font* font = current_font();
    TextMetrics metrics;
    if (!font || !font->metrics(metrics))
        return 0;
    TextLayout layout = layout_text(*font, text, rect.width(), flags);
    int line_height = metrics.height;
    int total = int(layout.lines.size()) * line_height;
    if (flags & DT_CALCRECT) {
        rect.right = rect.left + layout.width;
        rect.bottom = rect.top + total;
        return total;
    }

    int top = rect.top;
    if (flags & DT_BOTTOM)
        top = rect.bottom - total;
    else if (flags & DT_VCENTER)
        top = rect.top + (rect.height() - total) / 2;
    if (!m_surface || m_surface->empty())
        return top - rect.top + total;

    Rect clip { 0, 0, m_surface->width(), m_surface->height() };
    if (!(flags & DT_NOCLIP))
        clip = intersect(clip, rect);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const LayoutLine& line = layout.lines[i];
        int x = rect.left;
        if (flags & DT_RIGHT)
            x = rect.right - line.width;
        else if (flags & DT_CENTER)
            x = rect.left + (rect.width() - line.width) / 2;
        int line_top = top + int(i) * line_height;
        if (m_bk_mode == OPAQUE)
            fill(Rect { x, line_top, x + line.width, line_top + line_height }, colorref_to_565(m_bk_color), clip);
        draw_line(*font, line, x, line_top + metrics.ascent, clip);
    }
    return top - rect.top + total;
}

void DeviceContext::draw_line(Font& font, const LayoutLine& line, int x, int baseline, const Rect& clip)
{
    uint16_t colour = colorref_to_565(m_text_color);
    int pen = x;
    int underline_from = 0, underline_to = 0;
    for (size_t i = 0; i < line.text.size();) {
        size_t units = 1;
        const Glyph& glyph = font.glyph(code_point_at(line.text, i, units));
        if (int(i) == line.prefix_underline) {
            underline_from = pen;
            underline_to = pen + glyph.advance;
        }
        int left = pen + glyph.left;
        int top = baseline - glyph.top;
        int y_from = std::max(top, clip.top), y_to = std::min(top + glyph.rows, clip.bottom);
        int x_from = std::max(left, clip.left), x_to = std::min(left + glyph.width, clip.right);
        for (int y = y_from; y < y_to; ++y) {
            const uint8_t* coverage = &glyph.coverage[size_t(y - top) * glyph.width];
            uint16_t* pixels = m_surface->row(y);
            for (int px = x_from; px < x_to; ++px) {
                int amount = coverage[px - left];
                if (amount)
                    pixels[px] = blend(pixels[px], colour, amount);
            }
        }
        pen += glyph.advance;
        i += units;
    }
    int under_top = baseline + font.underline_offset();
    int under_bottom = under_top + font.underline_thickness();
    if (font.log_font().underline)
        fill(Rect { x, under_top, pen, under_bottom }, colour, clip);
    if (underline_to > underline_from)
        fill(Rect { underline_from, under_top, underline_to, under_bottom }, colour, clip);
}

void DeviceContext::fill(const Rect& area, uint16_t colour, const Rect& clip)
{
    Rect visible = intersect(area, clip);
    for (int y = visible.top; y < visible.bottom; ++y) {
        uint16_t* pixels = m_surface->row(y);
        std::fill(pixels + visible.left, pixels + visible.right, colour);
    }
}

DcSurface::DcSurface(int width, int height, std::unique_ptr<uint8_t, OwnedMemory> memory)
    : PixelSurface(width, height, std::move(memory))
    , m_dc(this)
{
}

std::unique_ptr<DcSurface> DcSurface::create(int width, int height)
{
    if (should_fail("display.create_dc_surface"))
        return nullptr;
    bool ok = false;
    auto memory = allocate(width, height, ok);
    if (!ok)
        return nullptr;
    return std::unique_ptr<DcSurface>(new DcSurface(width, height, std::move(memory)));
}

}
