#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Skin artwork: PNG pictures turned into the 16-bit bitmaps that the program
// loads, and such bitmaps read back.

constexpr uint16_t key_colour = 0xF81F;
constexpr uint16_t solid_bit = 0x0020;

// RGB565 pixels, rows top first.
struct Artwork {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> pixels;
};

// The pixel a PNG pixel becomes: fully transparent -> the key colour; opaque
// -> its colour with the solid bit; anything between -> its colour
// premultiplied by its alpha, without the solid bit and never the key colour,
// so that an element blending the picture at the level nearest to the alpha
// composes it over what lies below.
uint16_t artwork_pixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// A .png (converted) or a 16-bit .bmp (taken as it is, so that dumped skins
// compile again). False with a reason otherwise.
bool read_artwork(const std::filesystem::path& file, Artwork& artwork, std::string& error);

// What the program's bitmap loader reads: file header, information header,
// BI_BITFIELDS 565 masks, rows bottom first, each padded to 4 bytes.
std::vector<uint8_t> bitmap_bytes(const Artwork& artwork);

struct ArtworkSize {
    int32_t width = 0;
    int32_t height = 0;
};
// The size in the header of a 16-bit .bmp, if it is one.
std::optional<ArtworkSize> bitmap_size(const std::filesystem::path& file);
