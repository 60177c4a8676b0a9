#pragma once
#include "draw/colour.h"
#include "skin/element.h"

// A rectangle filled with one colour ("color"); the alpha byte of the
// colour is not used.
class ColorElement : public Element {
public:
    explicit ColorElement(Element* parent);

    void load(Properties& properties, SkinRecord node) override;
    void draw_content(DrawTarget& target, Point offset) override;
    // The colour's alpha is not used: every pixel is written solid.
    std::optional<Colour> plain_fill() const override { return m_colour; }
    void add_content_cover(std::vector<Area>& cover, Point offset, const Area& clip) override;

    Colour colour() const { return m_colour; }
    void set_colour(Colour colour);

private:
    Colour m_colour;
};
