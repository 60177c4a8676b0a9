#include "draw/blit.h"
#include "draw/render_surface.h"
#include "draw/surface_recycler.h"
#include "host/faults.h"
#include "skin/engine_fixture.h"

#include <gtest/gtest.h>

// A background is filled only where the siblings drawn after it leave it
// showing. What they cover must be exactly what their drawing overwrites
// whatever lay below, or the screen shows the pixels of an earlier frame.
// Areas in failure messages.
void PrintTo(const Area& area, std::ostream* out)
{
    *out << "(" << area.top_left.x << "," << area.top_left.y << ")-(" << area.bottom_right.x << ","
         << area.bottom_right.y << ")";
}

namespace {

constexpr Colour s_background { 0, 255, 0, 255 };
constexpr Colour s_band { 255, 0, 0, 255 };
constexpr uint16_t s_stale = 0x1234; // what the target held before
// The tests' geometry is in units of 4 pixels: fills too small are not worth
// finding their cover for.
constexpr int u = 4;

Area area(int left, int top, int right, int bottom)
{
    return { { left * u, top * u }, { right * u, bottom * u } };
}

// Fills its rectangle's top-left 4 x 4 pixels only.
class Corner : public Element {
public:
    explicit Corner(Element* parent)
        : Element(parent)
    {
    }
    void draw_content(DrawTarget& target, Point offset) override
    {
        fill_rect(target, offset, { 4 * u, 4 * u }, Colour { 0, 0, 255, 255 });
    }
};

class ElementCoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SurfaceRecycler::the().clear();
        m_root.set_visible(true);
        m_background = new ColorElement(&m_root);
        m_background->set_colour(s_background);
        m_target.recreate({ 40 * u, 40 * u });
    }
    void TearDown() override { host::clear_faults(); }

    // A child of the root placed at x, y with its size.
    template<typename T> T* child(int x, int y, int width, int height)
    {
        auto* element = new T(&m_root);
        element->set_anchor(AnchorMode::MinSideNoSize, AnchorMode::MinSideNoSize);
        element->set_borders({ x * u, y * u }, { 0, 0 });
        element->set_design_size({ width * u, height * u });
        return element;
    }
    void draw()
    {
        put(m_root, 0, 0, 40 * u, 40 * u);
        m_target.surface()->fill(s_stale);
        m_root.draw(m_target, { 0, 0 });
    }
    uint16_t at(int x, int y) const { return m_target.surface()->pixel(x * u, y * u); }
    std::vector<Area> cover_of(Element& element)
    {
        std::vector<Area> cover;
        element.add_cover(cover, element.position(), area(0, 0, 40, 40));
        return cover;
    }

    Element m_root { nullptr };
    ColorElement* m_background = nullptr;
    RenderSurface m_target;
};

TEST_F(ElementCoverTest, AColourCoversItsRectangleAndAPlainCopyOfACacheAllOfItsOwn)
{
    auto* band = child<ColorElement>(0, 0, 40, 10);
    band->set_colour(s_band);
    auto* cached = child<Element>(5, 20, 10, 10);
    new Corner(cached);
    cached->set_cached(true);
    put(m_root, 0, 0, 40 * u, 40 * u);

    EXPECT_EQ(cover_of(*band), (std::vector<Area> { area(0, 0, 40, 10) }));
    // Made ready by the question: the drawing copies these pixels whole.
    EXPECT_EQ(cover_of(*cached), (std::vector<Area> { area(5, 20, 15, 30) }));
    EXPECT_EQ(cached->cache().size(), (Point { 10 * u, 10 * u }));

    draw();
    EXPECT_EQ(at(20, 5), to_565(s_band));
    EXPECT_EQ(at(20, 15), to_565(s_background));
    EXPECT_EQ(at(6, 21), 0x001F);
    // The cache starts as the key colour, copied as it is.
    EXPECT_EQ(at(12, 27), KEY_COLOUR);
    EXPECT_EQ(at(30, 35), to_565(s_background));
    EXPECT_FALSE(cached->redraw_requested());
}

// Hidden, blended, clipped, translucent or not drawn at all: the background
// must show around and through them as if every fill were drawn.
TEST_F(ElementCoverTest, WhatDoesNotOverwriteEveryPixelCoversNothing)
{
    auto* hidden = child<ColorElement>(0, 0, 40, 8);
    hidden->set_colour(s_band);
    hidden->set_visible(false);
    auto* blended = child<Element>(0, 10, 20, 8);
    new Corner(blended);
    blended->set_cached(true, 0); // the key colour stays transparent
    auto* clip = child<ClipElement>(0, 20, 10, 8);
    auto* wide = new ColorElement(clip);
    wide->set_colour(s_band);
    wide->set_borders({ -10 * u, 0 }, { -30 * u, 0 });
    auto* image = child<ImageElement>(0, 30, 40, 10);
    put(m_root, 0, 0, 40 * u, 40 * u);

    EXPECT_TRUE(cover_of(*hidden).empty());
    EXPECT_TRUE(cover_of(*blended).empty());
    EXPECT_TRUE(cover_of(*image).empty());
    EXPECT_EQ(cover_of(*clip), (std::vector<Area> { area(0, 20, 10, 28) }));

    draw();
    EXPECT_EQ(at(20, 4), to_565(s_background));
    EXPECT_EQ(at(1, 11), 0x001F);
    EXPECT_EQ(at(15, 15), to_565(s_background));
    EXPECT_EQ(at(5, 24), to_565(s_band));
    EXPECT_EQ(at(20, 24), to_565(s_background));
    EXPECT_EQ(at(20, 35), to_565(s_background));
}

