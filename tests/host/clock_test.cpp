/*
 * Checks the host's tick count and file time against a real sleep, and against a virtual clock
 * that stands still until it is told to move. VirtualClockScope switches that clock on for one
 * test and off when the test leaves, also by a failed check, so the next test gets real time back.
 * The conversion and time zone tests read no clock.
 */
#include "host/clock.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace host;

namespace {

struct VirtualClockScope {
    VirtualClockScope() { use_virtual_clock(true); }
    ~VirtualClockScope() { use_virtual_clock(false); }
};

}

TEST(Clock, RealTickCountMovesForward)
{
    uint32_t before = tick_count();
    sleep_ms(20);
    uint32_t elapsed = tick_count() - before; // unsigned: right across a wrap too
    EXPECT_GE(elapsed, 20u);
}

TEST(Clock, VirtualClockMovesOnlyWhenAdvanced)
{
    VirtualClockScope scope;
    EXPECT_TRUE(virtual_clock());
    uint32_t start = tick_count();
    int64_t start_time = utc_filetime_now();
    EXPECT_EQ(tick_count(), start);

    advance_clock(1500);
    // A sleep moves the virtual clock by its length: 1500 + 250 gives 1750.
    sleep_ms(250);
    EXPECT_EQ(tick_count() - start, 1750u);
    // File time counts units of 100 ns, 10000 to the millisecond.
    EXPECT_EQ(utc_filetime_now() - start_time, 1750 * 10000);

    // It starts at the real time of switching on.
    int64_t real_now_ms = int64_t(std::time(nullptr)) * 1000;
    EXPECT_LT(std::llabs(unix_ms_from_filetime(start_time) - real_now_ms), 5000);
}

TEST(Clock, FiletimeConversions)
{
    EXPECT_EQ(filetime_from_unix_ms(0), 116444736000000000LL);
    EXPECT_EQ(unix_ms_from_filetime(116444736000000000LL + 12345 * 10000), 12345);
    EXPECT_EQ(unix_ms_from_filetime(filetime_from_unix_ms(-1)), -1);
    // One unit before 1970 rounds down to -1 ms; plain integer division would give 0.
    EXPECT_EQ(unix_ms_from_filetime(116444736000000000LL - 1), -1);
}

TEST(Clock, KnownTimeZones)
{
    EXPECT_TRUE(is_known_time_zone("Europe/Moscow"));
    EXPECT_TRUE(is_known_time_zone("UTC"));
    EXPECT_FALSE(is_known_time_zone("Mars/Olympus"));
    EXPECT_FALSE(is_known_time_zone(""));
}
