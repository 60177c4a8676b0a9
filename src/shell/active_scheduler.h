#pragma once
#include "host/window_messages.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TimerActive;

// A request that counts as active while it waits. When it completes, the
// scheduler queues it and the message loop calls its run().
class CActive {
public:
    CActive();
    // Destroying an object that is still active is a fault of the program.
    virtual ~CActive();
    // The request has completed.
    virtual void run() = 0;
    // Makes a pending request complete at once.
    virtual void cancel() = 0;

    bool is_active() const { return m_active; }
    int id() const { return m_id; }

    CActive(const CActive&) = delete;
    CActive& operator=(const CActive&) = delete;

private:
    friend class CActiveScheduler;
    bool m_active = false;
    int m_id = 0;
};

// Runs completed active objects on the user-interface thread. A completion
// (notify, from any thread) posts a wake-up message to a hidden window, so
// run() is always called from the message loop, never from inside notify or
// a timer's after(). One window timer of that hidden window serves every
// armed Timer: it is always set to the nearest due time.
//
// Every misuse (a second activation, notifying an idle object, an idle
// object in the ready list, destroying an active object or the scheduler
// while objects are active) ends the process through report_fatal.
class CActiveScheduler {
public:
    // The hidden window's class is "CActive" followed by the main window's
    // class name.
    explicit CActiveScheduler(std::u16string_view main_class_name);
    ~CActiveScheduler();

    // The process's scheduler while it lives.
    static CActiveScheduler* current();

    void set_active(CActive& object);
    void notify(CActive& object);
    void process_actives();
    // If the object is active: cancels it and waits until it completed,
    // without running it.
    void cancel(CActive& object);
    void reschedule_timers();
    // Arms a timer object: set_active, into the timer list, reschedule.
    void add_timer(TimerActive& timer);

    host::WindowHandle hidden_window() const;
    int active_count() const;

    CActiveScheduler(const CActiveScheduler&) = delete;
    CActiveScheduler& operator=(const CActiveScheduler&) = delete;

    // The hidden window's wake-up message.
    static constexpr uint32_t s_wake_message = host::WM_USER + 5;

private:
    struct State {
        std::mutex lock;
        std::atomic<int> active_counter { 0 };
        std::vector<CActive*> ready;
        std::vector<TimerActive*> timers;
        host::WindowHandle hidden_window = 0;
    };

    static intptr_t hidden_window_procedure(
        host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

    std::unique_ptr<State> m_state;
    std::u16string m_class_name;
};
