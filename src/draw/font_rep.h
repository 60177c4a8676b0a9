#pragma once
#include "host/font_engine.h"
#include "host/orientation.h"
#include "draw/colour.h"
#include "draw/draw_target.h"
#include "draw/font_desc.h"
#include "draw/point.h"
#include "draw/ref_counted.h"
#include "draw/text_align.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One created font with its metrics and a cache of advance widths per
// UTF-16 unit (emptied when the screen turns, the only time widths change).
// Text is drawn by the font engine onto a copy of the target's pixels; the
// pixels it changed come back with the solid mark set, so text survives the
// blend operators that keep only solid pixels.
class FontRep : public RefCounted, public host::OrientationListener {
public:
    ~FontRep() override;

    // Draws text in pos..pos + size: wrapped at words or on a single line,
    // always with the end and word ellipsis. The clip is clip_pos..clip_pos
    // + clip_size, where (-1, -1) for either stands for the text box; the
    // target's own clip is not applied.
    virtual void draw_text(DrawTarget& target, Colour colour, std::u16string_view text, Point pos, Point size,
        HAlign halign, VAlign valign, bool wrap, Point clip_pos = { -1, -1 }, Point clip_size = { -1, -1 });
    // One line cut at the end (or the start) with U+2026 when it is wider
    // than the box.
    virtual void draw_text_end_ellipsis(DrawTarget& target, Colour colour, std::u16string_view text, Point pos,
        Point size, HAlign halign, VAlign valign, Point clip_pos = { -1, -1 }, Point clip_size = { -1, -1 });
    virtual void draw_text_start_ellipsis(DrawTarget& target, Colour colour, std::u16string_view text, Point pos,
        Point size, HAlign halign, VAlign valign, Point clip_pos = { -1, -1 }, Point clip_size = { -1, -1 });

    // (the sum of the advance widths, the font height); (0, 0) for empty
    // text. positions[i] = the width of text[0..i]; fit_count = the first
    // index where the running width exceeds max_width (when it is > 0),
    // else the length; descent = the font's descent.
    virtual Point measure(std::u16string_view text, int32_t max_width = 0, int32_t* fit_count = nullptr,
        int32_t* descent = nullptr, std::vector<int32_t>* positions = nullptr);
    // The size the font engine computes for the text on its lines (no word
    // breaking); width 0 for empty text.
    virtual Point measure_box(std::u16string_view text);
    virtual const FontDesc& desc() const { return m_desc; }

    int32_t height() const { return m_height; }
    int32_t descent() const { return m_descent; }
    // The engine's font; none when it could not be created.
    host::Font* font() const { return m_font.get(); }

    void on_orientation_changed() override { m_widths.clear(); }

protected:
    friend RefPtr<FontRep> create_font(const FontDesc& desc);
    // The font of the description, created as the log tells.
    explicit FontRep(const FontDesc& desc);
    // No font at all (NullFont).
    struct NoFont { };
    explicit FontRep(NoFont);

private:
    void render(DrawTarget& target, Colour colour, std::u16string_view text, Point pos, Point size, uint32_t flags,
        Point clip_pos, Point clip_size);
    int32_t width_of(std::u16string_view text) { return measure(text).x; }

    FontDesc m_desc;
    std::unique_ptr<host::Font> m_font;
    int32_t m_height = 20;
    int32_t m_descent = 0;
    bool m_listening = false;
    std::map<char16_t, int32_t> m_widths;
    // Scratch of measure(), kept to spare allocations.
    std::u16string m_missing;
    std::vector<size_t> m_missing_at;
    std::vector<int> m_extents;
    std::vector<int32_t> m_text_widths;
};

RefPtr<FontRep> create_font(const FontDesc& desc);

// Draws nothing and measures (0, 0); the default of every font attribute.
class NullFont final : public FontRep {
public:
    static const RefPtr<FontRep>& instance();

    void draw_text(DrawTarget&, Colour, std::u16string_view, Point, Point, HAlign, VAlign, bool, Point, Point) override
    {
    }
    void draw_text_end_ellipsis(
        DrawTarget&, Colour, std::u16string_view, Point, Point, HAlign, VAlign, Point, Point) override
    {
    }
    void draw_text_start_ellipsis(
        DrawTarget&, Colour, std::u16string_view, Point, Point, HAlign, VAlign, Point, Point) override
    {
    }
    Point measure(
        std::u16string_view, int32_t, int32_t* fit_count, int32_t* descent, std::vector<int32_t>* positions) override;
    Point measure_box(std::u16string_view) override { return {}; }

private:
    NullFont()
        : FontRep(NoFont {})
    {
    }
};
