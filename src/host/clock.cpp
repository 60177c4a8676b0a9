/*
 * Serves wall time, a tick count and sleeping either from the system clocks or from one
 * process-wide virtual clock. The virtual state sits behind a mutex that its readers and writers
 * take, so a switch or an advance is seen whole. While it is on, advance_clock and sleep_ms move
 * the ticks, and the FILETIME is derived from those same ticks, so the two advance together. The
 * coarse clock bypasses this state and stays real.
 */
#include "host/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <unicode/ucal.h>

namespace host {

namespace {

// FILETIME of 1970-01-01: 369 years of 100 ns units.
constexpr int64_t s_unix_epoch_filetime = 116444736000000000LL;

struct VirtualClock {
    std::mutex mutex;
    bool on = false;
    uint64_t ticks = 0; // ms, not wrapped
    int64_t start_unix_ms = 0; // real time when it was switched on
    // Value of ticks at switch-on; the difference to ticks is the virtual time elapsed.
    uint64_t start_ticks = 0;
};

VirtualClock& virtual_state()
{
    static VirtualClock s_clock;
    return s_clock;
}

uint64_t real_ticks()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

int64_t real_unix_ms()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t real_filetime()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return s_unix_epoch_filetime + int64_t(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

}

uint32_t tick_count()
{
    VirtualClock& clock = virtual_state();
    std::lock_guard lock(clock.mutex);
    // The cast keeps the low 32 bits: 4294967301 ms comes out as 5.
    return uint32_t(clock.on ? clock.ticks : real_ticks());
}

void use_virtual_clock(bool on)
{
    VirtualClock& clock = virtual_state();
    std::lock_guard lock(clock.mutex);
    // A repeated switch-on must not restart the clock, or the time advanced so far would be lost.
    if (on == clock.on)
        return;
    clock.on = on;
    if (!on)
        return;
    clock.ticks = real_ticks();
    clock.start_ticks = clock.ticks;
    clock.start_unix_ms = real_unix_ms();
}

bool virtual_clock()
{
    VirtualClock& clock = virtual_state();
    std::lock_guard lock(clock.mutex);
    return clock.on;
}

void advance_clock(uint32_t ms)
{
    VirtualClock& clock = virtual_state();
    std::lock_guard lock(clock.mutex);
    if (clock.on)
        clock.ticks += ms;
}

void sleep_ms(uint32_t ms)
{
    {
        VirtualClock& clock = virtual_state();
        std::lock_guard lock(clock.mutex);
        if (clock.on) {
            clock.ticks += ms;
            return;
        }
    }
    // The lock is released by now, so other threads can use the clock during the real wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t coarse_real_ms()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

int64_t utc_filetime_now()
{
    VirtualClock& clock = virtual_state();
    std::lock_guard lock(clock.mutex);
    if (!clock.on)
        return real_filetime();
    // With start_ticks 1000 and ticks 1250, the result is 250 ms after start_unix_ms.
    int64_t unix_ms = clock.start_unix_ms + int64_t(clock.ticks - clock.start_ticks);
    return filetime_from_unix_ms(unix_ms);
}

int64_t filetime_from_unix_ms(int64_t unix_ms)
{
    return s_unix_epoch_filetime + unix_ms * 10000;
}

// One unit before 1970 gives -((1 + 9999) / 10000) = -1 ms; plain division would give 0.
int64_t unix_ms_from_filetime(int64_t filetime)
{
    int64_t since = filetime - s_unix_epoch_filetime;
    // Round toward minus infinity so times before 1970 stay ordered.
    return since >= 0 ? since / 10000 : -((-since + 9999) / 10000);
}

bool is_known_time_zone(std::string_view zone)
{
    if (zone.empty() || zone.size() > 100)
        return false;
    std::u16string id(zone.begin(), zone.end());
    // Widening byte by byte, as above, is right for ASCII alone.
    for (char c : zone) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    UChar canonical[128];
    UBool system = false;
    UErrorCode status = U_ZERO_ERROR;
    ucal_getCanonicalTimeZoneID(
        reinterpret_cast<const UChar*>(id.data()), int32_t(id.size()), canonical, 128, &system, &status);
    // ICU also normalizes custom ids such as "GMT+3"; the system flag keeps those out.
    return U_SUCCESS(status) && system;
}

}
