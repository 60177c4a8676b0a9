/*
 * Checks the operators that work on destination pixels alone, FadeOp and FillOp, and the
 * conversion of colours in fill_rect. Fading a single pixel through fade_one serves as the
 * reference: it is first held near the exact scale, and longer runs must then match it pixel by
 * pixel, whatever their alignment.
 */
#include "draw/blit.h"
#include "draw/rect_ops.h"
#include "draw/render_surface.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

uint16_t fade_one(int alpha, uint16_t pixel)
{
    // Placed on an odd address so that the lone leading pixel path is taken.
    alignas(4) uint16_t row[2] = { 0, pixel };
    FadeOp(alpha).apply(row + 1, row + 2);
    return row[1];
}

// What level k makes of one pixel, field by field; the table's formulas
// must stay near x * k / 16 in every field (the bias adds up to 3 to green).
bool close_to_scaled(uint16_t x, uint16_t faded, int level)
{
    // Five bits of red, six of green, five of blue, from the top down.
    const int shifts[3] = { 11, 5, 0 };
    const int masks[3] = { 0x1F, 0x3F, 0x1F };
    for (int f = 0; f < 3; ++f) {
        int in = (x >> shifts[f]) & masks[f];
        int out = (faded >> shifts[f]) & masks[f];
        int ideal = in * level / 16;
        if (out < ideal - 1 || out > ideal + 3)
            return false;
    }
    return true;
}

TEST(FadeOp, LevelsFromAlpha)
{
    struct Case {
        int alpha;
        int level;
    };
    // The alpha is rounded to the nearest sixteenth and held to 0 to 16: (23 + 8) / 16 is 1, (24 +
    // 8) / 16 is 2, and 248 already reaches 16.
    const Case cases[] = { { -50, 0 }, { 0, 0 }, { 7, 0 }, { 8, 1 }, { 23, 1 }, { 24, 2 }, { 128, 8 }, { 247, 15 },
        { 248, 16 }, { 5000, 16 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(FadeOp(c.alpha).level(), c.level);
    }
}

TEST(FadeOp, EndsAndHalvesOfWhite)
{
    EXPECT_EQ(fade_one(0, 0xFFFF), 0);
    EXPECT_EQ(fade_one(256, 0xFFFF), 0xFFFF);
    // Half of the fields 31, 63, 31 is 15, 31, 15, which packs to 0x7BEF; a quarter is 7, 15, 7,
    // or 0x39E7.
    EXPECT_EQ(fade_one(128, 0xFFFF), 0x7BEF);
    EXPECT_EQ(fade_one(64, 0xFFFF), 0x39E7);
}

TEST(FadeOp, PairsGiveThePerPixelResultAtEveryAlignmentAndStayNearTheScale)
{
    std::mt19937 random(3);
    alignas(4) uint16_t pixels[67];
    for (uint16_t& pixel : pixels)
        pixel = uint16_t(random());
    for (int level = 0; level <= 16; ++level) {
        SCOPED_TRACE(level);
        FadeOp op(level * 16);
        for (uint16_t pixel : pixels)
            ASSERT_TRUE(level == 0 || close_to_scaled(pixel, fade_one(level * 16, pixel), level))
                << std::hex << pixel << " -> " << fade_one(level * 16, pixel);
        for (int first : { 0, 1 }) {
            // Together with the two starts these give runs with a lone pixel in front, at the end,
            // at both ends or at neither. Pixels outside the run must stay as they were.
            for (int last : { 64, 65, 66 }) {
                alignas(4) uint16_t row[67];
                std::copy(std::begin(pixels), std::end(pixels), row);
                op.apply(row + first, row + last);
                for (int i = 0; i < 67; ++i) {
                    uint16_t want = (i >= first && i < last) ? fade_one(level * 16, pixels[i]) : pixels[i];
                    ASSERT_EQ(row[i], want) << "pixel " << i << " of " << first << ".." << last;
                }
            }
        }
    }
}

TEST(FillOp, FillsExactlyTheRunAtEveryAlignment)
{
    for (int first : { 0, 1 }) {
        // From a single pixel to four pairs with a lone one before or after; the row is longer
        // than the longest run, so writing past the end shows.
        for (int last : { 1, 2, 9, 10 }) {
            if (last <= first)
                continue;
            alignas(4) uint16_t row[12] = {};
            FillOp(0xBEEF).apply(row + first, row + last);
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(row[i], (i >= first && i < last) ? 0xBEEF : 0) << first << ".." << last << " at " << i;
        }
    }
}

TEST(FillRect, ConvertsColoursAndIgnoresAlpha)
{
    struct Case {
        Colour colour;
        uint16_t pixel;
    };
    // Red and blue lose their low three bits and green its low two: 0x12, 0x34, 0x56 become 2, 13,
    // 10, packed as 0x11AA.
    const Case cases[] = {
        { { 255, 0, 255, 255 }, 0xF81F },
        { { 255, 0, 255, 0 }, 0xF81F },
        { { 255, 255, 255, 7 }, 0xFFFF },
        { { 0, 0, 0, 255 }, 0x0000 },
        { { 0x12, 0x34, 0x56, 255 }, uint16_t(((0x12 >> 3) << 11) | ((0x34 & 0xFC) << 3) | (0x56 >> 3)) },
    };
    RenderSurface surface;
    surface.recreate({ 3, 2 });
    for (const Case& c : cases) {
        fill_rect(surface, { 0, 0 }, { 3, 2 }, c.colour);
        EXPECT_EQ(surface.surface()->pixel(2, 1), c.pixel);
    }
}

}
