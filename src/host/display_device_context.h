#pragma once
#include "host/pixel_surface.h"
#include "host/window_messages.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A device context (GDI's part): the state that text drawing uses (text and
// background colour, background mode, the selected font) bound to a 16-bit
// pixel surface, or to none for measuring only. Colours are COLORREFs:
// red | green << 8 | blue << 16.
namespace host {

class Font;
struct LayoutLine;
struct TextMetrics;

// DrawText flags.
constexpr uint32_t DT_TOP = 0x00000000;
constexpr uint32_t DT_LEFT = 0x00000000;
constexpr uint32_t DT_CENTER = 0x00000001;
constexpr uint32_t DT_RIGHT = 0x00000002;
constexpr uint32_t DT_VCENTER = 0x00000004;
constexpr uint32_t DT_BOTTOM = 0x00000008;
constexpr uint32_t DT_WORDBREAK = 0x00000010;
constexpr uint32_t DT_SINGLELINE = 0x00000020;
constexpr uint32_t DT_NOCLIP = 0x00000100;
constexpr uint32_t DT_CALCRECT = 0x00000400;
constexpr uint32_t DT_NOPREFIX = 0x00000800;
constexpr uint32_t DT_END_ELLIPSIS = 0x00008000;
constexpr uint32_t DT_WORD_ELLIPSIS = 0x00040000;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr uint32_t rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}
constexpr uint16_t colorref_to_565(uint32_t colour)
{
    uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    return uint16_t(((red >> 3) << 11) | ((green & 0xFC) << 3) | (blue >> 3));
}

class DeviceContext {
public:
    // Drawing goes into `surface`; without one the context only measures.
    explicit DeviceContext(PixelSurface* surface = nullptr);

    PixelSurface* surface() const { return m_surface; }

    // Each setter answers the previous value.
    uint32_t set_text_color(uint32_t colour);
    uint32_t text_color() const { return m_text_color; }
    uint32_t set_bk_color(uint32_t colour);
    uint32_t bk_color() const { return m_bk_color; }
    int set_bk_mode(int mode);
    int bk_mode() const { return m_bk_mode; }
    // nullptr selects the stock font again.
    Font* select_font(Font* font);
    // The font text is drawn with: the selected one, else the stock font
    // (none when even that cannot be made).
    Font* current_font() const;

    // GetDeviceCaps(LOGPIXELSY) of the phone's screen.
    int vertical_dpi() const;

    bool text_metrics(TextMetrics& metrics) const;
    // GetTextExtentExPoint of the current font.
    bool text_extents(std::u16string_view text, std::vector<int>& extents) const;

    // DrawText: lays the text out in `rect` with the DT_ flags and draws it
    // antialiased onto the pixels underneath (filling behind each line
    // first when the background mode is OPAQUE), clipped to `rect` unless
    // DT_NOCLIP. With DT_CALCRECT nothing is drawn and `rect` gets the right
    // and bottom edges of the text instead. Answers the height of the text,
    // 0 when there is no font.
    int draw_text(std::u16string_view text, Rect& rect, uint32_t flags);

private:
    void draw_line(Font& font, const LayoutLine& line, int x, int baseline, const Rect& clip);
    void fill(const Rect& area, uint16_t colour, const Rect& clip);

    PixelSurface* m_surface;
    uint32_t m_text_color = 0;
    uint32_t m_bk_color = 0xFFFFFF;
    int m_bk_mode = OPAQUE;
    Font* m_font = nullptr;
};

// A pixel surface with its own device context, for drawing by the system
// (text) and copies of the screen.
class DcSurface : public PixelSurface {
public:
    // Fault (faults.h): display.create_dc_surface.
    static std::unique_ptr<DcSurface> create(int width, int height);

    DeviceContext& dc() { return m_dc; }

private:
    DcSurface(int width, int height, std::unique_ptr<uint8_t, OwnedMemory> memory);

    DeviceContext m_dc;
};

}
