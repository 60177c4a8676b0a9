#pragma once
#include "draw/colour.h"
#include "draw/font_rep.h"
#include "draw/text_align.h"
#include "skin/element.h"

#include <optional>
#include <string>

// One box of text ("oldtext"), drawn by its font with the box's alignment,
// on one line or wrapped at words. With `grow` the box is at least as large
// as its text (measured once per text).
class OldTextElement : public Element {
public:
    explicit OldTextElement(Element* parent);

    void load(Properties& properties, SkinRecord node) override;
    void set_text(std::u16string_view id, std::u16string_view text) override;
    void draw_content(DrawTarget& target, Point offset) override;
    void add_content_cover(std::vector<Area>&, Point, const Area&) override { }
    void measure_x(SizeRange& range) override;
    void measure_y(SizeRange& range) override;

    const std::u16string& text() const { return m_text; }
    const RefPtr<FontRep>& font() const { return m_font; }
    Colour colour() const { return m_colour; }
    HAlign halign() const { return m_halign; }
    VAlign valign() const { return m_valign; }
    bool grow() const { return m_grow; }
    bool wrap() const { return m_wrap; }

private:
    Point measured();

    RefPtr<FontRep> m_font = NullFont::instance();
    std::u16string m_text;
    bool m_grow = false;
    Colour m_colour;
    HAlign m_halign = HAlign::Center;
    VAlign m_valign = VAlign::VCenter;
    bool m_wrap = false;
    std::optional<Point> m_measured;
};
