/*
 * Checks the life of a RenderSurface: creating, resizing, swapping and failing to create its
 * pixels, and the clip rectangle that goes with them. A global pixel count must follow each change
 * and return to its start when a surface goes away. ClipScope narrows the clip for a block and
 * restores it after, and resizing inside such a block ends the program.
 */
#include "host/faults.h"
#include "support/child_process.h"
#include "draw/blit.h"
#include "draw/render_surface.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderSurface, FreshSurfaceIsEmpty)
{
    RenderSurface surface;
    EXPECT_TRUE(surface.is_empty());
    EXPECT_EQ(surface.size(), (Point { 0, 0 }));
    EXPECT_EQ(surface.surface(), nullptr);
    EXPECT_EQ(surface.clip_bottom_right(), (Point { 0, 0 }));
    EXPECT_EQ(surface.clip_depth(), 0);
}

TEST(RenderSurface, RecreateCountsPixelsAndReportsWhetherItChangedAnything)
{
    // The count is shared by all surfaces, so only the difference from here is tested.
    int32_t before = render_pixel_count();
    {
        RenderSurface surface;
        EXPECT_FALSE(surface.recreate({ 0, 0 }));
        EXPECT_TRUE(surface.recreate({ 30, 20 }));
        EXPECT_EQ(render_pixel_count(), before + 600);
        EXPECT_EQ(surface.clip_bottom_right(), (Point { 30, 20 }));
        EXPECT_EQ(surface.surface()->pitch(), 60);

        EXPECT_FALSE(surface.recreate({ 30, 20 }));
        EXPECT_EQ(render_pixel_count(), before + 600);

        EXPECT_TRUE(surface.recreate({ 3, 5 }));
        // Three pixels are 6 bytes, padded to 8 per row; the padding is not counted, so the total
        // is 3 * 5 = 15.
        EXPECT_EQ(surface.surface()->pitch(), 8);
        EXPECT_EQ(render_pixel_count(), before + 15);

        EXPECT_TRUE(surface.recreate({ 0, 0 }));
        EXPECT_TRUE(surface.is_empty());
        EXPECT_FALSE(surface.recreate({ 0, 0 }));
        EXPECT_EQ(render_pixel_count(), before);
        surface.recreate({ 10, 10 });
    }
    EXPECT_EQ(render_pixel_count(), before);
}

TEST(RenderSurface, SurfaceThatCannotBeMadeLeavesNoPixels)
{
    int32_t before = render_pixel_count();
    RenderSurface surface;
    surface.recreate({ 4, 4 });
    host::inject_fault("display.create_surface", 1);
    // Still a change, because the old 16 pixels were given up before the new ones failed. The
    // surface ends empty, and filling it below must do no harm.
    EXPECT_TRUE(surface.recreate({ 8, 8 }));
    host::clear_faults();
    EXPECT_EQ(surface.size(), (Point { 0, 0 }));
    EXPECT_EQ(surface.surface(), nullptr);
    EXPECT_EQ(render_pixel_count(), before);
    fill_rect(surface, { 0, 0 }, { 8, 8 }, { 1, 2, 3 });
}

TEST(RenderSurface, SwapExchangesPixelsAndClip)
{
    RenderSurface a, b;
    a.recreate({ 4, 3 });
    fill_rect(a, { 0, 0 }, { 4, 3 }, { 255, 255, 255 });
    // The same address on the other side afterwards shows that the pixels were handed over, not
    // copied.
    host::PixelSurface* pixels = a.surface();
    a.swap(b);
    EXPECT_TRUE(a.is_empty());
    EXPECT_EQ(b.surface(), pixels);
    EXPECT_EQ(b.clip_bottom_right(), (Point { 4, 3 }));
    EXPECT_EQ(b.surface()->pixel(3, 2), 0xFFFF);
}

TEST(RenderSurface, ResizingInsideAClipScopeEndsTheProgram)
{
    // Run in a child process because the resize must end it; the return of 0 is reached only if
    // the resize is let through.
    ChildResult result = run_in_child([] {
        RenderSurface surface;
        surface.recreate({ 10, 10 });
        ClipScope clip(surface, { 0, 0 }, { 5, 5 });
        surface.recreate({ 20, 20 });
        return 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
}

TEST(ClipScope, NarrowsNestsAndRestores)
{
    RenderSurface surface;
    surface.recreate({ 100, 50 });
    {
        ClipScope outer(surface, { 10, 10 }, { 50, 50 });
        EXPECT_EQ(surface.clip_top_left(), (Point { 10, 10 }));
        EXPECT_EQ(surface.clip_bottom_right(), (Point { 60, 50 }));
        {
            // Positions count from the surface, not from the outer clip: the right edge is 30, not
            // 40. The left edge 0 is raised to the outer 10.
            ClipScope inner(surface, { 0, 20 }, { 30, 5 });
            EXPECT_EQ(surface.clip_top_left(), (Point { 10, 20 }));
            EXPECT_EQ(surface.clip_bottom_right(), (Point { 30, 25 }));
            EXPECT_EQ(surface.clip_depth(), 2);
        }
        EXPECT_EQ(surface.clip_bottom_right(), (Point { 60, 50 }));
        EXPECT_EQ(surface.clip_depth(), 1);
    }
    EXPECT_EQ(surface.clip_top_left(), (Point { 0, 0 }));
    EXPECT_EQ(surface.clip_bottom_right(), (Point { 100, 50 }));
    EXPECT_EQ(surface.clip_depth(), 0);
}

TEST(SetClip, ClampsAndKeepsTheTopLeftOfAnEmptyClip)
{
    struct Case {
        Point top_left, bottom_right;
        Point want_top_left, want_bottom_right;
    };
    // The top left is raised to 0 but never lowered, and the bottom right is cut to the surface.
    // If the right edge then falls left of the left edge, both bottom right coordinates collapse
    // onto the top left; if only the bottom is above the top, just that one does. Either way the
    // clip is empty.
    const Case cases[] = {
        { { -5, -5 }, { 500, 500 }, { 0, 0 }, { 100, 50 } },
        { { 10, 10 }, { 20, 30 }, { 10, 10 }, { 20, 30 } },
        { { 30, 10 }, { 20, 30 }, { 30, 10 }, { 30, 10 } },
        { { 10, 40 }, { 20, 30 }, { 10, 40 }, { 20, 40 } },
        { { 200, 300 }, { 400, 500 }, { 200, 300 }, { 200, 300 } },
    };
    for (const Case& c : cases) {
        RenderSurface surface;
        surface.recreate({ 100, 50 });
        surface.set_clip(c.top_left, c.bottom_right);
        EXPECT_EQ(surface.clip_top_left(), c.want_top_left);
        EXPECT_EQ(surface.clip_bottom_right(), c.want_bottom_right);
    }
}

}
