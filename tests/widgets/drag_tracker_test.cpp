/*
 * Tests the tracker that tells a tap from a drag and measures the speed of a fling. Press, move
 * and release events go in with explicit positions and millisecond times, so no real clock is
 * involved. The tracker's history feeds the velocity, while the newest step and the held time are
 * kept usable for cases the history cannot cover. A press starts everything over.
 */
#include "widgets/drag_tracker.h"

#include <gtest/gtest.h>

namespace {

PointerEvent press_at(int x, int y, uint32_t time)
{
    PointerEvent event;
    event.x = x;
    event.y = y;
    event.time = time;
    event.pressed = true;
    return event;
}

PointerEvent release_at(int x, int y, uint32_t time, bool cancelled = false)
{
    PointerEvent event = press_at(x, y, time);
    event.pressed = false;
    event.cancelled = cancelled;
    return event;
}

TEST(DragTracker, MovesWithinTenPixelsOfThePressAreATapNotADrag)
{
    DragTracker tracker;
    tracker.on_button(press_at(100, 100, 1000));
    // Nine pixels off on both axes is still a tap, so the point is not stored.
    tracker.on_move({ 109, 91, 1010 });
    EXPECT_FALSE(tracker.dragging());
    EXPECT_EQ(tracker.history().size(), 1u);
    EXPECT_EQ(tracker.newest_difference(), (Point { 0, 0 }));

    // Ten pixels in one axis is enough; the first step counts from the press.
    tracker.on_move({ 100, 110, 1020 });
    EXPECT_TRUE(tracker.dragging());
    EXPECT_EQ(tracker.held(), -1);
    // Measured from the press at 100,100; the ignored move to 109,91 plays no part.
    EXPECT_EQ(tracker.newest_difference(), (Point { 0, 10 }));
    // Once dragging, every move counts, however small.
    tracker.on_move({ 101, 112, 1030 });
    EXPECT_EQ(tracker.newest_difference(), (Point { 1, 2 }));
    EXPECT_EQ(tracker.history().size(), 3u);
}

TEST(DragTracker, VelocityIsTakenOverTheLastQuarterSecond)
{
    struct Case {
        const char* name;
        uint32_t span; // ms from the press to the release
        int distance; // pixels down
        double vy;
    };
    // Velocity is against the stylus movement, in pixels per second: 500 down in 100 ms gives
    // -5000. Below 50 ms it is zero.
    const Case cases[] = {
        { "flick of 500 in 100 ms", 100, 500, -5000 },
        { "slow drag", 200, 100, -500 },
        { "flick of 500 up in 100 ms", 100, -500, 5000 },
        { "just long enough to measure", 50, 100, -2000 },
        { "just too short to measure", 49, 100, 0 },
        { "too short to measure", 40, 300, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragTracker tracker;
        tracker.on_button(press_at(50, 0, 5000));
        tracker.on_move({ 50, c.distance / 2, 5000 + c.span / 2 });
        // The release counts as a sample: with a span of 50 the move alone would cover just 25 ms.
        tracker.on_button(release_at(50, c.distance, 5000 + c.span));
        EXPECT_FALSE(tracker.pressed());
        EXPECT_EQ(tracker.vy(), c.vy);
        EXPECT_EQ(tracker.vx(), 0);
    }
}

TEST(DragTracker, OldPointsLeaveTheHistoryButTheStepAfterAPauseIsKept)
{
    DragTracker tracker;
    tracker.on_button(press_at(0, 0, 0));
    for (int i = 1; i <= 30; ++i)
        tracker.on_move({ 0, 10 * i, uint32_t(10 * i) });
    EXPECT_EQ(tracker.history().size(), DragTracker::history_limit);
    // The points from 60 to 300 in steps of 10 remain, which makes 25.
    EXPECT_EQ(tracker.history().front().y, 60);

    // Half a second later only the new point is recent: no velocity, but
    // the content still follows the stylus by the whole step.
    tracker.on_move({ 0, 330, 800 });
    EXPECT_EQ(tracker.history().size(), 1u);
    EXPECT_EQ(tracker.vy(), 0);
    // 330 - 300, although the point at 300 has already left the history.
    EXPECT_EQ(tracker.newest_difference(), (Point { 0, 30 }));
}

TEST(DragTracker, HeldTimeGrowsOnlyWhileTheStylusIsDownAndStill)
{
    DragTracker tracker;
    tracker.tick(0.5);
    EXPECT_EQ(tracker.held(), 0);
    tracker.on_button(press_at(10, 10, 0));
    tracker.tick(0.25);
    tracker.tick(0.25);
    EXPECT_DOUBLE_EQ(tracker.held(), 0.5);
    // 30 pixels make it a drag; from then on held() is -1 and ticks do not change it.
    tracker.on_move({ 40, 10, 100 });
    tracker.tick(0.25);
    EXPECT_EQ(tracker.held(), -1);
    // A new press starts over.
    tracker.on_button(press_at(10, 10, 200));
    EXPECT_EQ(tracker.held(), 0);
    EXPECT_EQ(tracker.history().size(), 1u);
}

TEST(DragTracker, ACancelledReleaseEndsTheDragWithoutAFling)
{
    DragTracker tracker;
    tracker.on_button(press_at(100, 300, 0));
    tracker.on_move({ 100, 200, 60 });
    tracker.on_move({ 100, 100, 120 });
    // Makes sure there is a velocity for the cancelled release to clear.
    ASSERT_NE(tracker.vy(), 0);
    // A hidden form cancels at -1, -1: no place the stylus went to.
    tracker.on_button(release_at(-1, -1, 130, true));
    EXPECT_FALSE(tracker.pressed());
    EXPECT_EQ(tracker.vy(), 0);
    EXPECT_EQ(tracker.history().back(), (DragTracker::Sample { 100, 100, 120 }));
}

}
