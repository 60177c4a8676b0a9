/*
 * Moves a FrameClock along the virtual clock and checks that the seconds it returns stay between
 * 0.001 and 0.1, and that it remembers the tick of its last step.
 */
#include "host/clock.h"
#include "shell/frame_clock.h"

#include <gtest/gtest.h>

TEST(FrameClock, StepsAreClampedBetweenAMillisecondAndATenth)
{
    host::use_virtual_clock(true);
    FrameClock clock(host::tick_count());
    struct Step {
        uint32_t advance_ms;
        double seconds;
    };
    const Step steps[] = { { 40, 0.040 }, { 0, 0.001 }, { 5000, 0.1 }, { 100, 0.1 }, { 1, 0.001 }, { 99, 0.099 } };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.advance_ms);
        host::advance_clock(step.advance_ms);
        EXPECT_DOUBLE_EQ(clock.elapsed(), step.seconds);
        EXPECT_EQ(clock.last_frame_tick(), host::tick_count());
    }
    // The last elapsed() took the current tick, so one more millisecond is enough to differ.
    EXPECT_TRUE(clock.same_tick()) << "the pump draws nothing within the same millisecond";
    host::advance_clock(1);
    EXPECT_FALSE(clock.same_tick());
    host::use_virtual_clock(false);
}
