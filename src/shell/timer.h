#pragma once
#include "shell/active_scheduler.h"

#include <cstdint>
#include <memory>

class Timer;

class TimerListener {
public:
    virtual ~TimerListener() = default;
    virtual void timer_fired(Timer& timer) = 0;
};

// The active object inside a Timer: completes when its due time (a tick
// count in ms) has come.
class TimerActive final : public CActive {
public:
    explicit TimerActive(Timer& timer)
        : m_timer(timer)
    {
    }

    void run() override;
    // Makes the timer due now; the scheduler then takes it off the ready list
    // without running it.
    void cancel() override;

    uint32_t due() const { return m_due; }
    void set_due(uint32_t due) { m_due = due; }

private:
    Timer& m_timer;
    uint32_t m_due = 0;
};

// A one-shot timer armed with a delay in seconds; calls its listener from the
// message loop of the process's scheduler.
class Timer {
public:
    explicit Timer(TimerListener* listener);
    // Cancels a pending arming: the listener is not called.
    ~Timer();

    // Arms the timer; re-arming cancels the pending arming first.
    void after(double seconds);
    bool is_armed() const;
    // The due tick count of the last arming.
    uint32_t due() const { return m_active->due(); }

    TimerListener* listener() const { return m_listener; }

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    std::unique_ptr<TimerActive> m_active;
    TimerListener* m_listener = nullptr;
};
