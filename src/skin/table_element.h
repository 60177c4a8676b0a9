#pragma once
#include "skin/element.h"

// A container that shares its main axis among its visible children, one
// after the other ("htable": x, "vtable": y). Each child starts at its
// minimum; what is left up to the preferred sizes is spread evenly in
// rounds, and what remains beyond every preferred size goes to the children
// with a table ratio, in proportion to it. When not even the minimum sizes
// fit, every child shrinks in proportion to its minimum. Hidden children
// take no room. The other axis is laid out as a plain container.
class TableElement : public Element {
public:
    TableElement(Element* parent, Axis main_axis);

    Axis main_axis() const { return m_main_axis; }

    void measure_x(SizeRange& range) override;
    void measure_y(SizeRange& range) override;
    void layout_x() override;
    void layout_y() override;

private:
    void measure_main(SizeRange& range);
    void layout_main();

    Axis m_main_axis;
};

class HTable final : public TableElement {
public:
    explicit HTable(Element* parent)
        : TableElement(parent, Axis::X)
    {
    }
};

class VTable final : public TableElement {
public:
    explicit VTable(Element* parent)
        : TableElement(parent, Axis::Y)
    {
    }
};
