/*
 * Checks copying, scaling and filling of 16-bit surfaces against clip rectangles and unusable
 * arguments. The fixture paints a source whose pixels encode their own position and a target of
 * one marker value, so a test can read from any target pixel where it came from, and changed()
 * counts how many were written. The calls are tried both on bare surfaces with explicit clip edges
 * and through draw targets that carry their own clip.
 */
#include "draw/blit.h"
#include "draw/rect_ops.h"
#include "draw/render_surface.h"

#include <gtest/gtest.h>

namespace {

// A source whose every pixel tells its position: x in the low byte, y in
// the high byte.
class BlitTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_source.recreate({ 16, 16 });
        // The largest value stored is 0x0F0F, so no source pixel can be mistaken for the target's
        // 0xFFFF marker.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                m_source.surface()->set_pixel(x, y, uint16_t(y << 8 | x));
        m_target.recreate({ 20, 20 });
        m_target.surface()->fill(0xFFFF);
    }

    uint16_t at(int x, int y) const { return m_target.surface()->pixel(x, y); }
    int changed() const
    {
        int count = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                count += at(x, y) != 0xFFFF;
        return count;
    }

    RenderSurface m_source;
    RenderSurface m_target;
    CopyOp m_copy;
};

TEST_F(BlitTest, DestinationCutByTheClipCornerStartsAtTheSourcePixelOnTheCorner)
{
    m_target.set_clip({ 5, 6 }, { 20, 20 });
    blit(*m_target.surface(), 2, 3, 8, 8, *m_source.surface(), 1, 1, m_target.clip_left(), m_target.clip_top(),
        m_target.clip_right(), m_target.clip_bottom(), m_copy);
    // The clip corner lies 3 columns and 3 rows into the destination, so copying starts at source
    // pixel 1 + 3 = 4 both ways. The destination ends before column 10 and row 11, which leaves
    // columns 5 to 9 and rows 6 to 10.
    EXPECT_EQ(at(5, 6), uint16_t((1 + 3) << 8 | (1 + 3)));
    EXPECT_EQ(at(9, 10), uint16_t((1 + 7) << 8 | (1 + 7)));
    EXPECT_EQ(at(4, 6), 0xFFFF);
    EXPECT_EQ(at(10, 10), 0xFFFF);
    EXPECT_EQ(changed(), 5 * 5);
}

TEST_F(BlitTest, ArgumentsOutsideTheSourceDrawNothing)
{
    struct Case {
        int w, h, sx, sy;
    };
    // A source area that overruns the edge is refused whole, not trimmed: starting at 13 with 4
    // pixels would need 17 of the 16 available.
    const Case cases[] = { { 0, 4, 0, 0 }, { 4, 0, 0, 0 }, { 4, 4, -1, 0 }, { 4, 4, 0, -1 }, { 4, 4, 13, 0 },
        { 4, 4, 0, 13 }, { 17, 1, 0, 0 } };
    for (const Case& c : cases) {
        blit(*m_target.surface(), 0, 0, c.w, c.h, *m_source.surface(), c.sx, c.sy, 0, 0, 20, 20, m_copy);
        blit_scaled(
            *m_target.surface(), 0, 0, 8, 8, *m_source.surface(), c.sx, c.sy, c.w + 0, c.h + 0, 0, 0, 20, 20, m_copy);
    }
    // A destination width of zero is tried separately, since source pixels per destination pixel
    // has no value there.
    blit_scaled(*m_target.surface(), 0, 0, 0, 8, *m_source.surface(), 0, 0, 4, 4, 0, 0, 20, 20, m_copy);
    EXPECT_EQ(changed(), 0);
}

TEST_F(BlitTest, ClipOutsideTheSurfaceDrawsNothingAnywhere)
{
    m_target.set_clip({ 30, 30 }, { 40, 40 });
    draw_surface(m_source, m_target, { 0, 0 }, m_copy);
    draw_surface_scaled(m_source, m_target, { 0, 0 }, { 20, 20 }, m_copy);
    fill_rect(m_target, { 0, 0 }, { 20, 20 }, { 0, 0, 0 });
    EXPECT_EQ(changed(), 0);
}

