/*
 * Checks the layout, size limits and memory of pixel surfaces, the surface that carries a device
 * context, and how displays are obtained from an installed kit. Sizes and pixels are tested on the
 * surface class directly, while the free create functions are used where a fault is injected.
 * Injected faults and the installed kit are state shared by the whole process, so a test that sets
 * them clears them before it ends. The recording kit stands in for a real one and notes what it is
 * handed, which lets the last test see what create_display changes or holds back on the way.
 */
#include "host/display_kit.h"
#include "host/faults.h"
#include "host/pixel_surface.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <string>

namespace {

TEST(PixelSurface, RowsArePaddedToFourBytesAndStartZeroed)
{
    struct Case {
        int width, pitch;
    };
    // A pixel takes 2 bytes and a row is rounded up to a multiple of 4: width 3 needs 6 bytes and
    // gets 8, width 481 needs 962 and gets 964, width 480 needs 960 and gets no padding.
    const Case cases[] = { { 1, 4 }, { 2, 4 }, { 3, 8 }, { 480, 960 }, { 481, 964 } };
    for (const Case& c : cases) {
        auto surface = host::PixelSurface::create(c.width, 3);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->pitch(), c.pitch) << c.width;
        // Row pointers count in 16-bit pixels, so two rows, 2 * pitch bytes, are pitch pixels
        // apart: for width 3 that is 16 bytes, or 8 pixels.
        EXPECT_EQ(surface->row(2) - surface->row(0), ptrdiff_t(c.pitch));
        EXPECT_EQ(surface->pixel(c.width - 1, 2), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(surface->pixels()) % 32, 0u);
    }
}

TEST(PixelSurface, ZeroSizeIsEmptyAndBadSizesAreRefused)
{
    auto empty = host::PixelSurface::create(0, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(empty->width(), 0);
    EXPECT_EQ(empty->pixels(), nullptr);
    // One side of zero is enough to be empty. An empty surface is still an object, while a refused
    // size gives null.
    EXPECT_TRUE(host::PixelSurface::create(0, 50)->empty());
    EXPECT_FALSE(host::PixelSurface::create(-1, 5));
    EXPECT_FALSE(host::PixelSurface::create(5, -1));
    // At 2 bytes a pixel this would be 2^33 bytes, more than 32 bits can count.
    EXPECT_FALSE(host::PixelSurface::create(1 << 16, 1 << 16));
    // The row alone would take 2^31 bytes, one more than the largest int, so the pitch has to be
    // checked before it is computed as an int.
    EXPECT_FALSE(host::PixelSurface::create(1 << 30, 1));
    EXPECT_FALSE(host::PixelSurface::create(INT32_MAX, 1));
    // The fault is armed for one call: the first create fails and the next one works again.
    host::inject_fault("display.create_surface", 1);
    EXPECT_FALSE(host::create_pixel_surface(4, 4));
    EXPECT_TRUE(host::create_pixel_surface(4, 4));
    host::inject_fault("display.create_dc_surface", 1);
    EXPECT_FALSE(host::create_dc_surface(4, 4));
    host::clear_faults();
}

TEST(PixelSurface, PixelsOutsideAreIgnoredAndAViewSharesMemory)
{
    auto surface = host::PixelSurface::create(4, 2);
    surface->set_pixel(3, 1, 0xABCD);
    // Column 4 is one past the last. In row 1 it would lie at byte 8 + 8 = 16, just behind the two
    // rows of 8 bytes.
    surface->set_pixel(4, 1, 0x1111);
    surface->set_pixel(-1, 0, 0x1111);
    EXPECT_EQ(surface->pixel(3, 1), 0xABCD);
    EXPECT_EQ(surface->pixel(4, 1), 0);
    // The view works on the pixels of the other surface, so that surface must outlive it. Here it
    // is declared first and thus destroyed last.
    host::PixelSurface view(4, 2, surface->pitch(), surface->pixels());
    EXPECT_EQ(view.pixel(3, 1), 0xABCD);
    view.fill(0x0F0F);
    EXPECT_EQ(surface->pixel(0, 0), 0x0F0F);
}

TEST(PixelSurface, LargePixelsLiveOutsideTheHeap)
{
    // Frames, row pictures and transitions of ever other sizes come and go
    // all through a run; in the heap each freed one would leave a hole
    // between the messages and texts made meanwhile, and the process would
    // grow the longer it runs. A screen made and freed first, as the first
    // frames do, is what lets the heap take large blocks at all.
    ASSERT_TRUE(host::PixelSurface::create(480, 640));
    struct Case {
        int width, height;
    };
    const Case cases[] = { { 480, 380 }, { 480, 80 }, { 240, 320 }, { 4096, 4096 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // uordblks counts the bytes in use in the heap itself; blocks that malloc maps on their
        // own are counted in another field.
        size_t heap_before = mallinfo2().uordblks;
        auto surface = host::PixelSurface::create(c.width, c.height);
        ASSERT_TRUE(surface);
        size_t heap_taken = mallinfo2().uordblks - heap_before;
        // The margin leaves room for the small surface object. The smallest case already has 480 *
        // 80 * 2 = 76800 bytes of pixels and would go far beyond it.
        EXPECT_LT(heap_taken, 1024u) << "the pixels came from the heap";
        EXPECT_EQ(surface->pixel(c.width - 1, c.height - 1), 0) << "zeroed";
        surface->fill(0xFFFF);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(surface->pixels()) % 32, 0u);
        // Asked for another start value, fresh pages take it everywhere.
        auto keyed = host::PixelSurface::create(c.width, c.height, 0xF81F);
        ASSERT_TRUE(keyed);
        EXPECT_EQ(keyed->pixel(0, 0), 0xF81F);
        EXPECT_EQ(keyed->pixel(c.width / 2, c.height / 2), 0xF81F);
        EXPECT_EQ(keyed->pixel(c.width - 1, c.height - 1), 0xF81F);
    }
}

TEST(DcSurface, HasADeviceContextOverItsOwnPixels)
{
    auto surface = host::create_dc_surface(10, 10);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->dc().surface(), surface.get());
    EXPECT_EQ(surface->pitch(), 20);
}

