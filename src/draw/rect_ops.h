#pragma once
#include <cstdint>

// Operators on destination rows without a source: filling with a colour
// and darkening. Both work on pixel pairs as 32-bit words; a first pixel at
// an address that is not a multiple of 4 and a last single pixel are done
// alone, with the same result.
class RectOp {
public:
    virtual ~RectOp() = default;
    virtual void apply(uint16_t* first, uint16_t* last) const = 0;
};

class FillOp final : public RectOp {
public:
    explicit FillOp(uint16_t colour)
        : m_colour(colour)
    {
    }
    uint16_t colour() const { return m_colour; }
    void apply(uint16_t* first, uint16_t* last) const override;

private:
    uint16_t m_colour;
};

// Darkens to level / 16 of the brightness, level = (alpha + 8) / 16 within
// 0..16: level 0 is black, 16 leaves the pixels alone, the levels between
// are sums and differences of the pixel shifted right by 1 to 4 (masked per
// field) with a small per-field bias.
class FadeOp final : public RectOp {
public:
    using Routine = void (*)(uint16_t* first, uint16_t* last);

    explicit FadeOp(int32_t alpha);

    static int level_of(int32_t alpha);
    int level() const { return m_level; }
    void apply(uint16_t* first, uint16_t* last) const override { m_routine(first, last); }

private:
    int m_level;
    Routine m_routine;
};
