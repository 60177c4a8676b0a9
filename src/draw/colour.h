#pragma once
#include <cstdint>

// Pixels are RGB565: red in bits 15..11, green 10..5, blue 4..0.
// KEY_COLOUR in a source pixel is transparent; SOLID_BIT (the lowest green
// bit) marks a source pixel as solid, so the blending operators copy it.
constexpr uint16_t KEY_COLOUR = 0xF81F;
constexpr uint16_t SOLID_BIT = 0x0020;

// A colour as the skins give it: red, green, blue and an alpha byte that
// the conversion to a pixel ignores.
struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    constexpr bool operator==(const Colour&) const = default;
};

constexpr uint16_t rgb_to_565(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint16_t(((red >> 3) << 11) | ((green & 0xFC) << 3) | (blue >> 3));
}

constexpr uint16_t to_565(Colour colour)
{
    return rgb_to_565(colour.red, colour.green, colour.blue);
}
