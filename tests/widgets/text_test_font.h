/*
 * Measuring adds up widths per unit and drawing only appends to a list, so no glyphs or pixels are
 * involved. Both measuring calls run through `measure`, which looks up each width afresh, so a
 * width set later affects only later measurements. Neither `drawn` nor `measured` is reset here; a
 * test that wants a fresh record clears them itself.
 */
#pragma once
#include "draw/font_rep.h"

#include <map>
#include <string>
#include <vector>

// A font with widths the test chooses (every unit `advance` pixels unless
// given otherwise), a fixed height and descent, and a record of what it was
// asked to draw, so that layouts can be checked to the pixel.
class FixedFont final : public FontRep {
public:
    struct Drawn {
        std::u16string text;
        Colour colour;
        Point pos;
        Point size;
        HAlign halign = HAlign::Left;
        VAlign valign = VAlign::Top;
        Point clip_pos;
        Point clip_size;
    };

    static RefPtr<FixedFont> make(int32_t advance, int32_t height = 10, int32_t descent = 2)
    {
        return RefPtr<FixedFont>(new FixedFont(advance, height, descent));
    }

    void set_width(char16_t unit, int32_t width) { m_widths[unit] = width; }
    int32_t width_of(char16_t unit) const
    {
        auto known = m_widths.find(unit);
        return known == m_widths.end() ? m_advance : known->second;
    }

    Point measure(std::u16string_view text, int32_t max_width, int32_t* fit_count, int32_t* descent,
        std::vector<int32_t>* positions) override
    {
        ++measured;
        if (descent)
            *descent = m_descent;
        if (positions)
            positions->clear();
        if (fit_count)
            *fit_count = int32_t(text.size());
        // Empty text has no height either, yet the descent is still reported and the call still
        // counted.
        if (text.empty()) {
            if (fit_count)
                *fit_count = 0;
            return {};
        }
        int32_t total = 0;
        bool fitted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            total += width_of(text[i]);
            // Each entry is the right edge of its unit: three units of 6 give 6, 12, 18.
            if (positions)
                positions->push_back(total);
            // With those widths and max_width 15, 18 is the first total over, so fit_count becomes
            // 2; an exact fit still counts. The loop goes on, since size and positions cover the
            // whole text.
            if (fit_count && !fitted && max_width > 0 && total > max_width) {
                *fit_count = int32_t(i);
                fitted = true;
            }
        }
        return { total, m_height };
    }
    Point measure_box(std::u16string_view text) override { return measure(text, 0, nullptr, nullptr, nullptr); }

    void draw_text(DrawTarget&, Colour colour, std::u16string_view text, Point pos, Point size, HAlign halign,
        VAlign valign, bool, Point clip_pos, Point clip_size) override
    {
        // The text is copied because the view may not outlive the call.
        drawn.push_back({ std::u16string(text), colour, pos, size, halign, valign, clip_pos, clip_size });
    }

    std::vector<Drawn> drawn;
    int measured = 0;

private:
    FixedFont(int32_t advance, int32_t height, int32_t descent)
        : FontRep(NoFont {})
        , m_advance(advance)
        , m_height(height)
        , m_descent(descent)
    {
    }

    int32_t m_advance;
    int32_t m_height;
    int32_t m_descent;
    std::map<char16_t, int32_t> m_widths;
};
