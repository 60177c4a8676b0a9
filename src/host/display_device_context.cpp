#include "host/display_device_context.h"

#include "host/faults.h"
#include "host/font_engine.h"
#include "host/font_layout.h"
#include "host/screen_caps.h"

#include <algorithm>
#include <cstring>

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

// One field of a pixel moved toward the text colour by coverage / 255,
// the quotient truncated toward zero. Every term fits 16 bits (a field
// differs by at most 63, a coverage below 255 multiplies it to at most
// 16 002), so the loop below runs on eight pixels at a time.
inline int16_t blend_field(int16_t under, int16_t over, int16_t coverage)
{
    return int16_t(under + int16_t(int16_t((over - under) * coverage + 127) / 255));
}

// One pixel under a coverage. Full coverage is the text colour itself;
// none leaves the pixel as it is, which the formula gives too (127 / 255
// is 0).
struct TextColour {
    uint16_t pixel;
    int16_t red, green, blue;

    explicit TextColour(uint16_t colour)
        : pixel(colour)
        , red(int16_t(colour >> 11))
        , green(int16_t((colour >> 5) & 0x3F))
        , blue(int16_t(colour & 0x1F))
    {
    }

    uint16_t over(uint16_t under, int16_t amount) const
    {
        int16_t r = blend_field(int16_t(under >> 11), red, amount);
        int16_t g = blend_field(int16_t((under >> 5) & 0x3F), green, amount);
        int16_t b = blend_field(int16_t(under & 0x1F), blue, amount);
        uint16_t blended = uint16_t(r << 11 | g << 5 | b);
        return amount == 255 ? pixel : blended;
    }
};

// A glyph's row of coverage over a row of pixels, a pixel at a time.
void blend_run(uint16_t* pixels, const uint8_t* coverage, int count, const TextColour& colour)
{
    for (int i = 0; i < count; ++i)
        pixels[i] = colour.over(pixels[i], coverage[i]);
}

// The same for whole blocks of eight pixels, each field of the eight in one
// vector operation. Pixels past the run (up to the block's end) go through
// with no coverage and come back as they were, so both the coverage and the
// row must reach that far.
using Lanes = int16_t __attribute__((vector_size(16)));
using UnsignedLanes = uint16_t __attribute__((vector_size(16)));
using CoverageLanes = uint8_t __attribute__((vector_size(8)));
static_assert(sizeof(Lanes) / sizeof(int16_t) == glyph_block);

// blend_field on eight lanes; the quotient by 255 of a magnitude below
// 65 535 is (m + 1 + (m >> 8)) >> 8, its sign put back after.
Lanes blend_lanes(Lanes under, int16_t over, Lanes amount)
{
    Lanes n = (over - under) * amount + 127;
    Lanes sign = n >> 15;
    UnsignedLanes magnitude = UnsignedLanes((n ^ sign) - sign);
    Lanes quotient = Lanes((magnitude + 1 + (magnitude >> 8)) >> 8);
    return under + ((quotient ^ sign) - sign);
}

// A block the glyph leaves uncovered (most of a glyph's edges and the rows
// above and below its strokes) keeps its pixels, and one it covers fully
// takes the text colour: neither needs the blend.
void blend_blocks(uint16_t* pixels, const uint8_t* coverage, int count, const TextColour& colour)
{
    static_assert(sizeof(uint64_t) == glyph_block);
    for (int block = 0; block < count; block += glyph_block) {
        uint64_t whole;
        std::memcpy(&whole, coverage + block, sizeof whole);
        if (whole == 0)
            continue;
        if (whole == ~uint64_t(0)) {
            std::fill(pixels + block, pixels + block + glyph_block, colour.pixel);
            continue;
        }
        UnsignedLanes under;
        std::memcpy(&under, pixels + block, sizeof under);
        CoverageLanes bytes;
        std::memcpy(&bytes, coverage + block, sizeof bytes);
        Lanes amount = __builtin_convertvector(bytes, Lanes);
        Lanes r = blend_lanes(Lanes(under >> 11), colour.red, amount);
        Lanes g = blend_lanes(Lanes((under >> 5) & 0x3F), colour.green, amount);
        Lanes b = blend_lanes(Lanes(under & 0x1F), colour.blue, amount);
        UnsignedLanes blended = UnsignedLanes(r << 11 | g << 5 | b);
        UnsignedLanes full = UnsignedLanes(amount == 255);
        UnsignedLanes out = (full & colour.pixel) | (~full & blended);
        std::memcpy(pixels + block, &out, sizeof out);
    }
}

int whole_blocks(int count)
{
    return (count + glyph_block - 1) / glyph_block * glyph_block;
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
    const TextColour text_colour(colour);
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
        int count = x_to - x_from;
        // Blocks need the coverage's zero padding right after the run (a
        // glyph that the clip cuts on the right has coverage there) and
        // room in the row.
        bool blocks = x_to == left + glyph.width && (x_from - left) + whole_blocks(count) <= glyph.pitch
            && x_from + whole_blocks(count) <= m_surface->width();
        for (int y = y_from; y < y_to; ++y) {
            const uint8_t* coverage = &glyph.coverage[size_t(y - top) * glyph.pitch] + (x_from - left);
            uint16_t* pixels = m_surface->row(y) + x_from;
            if (blocks)
                blend_blocks(pixels, coverage, count, text_colour);
            else
                blend_run(pixels, coverage, count, text_colour);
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
