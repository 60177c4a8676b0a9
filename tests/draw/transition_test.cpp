/*
 * Runs the image transitions by hand-fed time steps and reads the result back from the target's
 * pixels. start takes over the outgoing image as image 0 and the incoming one as image 1, and sets
 * progress to 0 for direction 1 or to 1 for direction -1. advance moves progress by step x speed /
 * 0.2 and, at the end, stops and releases the images; draw paints the current state without
 * changing it. Each image has one flat colour, so the columns or rows where a colour is found give
 * its position.
 */
#include "draw/blit.h"
#include "draw/flip_transition.h"
#include "draw/transition.h"
#include "host/text.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr uint16_t outgoing_colour = 0x1111;
constexpr uint16_t incoming_colour = 0x2222;
constexpr uint16_t background = 0xFFFF;

void make_image(RenderSurface& image, Point size, uint16_t colour)
{
    image.recreate(size);
    image.surface()->fill(colour);
}

// Where along one row of the target each colour lies: the first and last
// column with it, or -1.
struct Extent {
    int first = -1;
    int last = -1;
};
// Keeps the first match and moves `last` along with each later one, so other colours in between do
// not split the extent. Both stay -1 if the colour is absent.
Extent extent_of(const RenderSurface& target, int row, uint16_t colour)
{
    Extent extent;
    for (int x = 0; x < target.size().x; ++x) {
        if (target.surface()->pixel(x, row) != colour)
            continue;
        if (extent.first < 0)
            extent.first = x;
        extent.last = x;
    }
    return extent;
}

TEST(Transition, NamesAreExact)
{
    for (const char16_t* name : { u"scale", u"pop", u"right", u"bottom", u"left", u"top", u"flip" })
        EXPECT_TRUE(Transition::create(name)) << host::to_utf8(name);
    // Unknown names yield an empty result; case and a trailing space both count.
    for (const char16_t* name : { u"Scale", u"", u"fade", u"flip " })
        EXPECT_FALSE(Transition::create(name)) << host::to_utf8(name);
    // Speed scales the time step: a full run takes 0.2 at speed 1.0 and 0.4 at speed 0.5.
    EXPECT_DOUBLE_EQ(Transition::create(u"pop")->speed(), 0.5);
    EXPECT_DOUBLE_EQ(Transition::create(u"flip")->speed(), 0.5);
    EXPECT_DOUBLE_EQ(Transition::create(u"left")->speed(), 1.0);
}

TEST(Transition, ProgressRunsToItsEndAndReleasesTheImages)
{
    auto transition = Transition::create(u"scale");
    RenderSurface incoming;
    make_image(incoming, { 10, 10 }, incoming_colour);
    // Must be read before start, which leaves `incoming` empty; finding the same pointer in
    // image(1) shows that the surface was moved, not copied.
    host::PixelSurface* pixels = incoming.surface();
    transition->start(nullptr, 1, &incoming);
    EXPECT_TRUE(incoming.is_empty());
    EXPECT_EQ(transition->image(1).surface(), pixels);
    EXPECT_DOUBLE_EQ(transition->progress(), 0.0);
    for (int i = 1; i <= 3; ++i) {
        transition->advance(0.05);
        EXPECT_NEAR(transition->progress(), 0.25 * i, 1e-12);
        EXPECT_EQ(transition->direction(), 1);
    }
    // The fourth quarter reaches the end. Direction 0 marks an idle transition, and its images are
    // gone from then on, so a caller must draw the final state itself.
    transition->advance(0.05);
    EXPECT_DOUBLE_EQ(transition->progress(), 1.0);
    EXPECT_EQ(transition->direction(), 0);
    EXPECT_TRUE(transition->image(1).is_empty());
}

TEST(Transition, HidingStartsAtOneAndReversalOnlyTurnsTheDirection)
{
    auto transition = Transition::create(u"pop");
    transition->start(nullptr, -1, nullptr);
    EXPECT_DOUBLE_EQ(transition->progress(), 1.0);
    transition->advance(0.1);
    EXPECT_NEAR(transition->progress(), 0.75, 1e-12);
    transition->reverse();
    EXPECT_EQ(transition->direction(), 1);
    EXPECT_NEAR(transition->progress(), 0.75, 1e-12);
    // At speed 0.5 this step is worth 0.5, which would bring 0.75 to 1.25; progress stops at 1
    // instead.
    transition->advance(0.2);
    EXPECT_EQ(transition->direction(), 0);
    EXPECT_DOUBLE_EQ(transition->progress(), 1.0);
}

