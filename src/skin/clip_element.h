#pragma once
#include "skin/element.h"

// A container ("clip") whose children show only inside its rectangle.
class ClipElement : public Element {
public:
    explicit ClipElement(Element* parent);

    void draw_content(DrawTarget& target, Point offset) override;
    void add_content_cover(std::vector<Area>& cover, Point offset, const Area& clip) override;
};
