/*
 * Checks the pool that keeps released pixel buffers for later surfaces. A RenderSurface hands its
 * buffer to the one shared SurfaceRecycler when it goes out of scope, and recreate takes a buffer
 * of exactly the wanted size back out. Some tests follow that path through scopes, others call
 * give and take directly to pin down matching and limits. The pool outlives each test, so the
 * fixture empties it before and after; the exact counts depend on that.
 */
#include "draw/blit.h"
#include "draw/render_surface.h"
#include "draw/surface_recycler.h"
#include "host/faults.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class SurfaceRecyclerTest : public ::testing::Test {
protected:
    void SetUp() override { SurfaceRecycler::the().clear(); }
    void TearDown() override
    {
        // Runs even when an ASSERT left the test early, so an injected fault cannot reach the next
        // test.
        host::clear_faults();
        SurfaceRecycler::the().clear();
    }

    static std::unique_ptr<host::PixelSurface> surface_of(int width, int height)
    {
        return host::PixelSurface::create(width, height);
    }
};

bool every_pixel_is(const host::PixelSurface& surface, uint16_t value)
{
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            if (surface.pixel(x, y) != value)
                return false;
        }
    }
    return true;
}

// A row made again at its old size must not start from the old row's
// pixels unless it asked for no fill.
TEST_F(SurfaceRecyclerTest, ReleasedPixelsServeTheNextSurfaceOfTheSameSizeWithTheFillItAsks)
{
    struct Case {
        const char* name;
        std::optional<uint16_t> fill;
        // Empty means the pixels are not compared: without a fill they may still hold the old
        // white.
        std::optional<uint16_t> expected;
    };
    const Case cases[] = {
        { "black", 0, 0 },
        { "key colour", KEY_COLOUR, KEY_COLOUR },
        { "no fill", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* pixels = nullptr;
        {
            RenderSurface row;
            // From the second case on, this takes the buffer that `next` gave back at the end of
            // the previous round, so the pool holds one buffer after the scope, not two.
            row.recreate({ 240, 150 });
            fill_rect(row, { 0, 0 }, { 240, 150 }, { 255, 255, 255 });
            // Kept only to compare addresses; the buffer belongs to the pool once `row` is gone.
            pixels = row.surface()->pixels();
        }
        EXPECT_EQ(SurfaceRecycler::the().kept_count(), 1u);
        RenderSurface next;
        next.recreate({ 240, 150 }, c.fill);
        ASSERT_NE(next.surface(), nullptr);
        EXPECT_EQ(next.surface()->pixels(), pixels);
        EXPECT_EQ(next.surface()->pitch(), 480);
        EXPECT_EQ(next.clip_bottom_right(), (Point { 240, 150 }));
        if (c.expected) {
            EXPECT_TRUE(every_pixel_is(*next.surface(), *c.expected));
        }
        EXPECT_EQ(SurfaceRecycler::the().kept_count(), 0u);
    }
}

TEST_F(SurfaceRecyclerTest, OnlyTheExactSizeIsServed)
{
    SurfaceRecycler& recycler = SurfaceRecycler::the();
    recycler.give(surface_of(100, 50));
    EXPECT_EQ(recycler.take({ 100, 49 }, 0), nullptr);
    EXPECT_EQ(recycler.take({ 99, 50 }, 0), nullptr);
    // The same area with the sides swapped: a match by pixel count or bytes would fail here.
    EXPECT_EQ(recycler.take({ 50, 100 }, 0), nullptr);
    std::unique_ptr<host::PixelSurface> same = recycler.take({ 100, 50 }, 0);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->width(), 100);
    EXPECT_EQ(same->height(), 50);
    // The first take moved the buffer out of the pool, and `same` still owns it.
    EXPECT_EQ(recycler.take({ 100, 50 }, 0), nullptr);
}

TEST_F(SurfaceRecyclerTest, SurfacesWithoutPixelsAreNotKept)
{
    SurfaceRecycler& recycler = SurfaceRecycler::the();
    recycler.give(nullptr);
    recycler.give(surface_of(0, 0));
    RenderSurface released;
    released.recreate({ 0, 0 });
    EXPECT_EQ(recycler.kept_count(), 0u);
    EXPECT_EQ(recycler.kept_bytes(), 0u);
}

// The kept pixels are bounded in bytes and in number, the ones released
// longest ago going first, so a long run does not grow by them.
TEST_F(SurfaceRecyclerTest, WhatIsKeptStaysWithinItsBoundsDroppingTheOldestFirst)
{
    SurfaceRecycler& recycler = SurfaceRecycler::the();
    // Each surface has its own height, so a take tells which ones survived: the three extra push
    // out heights 1, 2 and 3, leaving 10 x 4 as the oldest.
    for (int i = 0; i < int(SurfaceRecycler::s_count_limit) + 3; ++i)
        recycler.give(surface_of(10, 1 + i));
    EXPECT_EQ(recycler.kept_count(), SurfaceRecycler::s_count_limit);
    EXPECT_EQ(recycler.take({ 10, 1 }, 0), nullptr);
    EXPECT_EQ(recycler.take({ 10, 3 }, 0), nullptr);
    EXPECT_NE(recycler.take({ 10, 4 }, 0), nullptr);

    recycler.clear();
    // Screens of 480 x 640: 614,400 bytes each, three fit in the bound.
    for (int i = 0; i < 4; ++i)
        recycler.give(surface_of(480, 640 + i));
    // Heights 641 to 643 remain: 615,360 + 616,320 + 617,280 = 1,848,960 bytes.
    EXPECT_LE(recycler.kept_bytes(), SurfaceRecycler::s_byte_limit);
    EXPECT_EQ(recycler.kept_count(), 3u);
    EXPECT_EQ(recycler.take({ 480, 640 }, 0), nullptr);
    EXPECT_NE(recycler.take({ 480, 643 }, 0), nullptr);

    // A surface larger than the whole bound is not kept at all.
    recycler.give(surface_of(1024, 1100));
    // The take of 480 x 643 left two, and both are still here: the refused surface pushed nothing
    // out.
    EXPECT_EQ(recycler.kept_count(), 2u);
}

TEST_F(SurfaceRecyclerTest, KeptPixelsAreNotCountedAsRenderPixels)
{
    int32_t before = render_pixel_count();
    {
        RenderSurface surface;
        surface.recreate({ 30, 20 });
        EXPECT_EQ(render_pixel_count(), before + 600);
    }
    EXPECT_EQ(render_pixel_count(), before);
    EXPECT_EQ(SurfaceRecycler::the().kept_count(), 1u);
    RenderSurface again;
    again.recreate({ 30, 20 });
    EXPECT_EQ(render_pixel_count(), before + 600);
}

TEST_F(SurfaceRecyclerTest, AFailingKitFailsTheSurfaceEvenWhenKeptPixelsWouldServe)
{
    {
        RenderSurface released;
        released.recreate({ 8, 8 });
    }
    RenderSurface surface;
    host::inject_fault("display.create_surface", 1);
    // recreate returns true on failure. The surface is then left empty, and the kept 8 x 8 buffer
    // stays in the pool.
    EXPECT_TRUE(surface.recreate({ 8, 8 }));
    host::clear_faults();
    EXPECT_EQ(surface.surface(), nullptr);
    EXPECT_EQ(surface.size(), (Point { 0, 0 }));
    EXPECT_EQ(SurfaceRecycler::the().kept_count(), 1u);
}

}