TEST(Transition, CloneIsIdleWithTheSameEffectAndOperator)
{
    auto transition = Transition::create(u"right");
    transition->set_op(std::make_unique<AlphaOp>(300));
    RenderSurface image;
    make_image(image, { 4, 4 }, incoming_colour);
    // The original is running and holds an image when it is cloned, so any running state carried
    // over would show in the copy.
    transition->start(nullptr, 1, &image);
    auto copy = transition->clone();
    EXPECT_EQ(copy->direction(), 0);
    EXPECT_TRUE(copy->image(1).is_empty());
    // Comparing addresses shows that the clone's operator uses the shared level object itself. The
    // cast is unchecked and relies on clone keeping the operator's type.
    EXPECT_EQ(&static_cast<const AlphaOp&>(copy->op()).shared(), &AlphaOp::shared_level(4));
}

// The slides at both ends: image 1 just outside its rectangle (clipped
// away) at p = 0, in place at p = 1; image 0 the other way round.
TEST(Transition, SlidesPlaceBothImagesAtTheEnds)
{
    struct Case {
        const char16_t* name;
        bool vertical;
    };
    const Case cases[] = { { u"right", false }, { u"left", false }, { u"bottom", true }, { u"top", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.name));
        for (int direction : { 1, -1 }) {
            auto transition = Transition::create(c.name);
            RenderSurface outgoing, incoming, target;
            make_image(outgoing, { 10, 10 }, outgoing_colour);
            make_image(incoming, { 10, 10 }, incoming_colour);
            make_image(target, { 30, 30 }, background);
            transition->start(&outgoing, direction, &incoming);
            // Drawn before any advance, so progress is still at its starting end: direction 1
            // shows image 0 in place, direction -1 shows image 1.
            transition->draw(target, { 10, 10 });
            uint16_t shown = direction > 0 ? outgoing_colour : incoming_colour;
            for (int i = 0; i < 30; ++i) {
                int x = c.vertical ? 15 : i, y = c.vertical ? i : 15;
                // The images cover 10 to 19. The other image lies right beside that span, so
                // without clipping its colour would appear in the neighbouring ten pixels.
                uint16_t want = (i >= 10 && i < 20) ? shown : background;
                ASSERT_EQ(target.surface()->pixel(x, y), want) << "at " << i;
            }
            // draw narrows the clip for the slide and has to put the target's own clip back.
            EXPECT_EQ(target.clip_bottom_right(), (Point { 30, 30 }));
        }
    }
}

// Where the content of each image lies along the row or column through the
// middle of the target.
Extent column_extent_of(const RenderSurface& target, int column, uint16_t colour)
{
    Extent extent;
    for (int y = 0; y < target.size().y; ++y) {
        if (target.surface()->pixel(column, y) != colour)
            continue;
        if (extent.first < 0)
            extent.first = y;
        extent.last = y;
    }
    return extent;
}

TEST(Transition, EachSlideBringsTheNewImageInFromItsSideHalfWay)
{
    struct Case {
        const char16_t* name;
        bool vertical;
        bool incoming_after; // the new image in the right or lower half
    };
    const Case cases[] = {
        { u"right", false, true },
        { u"left", false, false },
        { u"bottom", true, true },
        { u"top", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.name));
        auto transition = Transition::create(c.name);
        RenderSurface outgoing, incoming, target;
        make_image(outgoing, { 10, 10 }, outgoing_colour);
        make_image(incoming, { 10, 10 }, incoming_colour);
        make_image(target, { 30, 30 }, background);
        transition->start(&outgoing, 1, &incoming);
        // Half of the run, so both images are shifted by 5 of their 10 pixels. For `right`, the
        // old one spans 5 to 14 and the new one 15 to 24; clipped to 10 to 19, that leaves 10 to
        // 14 and 15 to 19.
        transition->advance(0.1);
        transition->draw(target, { 10, 10 });
        auto extent = [&](uint16_t colour) {
            return c.vertical ? column_extent_of(target, 15, colour) : extent_of(target, 15, colour);
        };
        Extent old_image = extent(outgoing_colour);
        Extent new_image = extent(incoming_colour);
        EXPECT_EQ(old_image.first, c.incoming_after ? 10 : 15);
        EXPECT_EQ(old_image.last, c.incoming_after ? 14 : 19);
        EXPECT_EQ(new_image.first, c.incoming_after ? 15 : 10);
        EXPECT_EQ(new_image.last, c.incoming_after ? 19 : 14);
    }
}

TEST(Transition, ScaleGrowsImageOneFromTheCentre)
{
    auto transition = Transition::create(u"scale");
    RenderSurface incoming, target;
    make_image(incoming, { 20, 20 }, incoming_colour);
    make_image(target, { 40, 40 }, background);
    transition->start(nullptr, 1, &incoming);
    transition->advance(0.1); // p = 0.5, factor 0.25: 5 x 5 at offset 7
    transition->draw(target, { 10, 10 });
    // 10 + 7 = 17, and five columns end at 21. The rows span the same range, so row 19 crosses the
    // image and row 16 is just above it.
    EXPECT_EQ(extent_of(target, 19, incoming_colour).first, 17);
    EXPECT_EQ(extent_of(target, 19, incoming_colour).last, 21);
    EXPECT_EQ(extent_of(target, 16, incoming_colour).first, -1);
}

