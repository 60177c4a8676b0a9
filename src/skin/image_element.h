#pragma once
#include "draw/picture_ref.h"
#include "skin/element.h"

#include <memory>

// A picture over the whole rectangle ("image"): nine-sliced from `src`,
// drawn through the operator of `alpha` (-1 is a plain copy). With `grow`
// the element is at least as large as the picture.
class ImageElement : public Element {
public:
    explicit ImageElement(Element* parent);

    void load(Properties& properties, SkinRecord node) override;
    void draw_content(DrawTarget& target, Point offset) override;
    // A picture may be translucent anywhere: it covers nothing.
    void add_content_cover(std::vector<Area>&, Point, const Area&) override { }
    void measure_x(SizeRange& range) override;
    void measure_y(SizeRange& range) override;

    const PictureRef& picture() const { return m_src; }
    void set_picture(const PictureRef& picture);
    int32_t alpha() const { return m_alpha; }
    void set_alpha(int32_t alpha);
    bool grow() const { return m_grow; }
    void set_grow(bool grow);

private:
    PictureRef m_src;
    int32_t m_alpha = -1;
    std::unique_ptr<SpanOp> m_op;
    bool m_grow = false;
};