TEST_F(BlitTest, ScaledCopyDoublesAndHalvesWithFixedPointSteps)
{
    blit_scaled(*m_target.surface(), 0, 0, 8, 8, *m_source.surface(), 2, 2, 4, 4, 0, 0, 20, 20, m_copy);
    EXPECT_EQ(at(0, 0), uint16_t(2 << 8 | 2));
    EXPECT_EQ(at(1, 1), uint16_t(2 << 8 | 2));
    // Four source pixels over eight give a step of one half. Column 7 maps to 3.5 and row 6 to 3,
    // both landing on 2 + 3 = 5 once the fraction is dropped.
    EXPECT_EQ(at(7, 6), uint16_t(5 << 8 | 5));
    EXPECT_EQ(changed(), 64);

    m_target.surface()->fill(0xFFFF);
    blit_scaled(*m_target.surface(), 10, 10, 8, 8, *m_source.surface(), 0, 0, 16, 16, 0, 0, 20, 20, m_copy);
    EXPECT_EQ(at(10, 10), 0x0000);
    // Here the step is 2, so column 7 and row 3 of the destination read source column 14 and row
    // 6.
    EXPECT_EQ(at(17, 13), uint16_t(6 << 8 | 14));
}

TEST_F(BlitTest, ScaledCopyClippedOnTheLeftAdvancesTheSource)
{
    m_target.set_clip({ 3, 0 }, { 20, 20 });
    draw_surface_scaled(m_source, m_target, { -1, 0 }, { 8, 8 }, m_copy);
    // Step 2 source pixels per destination pixel; column 3 is destination 4.
    EXPECT_EQ(at(3, 0), uint16_t(0 << 8 | 8));
    EXPECT_EQ(at(2, 0), 0xFFFF);
}

TEST_F(BlitTest, ApplyRectVisitsOnlyTheVisibleRows)
{
    m_target.set_clip({ 0, 0 }, { 10, 10 });
    fill_rect(m_target, { 8, 8 }, { 5, 5 }, { 0, 0, 0 });
    // Only columns and rows 8 and 9 lie inside the clip, giving 2 x 2 pixels. The count stays at 4
    // below because a negative width draws nothing.
    EXPECT_EQ(changed(), 4);
    fill_rect(m_target, { 0, 0 }, { -1, 5 }, { 0, 0, 0 });
    EXPECT_EQ(changed(), 4);
}

// Whole rows of a surface whose rows lie end to end are done in one run;
// an odd width leaves padding after each row, so those go row by row. Both
// must touch the rows asked for and nothing else, with the same pixels.
TEST(ApplyRectWholeRows, RowsAboveAndBelowStayAndTheRowsBetweenChange)
{
    for (int width : { 6, 7, 480 }) {
        SCOPED_TRACE(width);
        RenderSurface target;
        target.recreate({ width, 8 });
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < width; ++x)
                target.surface()->set_pixel(x, y, 0xFFFF);
        apply_rect(target, { 0, 2 }, { width, 3 }, FadeOp(128));
        fill_rect(target, { 0, 6 }, { width, 1 }, { 0, 0, 0 });
        for (int y = 0; y < 8; ++y) {
            // Fading by 128 halves each 5-6-5 channel: 31, 63 and 31 become 15, 31 and 15, which
            // pack to 0x7BEF. Row 5 lies between the two rectangles and must keep its white.
            uint16_t expected = y >= 2 && y < 5 ? 0x7BEF : (y == 6 ? 0 : 0xFFFF);
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(target.surface()->pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(BlitTest, TargetWithoutSurfaceDrawsNothing)
{
    DrawTarget nothing;
    fill_rect(nothing, { 0, 0 }, { 5, 5 }, { 0, 0, 0 });
    draw_surface(m_source, nothing, { 0, 0 }, m_copy);
    // Never given a size, so it has no pixels to copy from.
    RenderSurface empty;
    draw_surface(empty, m_target, { 0, 0 }, m_copy);
    draw_surface_scaled(empty, m_target, { 0, 0 }, { 4, 4 }, m_copy);
    EXPECT_EQ(changed(), 0);
}

}