TEST(Transition, StartedWithoutImagesDrawsNothing)
{
    RenderSurface target;
    make_image(target, { 20, 20 }, background);
    for (const char16_t* name : { u"scale", u"pop", u"right", u"flip" }) {
        auto transition = Transition::create(name);
        transition->start(nullptr, 1, nullptr);
        transition->advance(0.05);
        transition->draw(target, { 0, 0 });
    }
    EXPECT_EQ(extent_of(target, 10, background).first, 0);
    EXPECT_EQ(extent_of(target, 10, background).last, 19);
}

// Image 0 faces the viewer at p = 0 and image 1 at p = 1, each exactly in
// its place; edge-on nothing is drawn, and the faces switch there.
TEST(FlipTransition, FacesAtTheEndsAndEdgeOn)
{
    auto make = [](int direction, RenderSurface& target) {
        auto transition = std::make_unique<FlipTransition>();
        RenderSurface outgoing, incoming;
        make_image(outgoing, { 12, 16 }, outgoing_colour);
        make_image(incoming, { 12, 16 }, incoming_colour);
        // A marker column shows that image 1 is not drawn mirrored.
        for (int y = 0; y < 16; ++y)
            incoming.surface()->set_pixel(0, y, 0x0F0F);
        make_image(target, { 40, 40 }, background);
        // The local images can go out of scope after this, because the transition now owns their
        // surfaces.
        transition->start(&outgoing, direction, &incoming);
        return transition;
    };
    RenderSurface target;
    auto showing = make(1, target);
    EXPECT_EQ(showing->current_face(), 0);
    showing->draw(target, { 10, 10 });
    EXPECT_EQ(extent_of(target, 12, outgoing_colour).first, 10);
    EXPECT_EQ(extent_of(target, 12, outgoing_colour).last, 21);
    // The card covers rows 10 to 25, so rows 9 and 26 are the first ones outside it.
    EXPECT_EQ(extent_of(target, 9, outgoing_colour).first, -1);
    EXPECT_EQ(extent_of(target, 26, outgoing_colour).first, -1);

    auto hiding = make(-1, target);
    EXPECT_EQ(hiding->current_face(), 1);
    hiding->draw(target, { 10, 10 });
    // The marker is at the card's left edge; a mirrored face would put it at column 21. That is
    // also why the plain incoming colour starts at 11.
    EXPECT_EQ(target.surface()->pixel(10, 12), 0x0F0F);
    EXPECT_EQ(extent_of(target, 12, incoming_colour).first, 11);
    EXPECT_EQ(extent_of(target, 12, incoming_colour).last, 21);

    auto turning = make(1, target);
    turning->advance(0.2); // p = 0.5: edge-on
    turning->draw(target, { 10, 10 });
    EXPECT_EQ(extent_of(target, 12, background).first, 0);
    EXPECT_EQ(extent_of(target, 12, background).last, 39);
    turning->advance(0.05); // p = 0.625: the far side is image 1
    turning->draw(target, { 10, 10 });
    EXPECT_EQ(turning->current_face(), 1);
    Extent seen = extent_of(target, 18, incoming_colour);
    EXPECT_GT(seen.first, 10);
    EXPECT_LT(seen.last, 22);
    EXPECT_EQ(extent_of(target, 18, outgoing_colour).first, -1);
}

TEST(FlipTransition, WideCardTurningPastTheViewerStaysInsideTheClip)
{
    auto transition = Transition::create(u"flip");
    RenderSurface incoming, target;
    // At x = 20 the card fills the clip's width exactly, 20 to 219, so an edge that comes nearer
    // to the viewer and grows has to be cut.
    make_image(incoming, { 200, 20 }, incoming_colour);
    make_image(target, { 240, 60 }, background);
    transition->start(nullptr, -1, &incoming);
    // Progress runs 1, 0.875 and so on down to 0.125. Past the edge-on frame at 0.5 the visible
    // face is image 0, which was never given. The target is not repainted between frames, so a
    // stray pixel from an earlier one would still be found.
    for (int i = 0; i < 8; ++i) {
        target.set_clip({ 20, 10 }, { 220, 50 });
        transition->draw(target, { 20, 20 });
        transition->advance(0.05);
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(target.surface()->pixel(x, 5), background);
        // Left of the clip but level with the card, where row 5 above covers the space over it.
        ASSERT_EQ(target.surface()->pixel(10, 30), background);
    }
}

}
