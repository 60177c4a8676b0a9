/*
 * Measures the time between frames from the host's millisecond tick count, whose unsigned
 * difference stays right when the count wraps.
 */
#include "shell/frame_clock.h"

#include "host/clock.h"

#include <algorithm>

FrameClock::FrameClock(uint32_t start_tick)
    : m_last_frame_tick(start_tick)
{
}

double FrameClock::elapsed()
{
    uint32_t now = host::tick_count();
    double seconds = double(now - m_last_frame_tick) * 0.001;
    m_last_frame_tick = now;
    return std::clamp(seconds, 0.001, 0.1);
}

bool FrameClock::same_tick() const
{
    return host::tick_count() == m_last_frame_tick;
}
