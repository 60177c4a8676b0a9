/*
 * Runs completed requests from the message loop and serves a list of timers with one window timer.
 * An object is marked active by set_active, put in the ready list by notify and taken out by
 * process_actives, which a posted wake-up message starts through the hidden window's procedure.
 * Due timers take the same path through notify. The lock guards the ready list; the timer list is
 * used without it.
 */
#include "shell/active_scheduler.h"

#include "core/log.h"
#include "host/clock.h"
#include "host/message_queue.h"
#include "host/text.h"
#include "host/window.h"
#include "shell/timer.h"

#include <algorithm>
#include <string>

namespace {

constexpr uintptr_t s_timer_id = 1;
// Start value for the search for the nearest due time; if no waiting timer lowers it, the window
// timer stays off.
constexpr int32_t s_no_timer = 10000000;

CActiveScheduler* s_scheduler = nullptr;
std::atomic<int> s_next_id { 1 };

std::u16string number_text(int number)
{
    return host::to_utf16(std::to_string(number));
}

}

CActive::CActive()
    : m_id(s_next_id.fetch_add(1))
{
}

CActive::~CActive()
{
    if (m_active)
        report_fatal(u"CActive::~CActive()", u"Active object " + number_text(m_id) + u" is already active");
}

CActiveScheduler::CActiveScheduler(std::u16string_view main_class_name)
    : m_state(std::make_unique<State>())
    , m_class_name(u"CActive" + std::u16string(main_class_name))
{
    s_scheduler = this;
    host::register_class(host::WindowClass {
        m_class_name, hidden_window_procedure, host::CS_DBLCLKS | host::CS_VREDRAW | host::CS_HREDRAW, 0 });
    m_state->hidden_window = host::create_window(m_class_name, m_class_name, host::WS_POPUP, host::CW_USEDEFAULT,
        host::CW_USEDEFAULT, host::CW_USEDEFAULT, host::CW_USEDEFAULT);
}

CActiveScheduler::~CActiveScheduler()
{
    int count = m_state->active_counter.load();
    if (count != 0)
        report_fatal(
            u"", u"Some active objects still live while scheduler is terminating active_counter=" + number_text(count));
    host::destroy_window(m_state->hidden_window);
    host::unregister_class(m_class_name);
    if (s_scheduler == this)
        s_scheduler = nullptr;
}

CActiveScheduler* CActiveScheduler::current()
{
    return s_scheduler;
}

host::WindowHandle CActiveScheduler::hidden_window() const
{
    return m_state->hidden_window;
}

int CActiveScheduler::active_count() const
{
    return m_state->active_counter.load();
}

intptr_t CActiveScheduler::hidden_window_procedure(
    host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // While create_window runs, the stored handle is still 0, so the messages of creation go to
    // the default handling alone.
    if (s_scheduler && window == s_scheduler->hidden_window()) {
        if (message == s_wake_message)
            s_scheduler->process_actives();
        else if (message == host::WM_TIMER)
            s_scheduler->reschedule_timers();
    }
    return host::default_window_procedure(window, message, wparam, lparam);
}

void CActiveScheduler::set_active(CActive& object)
{
    if (object.m_active)
        report_fatal(u"CActiveScheduler::set_active()", u"Object " + number_text(object.m_id) + u" is already active");
    object.m_active = true;
    m_state->active_counter.fetch_add(1);
}

void CActiveScheduler::notify(CActive& object)
{
    if (!object.m_active)
        report_fatal(u"CActiveScheduler::notify()", u"Active object " + number_text(object.m_id) + u" is not active");
    std::lock_guard lock(m_state->lock);
    m_state->ready.push_back(&object);
    // One message is posted per completion. The first to arrive empties the list, and later ones
    // that find it empty do nothing.
    host::post_message(m_state->hidden_window, s_wake_message, 0, 0);
}

void CActiveScheduler::process_actives()
{
    for (;;) {
        CActive* object = nullptr;
        {
            // The lock covers only the removal. Held across run(), it would deadlock a notify made
            // from there, as a std::mutex cannot be locked twice by one thread.
            std::lock_guard lock(m_state->lock);
            if (m_state->ready.empty())
                return;
            object = m_state->ready.front();
            m_state->ready.erase(m_state->ready.begin());
        }
        if (!object->m_active)
            report_fatal(u"CActiveScheduler::process_actives()",
                u"Active object " + number_text(object->m_id) + u" is not marked active");
        // Cleared before run(), so that run() may activate the same object again without ending in
        // report_fatal.
        object->m_active = false;
        m_state->active_counter.fetch_sub(1);
        object->run();
    }
}

void CActiveScheduler::cancel(CActive& object)
{
    if (!object.m_active)
        return;
    object.cancel();
    int taken = 0;
    for (;;) {
        {
            // The list is searched before waiting, because the completion may already be queued.
            // Otherwise each wake-up taken below is a reason to look again.
            std::lock_guard lock(m_state->lock);
            auto it = std::find(m_state->ready.begin(), m_state->ready.end(), &object);
            if (it != m_state->ready.end()) {
                m_state->ready.erase(it);
                object.m_active = false;
                m_state->active_counter.fetch_sub(1);
                break;
            }
        }
        host::Message message;
        if (!host::get_message(message, m_state->hidden_window, s_wake_message, s_wake_message))
            break;
        ++taken;
    }
    // The wake-ups taken here may have been meant for other queued objects.
    if (taken > 0)
        host::post_message(m_state->hidden_window, s_wake_message, 0, 0);
}

void CActiveScheduler::add_timer(TimerActive& timer)
{
    set_active(timer);
    m_state->timers.push_back(&timer);
    reschedule_timers();
}

void CActiveScheduler::reschedule_timers()
{
    // Killed first: with no timer left to wait for, nothing below would replace it and it would go
    // on firing.
    host::kill_timer(m_state->hidden_window, s_timer_id);
    uint32_t now = host::tick_count();
    int32_t next = s_no_timer;
    std::vector<TimerActive*> due;
    std::erase_if(m_state->timers, [&](TimerActive* timer) {
        // The difference is taken modulo 2^32 and read as signed, so it holds when the tick count
        // wraps: due 5 with now 4294967286 gives 15. Zero or less means due.
        int32_t diff = int32_t(timer->due() - now);
        if (diff <= 0) {
            due.push_back(timer);
            return true;
        }
        next = std::min(next, diff);
        return false;
    });
    for (TimerActive* timer : due)
        notify(*timer);
    if (next != s_no_timer)
        host::set_timer(m_state->hidden_window, s_timer_id, uint32_t(next));
}