// A kit that makes in-memory displays, as the headless kit will.
// A kit that notes what it was asked and hands out displays it can tell apart.
class RecordingKit : public host::DisplayKit {
public:
    class MemoryDisplay : public host::Display {
    public:
        explicit MemoryDisplay(int width, int height)
            : m_surface(host::PixelSurface::create(width, height))
        {
        }
        bool begin_scene() override { return true; }
        host::PixelSurface* back_buffer() override { return m_surface.get(); }
        bool swap(uint32_t) override { return true; }

    private:
        std::unique_ptr<host::PixelSurface> m_surface;
    };

    // The caller owns the display; the kit keeps a plain pointer to it for comparing only.
    std::unique_ptr<host::Display> create_display(host::WindowHandle window, host::DisplayParams& params) override
    {
        asked_window = window;
        asked_swap_effect = params.swap_effect;
        auto display = std::make_unique<MemoryDisplay>(240, 320);
        made = display.get();
        return display;
    }

    host::WindowHandle asked_window = 0;
    int asked_swap_effect = -1;
    host::Display* made = nullptr;
};

TEST(DisplayKit, DisplaysComeFromTheInstalledKit)
{
    host::DisplayParams params { 0, 0, 0, 0 };
    host::set_display_kit(nullptr);
    EXPECT_FALSE(host::create_display(1, params)) << "no kit, no display";

    auto owned = std::make_unique<RecordingKit>();
    // The pointer is taken before the move, since the installed kit is owned elsewhere from then
    // on. It may be used until another kit, or none, is installed.
    RecordingKit* kit = owned.get();
    host::set_display_kit(std::move(owned));
    auto display = host::create_display(7, params);
    ASSERT_TRUE(display);
    EXPECT_EQ(display.get(), kit->made) << "the kit's own display";
    EXPECT_EQ(kit->asked_window, 7u);
    EXPECT_EQ(kit->asked_swap_effect, 1) << "a swap effect of 0 is taken as discard before the kit sees it";
    // The replaced value is also written back into the caller's own parameters.
    EXPECT_EQ(params.swap_effect, 1);

    host::DisplayParams copying { 0, 0, 0, 2 };
    ASSERT_TRUE(host::create_display(7, copying));
    EXPECT_EQ(kit->asked_swap_effect, 2) << "other effects pass unchanged";

    // Cleared first, so that a pointer found here afterwards would prove that the kit had been
    // called.
    kit->made = nullptr;
    host::inject_fault("display.create", 1);
    EXPECT_FALSE(host::create_display(1, params));
    EXPECT_EQ(kit->made, nullptr) << "a failing create never reaches the kit";
    host::clear_faults();
    host::set_display_kit(nullptr);
}

}