// Hidden, an element gives its cache's pixels back; shown again, the pixels
// the cover makes ready must get its content even though nothing below it
// asked for a redraw.
TEST_F(ElementCoverTest, ACacheMadeReadyForTheCoverIsDrawnBeforeItIsCopied)
{
    auto* cached = child<Element>(0, 0, 10, 10);
    new Corner(cached);
    cached->set_cached(true);
    draw();
    cached->set_visible(false);
    EXPECT_EQ(cached->cache().size(), (Point { 0, 0 }));
    // Pixels of the cache's size that hold something else entirely.
    SurfaceRecycler::the().clear();
    SurfaceRecycler::the().give(host::PixelSurface::create(10 * u, 10 * u, 0x7777));
    cached->set_visible(true);
    EXPECT_FALSE(cached->redraw_requested());
    // Drawn again without a new layout, which would ask for a redraw.
    m_target.surface()->fill(s_stale);
    m_root.draw(m_target, { 0, 0 });
    EXPECT_EQ(at(1, 1), 0x001F);
    EXPECT_EQ(at(8, 8), KEY_COLOUR);
    EXPECT_EQ(at(20, 20), to_565(s_background));
}

TEST_F(ElementCoverTest, ACacheThatCannotBeMadeLetsTheBackgroundShow)
{
    auto* cached = child<Element>(0, 0, 40, 20);
    new Corner(cached);
    cached->set_cached(true);
    host::inject_fault("display.create_surface");
    draw();
    host::clear_faults();
    EXPECT_EQ(cached->cache().size(), (Point { 0, 0 }));
    EXPECT_EQ(at(20, 10), to_565(s_background));
    EXPECT_EQ(at(1, 1), to_565(s_background));
}

// The clip is large enough for the background to be filled around the band
// (a smaller one is simply filled), and the band covers only part of it.
TEST_F(ElementCoverTest, ACoverLiesWithinTheClipOfTheFill)
{
    auto* band = child<ColorElement>(0, 0, 40, 30);
    band->set_colour(s_band);
    put(m_root, 0, 0, 40 * u, 40 * u);
    {
        ClipScope clip(m_target, { 2 * u, 2 * u }, { 36 * u, 36 * u });
        ASSERT_GE(36 * u * 36 * u, 16 * 1024);
        m_target.surface()->fill(s_stale);
        m_root.draw(m_target, { 0, 0 });
    }
    EXPECT_EQ(at(20, 20), to_565(s_band));
    EXPECT_EQ(at(20, 29), to_565(s_band));
    // Inside the clip and below the band: the background around the cover.
    EXPECT_EQ(at(20, 30), to_565(s_background));
    EXPECT_EQ(at(2, 37), to_565(s_background));
    EXPECT_EQ(at(37, 37), to_565(s_background));
    // Outside the clip nothing is drawn, neither band nor background.
    EXPECT_EQ(at(1, 1), s_stale);
    EXPECT_EQ(at(1, 35), s_stale);
    EXPECT_EQ(at(38, 35), s_stale);
    EXPECT_EQ(at(20, 38), s_stale);
}

TEST(AreaSubtraction, TheBandsAroundACutAreLeftAndNothingEmpty)
{
    std::vector<Area> pieces { { { 0, 0 }, { 10, 10 } } };
    subtract_area(pieces, { { 2, 3 }, { 6, 8 } });
    EXPECT_EQ(pieces,
        (std::vector<Area> {
            { { 0, 0 }, { 10, 3 } }, { { 0, 8 }, { 10, 10 } }, { { 0, 3 }, { 2, 8 } }, { { 6, 3 }, { 10, 8 } } }));
    subtract_area(pieces, { { -5, -5 }, { 20, 4 } });
    subtract_area(pieces, { { 0, 0 }, { 10, 10 } });
    EXPECT_TRUE(pieces.empty());
    std::vector<Area> untouched { { { 0, 0 }, { 4, 4 } } };
    subtract_area(untouched, { { 4, 0 }, { 8, 4 } });
    EXPECT_EQ(untouched, (std::vector<Area> { { { 0, 0 }, { 4, 4 } } }));
}

}
