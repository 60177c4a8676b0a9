#include "shell/timer.h"

#include "host/clock.h"

#include <algorithm>

void TimerActive::run()
{
    if (TimerListener* listener = m_timer.listener())
        listener->timer_fired(m_timer);
}

void TimerActive::cancel()
{
    m_due = host::tick_count();
    if (CActiveScheduler* scheduler = CActiveScheduler::current())
        scheduler->reschedule_timers();
}

Timer::Timer(TimerListener* listener)
    : m_active(std::make_unique<TimerActive>(*this))
    , m_listener(listener)
{
}

Timer::~Timer()
{
    if (CActiveScheduler* scheduler = CActiveScheduler::current(); scheduler && m_active->is_active())
        scheduler->cancel(*m_active);
}

void Timer::after(double seconds)
{
    CActiveScheduler* scheduler = CActiveScheduler::current();
    if (!scheduler)
        return;
    if (m_active->is_active())
        scheduler->cancel(*m_active);
    // Out of the tick count's range the conversion below is undefined: a
    // negative delay means now, a huge one the longest the clock can wait.
    double milliseconds = std::clamp(seconds * 1000.0 + 0.5, 0.0, 4294967295.0);
    if (!(milliseconds >= 0))
        milliseconds = 0;
    m_active->set_due(host::tick_count() + uint32_t(milliseconds));
    scheduler->add_timer(*m_active);
}

bool Timer::is_armed() const
{
    return m_active->is_active();
}
