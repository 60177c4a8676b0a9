#pragma once
#include "skin/element.h"

// A bar ("progress") whose descendant "#line" grows with a value from 0 to
// 1: the line's design size is that share of the bar's, and the skin's
// layout places it.
class ProgressBar : public Element {
public:
    explicit ProgressBar(Element* parent);

    void load(Properties& properties, SkinRecord node) override;

    double value() const { return m_value; }
    // Not clamped: values are expected in 0 .. 1.
    void set_value(double value);
    Element* line() const { return m_line; }

private:
    void apply_value();

    double m_value = 0;
    Element* m_line = nullptr;
};
