/*
 * Collects what the user-interface thread has to handle and hands it out one message at a time.
 * Other threads add entries under m_mutex and then write to an eventfd, which wakes the thread if
 * it is blocked in poll(). get() alternates take(), which looks for a match, with wait(), which
 * sleeps until a new look may pay off. Calls sent from other threads run inside take(), so their
 * senders stay blocked until the user-interface thread next looks at its queue. Window procedures
 * run with the mutex released, because they may post or send in turn.
 */
#include "host/message_queue.h"

#include "host/clock.h"
#include "host/window.h"
#include "host/window_socket.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace host {

namespace {

bool in_range(uint32_t message, uint32_t first, uint32_t last)
{
    // Since 0, 0 stands for the full range, a caller cannot filter for message 0 alone.
    if (first == 0 && last == 0)
        return true;
    return message >= first && message <= last;
}

bool matches(const Message& message, WindowHandle filter, uint32_t first, uint32_t last)
{
    // A message posted with window 0 matches only when there is no window filter.
    return (filter == 0 || message.window == filter) && in_range(message.message, first, last);
}

bool is_key_message(uint32_t message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_HOTKEY;
}

bool is_stylus_message(uint32_t message)
{
    return message >= WM_MOUSEMOVE && message <= WM_LBUTTONUP;
}

// Signed distance on the wrapping tick count.
int32_t ticks_until(uint32_t due, uint32_t now)
{
    // The unsigned subtraction wraps and the cast restores the sign: due 5 with now 0xFFFFFFFB
    // gives 10, not a huge negative number. This holds while the two ticks lie less than 2^31 ms
    // apart.
    return int32_t(due - now);
}

char16_t control_character(uintptr_t virtual_key)
{
    switch (virtual_key) {
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_RETURN:
        return 13;
    case VK_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

}

MessageQueue& MessageQueue::the()
{
    static MessageQueue s_queue;
    // After a fork the child's copy of the static still carries the parent's pid, so the child's
    // first call here finds the mismatch and starts afresh.
    if (s_queue.m_pid != getpid())
        s_queue.start_for_this_process();
    return s_queue;
}

MessageQueue::MessageQueue()
{
    start_for_this_process();
}

MessageQueue::~MessageQueue()
{
    if (m_wake_fd >= 0)
        ::close(m_wake_fd);
}

// A forked child must not share the parent's wake-up descriptor (its posts
// would wake the parent) nor its queued messages.
void MessageQueue::start_for_this_process()
{
    // In a forked child this closes just the child's copy of the descriptor; the parent's stays
    // open.
    if (m_wake_fd >= 0)
        ::close(m_wake_fd);
    // Non-blocking, because drain_wake() also reads when nobody has written to it.
    m_wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_posted.clear();
    m_input.clear();
    // The senders behind these pointers are threads of the parent, which do not exist in the
    // child.
    m_sent.clear();
    m_timers.clear();
    m_quit.reset();
    m_ui_thread_set = false;
    m_source = nullptr;
    m_pid = getpid();
}

bool MessageQueue::on_ui_thread() const
{
    std::lock_guard lock(m_mutex);
    // Until a thread has claimed the role, any caller counts as the user-interface thread, so
    // send() then calls the procedure directly.
    return !m_ui_thread_set || m_ui_thread == std::this_thread::get_id();
}

void MessageQueue::claim_ui_thread()
{
    std::lock_guard lock(m_mutex);
    // The first claim wins; later ones, from whatever thread, change nothing.
    if (m_ui_thread_set)
        return;
    m_ui_thread = std::this_thread::get_id();
    m_ui_thread_set = true;
}

void MessageQueue::wake()
{
    uint64_t one = 1;
    // The result can be ignored: a counter too full to take the write is already readable, so the
    // waiter wakes anyway.
    [[maybe_unused]] ssize_t written = ::write(m_wake_fd, &one, sizeof(one));
}

void MessageQueue::drain_wake()
{
    uint64_t count = 0;
    // One read sets the counter back to 0 however many wake-ups were written. Nothing is lost by
    // merging them, since the queues themselves hold the work.
    [[maybe_unused]] ssize_t got = ::read(m_wake_fd, &count, sizeof(count));
}

bool MessageQueue::post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (is_remote_window(window))
        return remote::post(remote_window_class(window), message, wparam, lparam);
    // Window 0 is accepted and queued as a message without a window, which dispatch_message()
    // later ignores.
    if (window != 0 && !is_window(window))
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(Message { window, message, wparam, lparam, tick_count() });
    }
    // Woken after the lock is released, so the reader does not run straight into a held mutex.
    wake();
    return true;
}

void MessageQueue::post_quit(int exit_code)
{
    {
        std::lock_guard lock(m_mutex);
        // A second call before the first code is taken replaces that code.
        m_quit = exit_code;
    }
    wake();
}

void MessageQueue::post_input(const Message& input)
{
    Message message = input;
    if (message.window == 0 && is_key_message(message.message))
        message.window = foreground_window();
    // The capture window replaces even a window the source named; wparam and lparam stay as they
    // came.
    if (is_stylus_message(message.message)) {
        if (WindowHandle captured = capture_window())
            message.window = captured;
    }
    if (!is_window(message.window))
        return;
    // A time of 0 means the source gave none, so the message gets the present tick.
    if (message.time == 0)
        message.time = tick_count();
    {
        std::lock_guard lock(m_mutex);
        m_input.push_back(message);
    }
    wake();
}

intptr_t MessageQueue::send(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (is_remote_window(window)) {
        std::u16string remote_class = remote_window_class(window);
        // A pointer in lparam means nothing in another process, so WM_COPYDATA has its bytes
        // carried over while other messages pass both parameters as plain numbers. A failed remote
        // call answers 0, just like a procedure that returned 0.
        if (message != WM_COPYDATA)
            return intptr_t(remote::send(remote_class, message, wparam, lparam).value_or(0));
        const CopyData* data = reinterpret_cast<const CopyData*>(lparam);
        if (!data)
            return 0;
        // With a null data pointer the stated size is ignored and an empty block is sent.
        std::string_view bytes(static_cast<const char*>(data->data), data->data ? data->size : 0);
        return intptr_t(remote::copy_data(remote_class, data->tag, bytes).value_or(0));
    }
    if (!is_window(window))
        return 0;
    // The user-interface thread must call directly: if it queued the call, it would wait for
    // itself forever.
    if (on_ui_thread())
        return call_window_procedure(window, message, wparam, lparam);

    // The record lives on this thread's stack and the queue holds only its address, so this
    // function must not return before done is set.
    SentCall call { Message { window, message, wparam, lparam, tick_count() } };
    std::unique_lock lock(m_mutex);
    m_sent.push_back(&call);
    wake();
    // The wait gives up the mutex while it sleeps. The test of done is needed because notify_all()
    // wakes the senders of other calls too.
    m_sent_done.wait(lock, [&] { return call.done; });
    return call.result;
}

void MessageQueue::run_sent_calls()
{
    for (;;) {
        SentCall* call = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_sent.empty())
                return;
            call = m_sent.front();
            // Removed before the procedure runs, so a procedure that pumps messages itself goes on
            // to the next call instead of starting this one again.
            m_sent.pop_front();
        }
        const Message& message = call->message;
        intptr_t result = call_window_procedure(message.window, message.message, message.wparam, message.lparam);
        // The result is stored under the mutex, before done. Once the lock is dropped the sender
        // may return and its record is gone, so nothing may touch call after that.
        std::lock_guard lock(m_mutex);
        call->result = result;
        call->done = true;
        m_sent_done.notify_all();
    }
}

bool MessageQueue::take(Message& out, WindowHandle filter, uint32_t first, uint32_t last, bool remove, bool& quit)
{
    quit = false;
    // These three steps run without the mutex, because they can lead back into post(),
    // post_input() or a window procedure and std::mutex is not recursive.
    WindowSockets::the().service();
    run_sent_calls();
    if (m_source)
        m_source->deliver_input();

    {
        std::lock_guard lock(m_mutex);
        // The oldest match is taken; messages skipped by the filter keep their place.
        for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
            if (!matches(*it, filter, first, last))
                continue;
            out = *it;
            if (remove)
                m_posted.erase(it);
            return true;
        }
        // Quit is answered once no posted message matches, ahead of input, painting and timers,
        // and whatever the filter is.
        if (m_quit) {
            out = Message { 0, WM_QUIT, uintptr_t(*m_quit), 0, tick_count() };
            quit = true;
            bool unfiltered = filter == 0 && first == 0 && last == 0;
            if (remove && unfiltered)
                m_quit.reset();
            return true;
        }
        for (auto it = m_input.begin(); it != m_input.end(); ++it) {
            if (!matches(*it, filter, first, last))
                continue;
            out = *it;
            if (remove)
                m_input.erase(it);
            return true;
        }
    }
    // Paint messages are not stored, so remove has no effect here: the same window is reported
    // again until window_to_paint() stops naming it.
    if (in_range(WM_PAINT, first, last)) {
        if (WindowHandle window = window_to_paint(filter)) {
            out = Message { window, WM_PAINT, 0, 0, tick_count() };
            return true;
        }
    }
    return take_timer(out, filter, first, last, remove);
}

bool MessageQueue::take_timer(Message& out, WindowHandle filter, uint32_t first, uint32_t last, bool remove)
{
    if (!in_range(WM_TIMER, first, last))
        return false;
    std::lock_guard lock(m_mutex);
    uint32_t now = tick_count();
    Timer* earliest = nullptr;
    for (Timer& timer : m_timers) {
        if (filter != 0 && timer.window != filter)
            continue;
        if (ticks_until(timer.due, now) > 0)
            continue;
        // Among the due timers the most overdue one wins; on a tie the one earlier in the list
        // stays.
        if (!earliest || ticks_until(timer.due, earliest->due) < 0)
            earliest = &timer;
    }
    if (!earliest)
        return false;
    out = Message { earliest->window, WM_TIMER, earliest->id, 0, now };
    // Counted from now, not from the old due time, so missed periods merge into one message: a 100
    // ms timer due at 1000 but taken at 1350 is next due at 1450. Without remove it stays due.
    if (remove)
        earliest->due = now + earliest->period;
    return true;
}

// The caller must hold m_mutex.
bool MessageQueue::has_work_locked() const
{
    if (!m_posted.empty() || !m_input.empty() || !m_sent.empty() || m_quit)
        return true;
    uint32_t now = tick_count();
    for (const Timer& timer : m_timers) {
        if (ticks_until(timer.due, now) <= 0)
            return true;
    }
    return false;
}

bool MessageQueue::peek(Message& out, WindowHandle filter, uint32_t first, uint32_t last, bool remove)
{
    bool quit = false;
    // The quit flag is dropped: for WM_QUIT peek() answers true, and the caller recognises it by
    // the message number.
    return take(out, filter, first, last, remove, quit);
}

bool MessageQueue::get(Message& out, WindowHandle filter, uint32_t first, uint32_t last)
{
    for (;;) {
        bool quit = false;
        if (take(out, filter, first, last, true, quit))
            return !quit;
        wait();
    }
}

void MessageQueue::wait(int timeout_ms)
{
    {
        // A message posted between this check and poll() is not missed, because the eventfd stays
        // readable until it is drained.
        std::lock_guard lock(m_mutex);
        if (has_work_locked())
            return;
    }
    if (window_to_paint(0))
        return;

    std::vector<int> descriptors { m_wake_fd };
    if (m_source && m_source->wait_descriptor() >= 0)
        descriptors.push_back(m_source->wait_descriptor());
    WindowSockets::the().add_descriptors(descriptors);
    std::vector<pollfd> entries;
    for (int fd : descriptors)
        entries.push_back(pollfd { fd, POLLIN, 0 });

    // The shorter limit wins: -1 with a timer in 250 ms gives 250, and 100 with the same timer
    // gives 100. The timer value is capped because poll() takes an int.
    int limit = timeout_ms;
    if (std::optional<uint32_t> timer = next_timer_in()) {
        int timer_ms = int(std::min<uint32_t>(*timer, uint32_t(std::numeric_limits<int>::max())));
        limit = limit < 0 ? timer_ms : std::min(limit, timer_ms);
    }

    if (virtual_clock()) {
        // Time moves only when someone moves it: look without waiting, then
        // let the scenario (or the wait itself) advance the clock.
        if (::poll(entries.data(), nfds_t(entries.size()), 0) > 0) {
            drain_wake();
            return;
        }
        if (m_source && m_source->idle_on_virtual_clock(limit))
            return;
        // With no limit and no timer there is nothing to advance to, so control falls through to
        // the blocking poll below.
        if (limit >= 0) {
            advance_clock(uint32_t(limit));
            return;
        }
    }

    // A time-out or an interrupted poll simply returns; get() then looks again and waits again if
    // needed.
    int ready = ::poll(entries.data(), nfds_t(entries.size()), limit);
    if (ready > 0)
        drain_wake();
}

void MessageQueue::set_timer(WindowHandle window, uintptr_t id, uint32_t period_ms)
{
    // A zero period would make the timer due on every look at the queue.
    uint32_t period = std::max<uint32_t>(period_ms, 1);
    {
        std::lock_guard lock(m_mutex);
        uint32_t due = tick_count() + period;
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
            [&](const Timer& timer) { return timer.window == window && timer.id == id; });
        // Setting the same window and id again restarts the existing timer with the new period.
        if (it != m_timers.end()) {
            it->period = period;
            it->due = due;
        } else {
            m_timers.push_back(Timer { window, id, period, due });
        }
    }
    // A wait already in progress worked out its limit from the old timers, so it has to be woken
    // to work it out again.
    wake();
}

bool MessageQueue::kill_timer(WindowHandle window, uintptr_t id)
{
    std::lock_guard lock(m_mutex);
    return std::erase_if(m_timers, [&](const Timer& timer) { return timer.window == window && timer.id == id; }) > 0;
}

void MessageQueue::remove_window(WindowHandle window)
{
    // Sent calls are left in place, because their senders are released only by run_sent_calls().
    // The same holds for reset().
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [&](const Timer& timer) { return timer.window == window; });
    std::erase_if(m_posted, [&](const Message& message) { return message.window == window; });
    std::erase_if(m_input, [&](const Message& message) { return message.window == window; });
}

std::optional<uint32_t> MessageQueue::next_timer_in() const
{
    std::lock_guard lock(m_mutex);
    if (m_timers.empty())
        return std::nullopt;
    uint32_t now = tick_count();
    int32_t nearest = std::numeric_limits<int32_t>::max();
    for (const Timer& timer : m_timers)
        nearest = std::min(nearest, ticks_until(timer.due, now));
    // An overdue timer has a negative distance, so -30 and 200 together give 0.
    return uint32_t(std::max(nearest, 0));
}

void MessageQueue::set_input_source(InputSource* source)
{
    m_source = source;
    // Ends a wait that began without the new source's descriptor.
    wake();
}

void MessageQueue::reset()
{
    std::lock_guard lock(m_mutex);
    m_posted.clear();
    m_input.clear();
    m_timers.clear();
    m_quit.reset();
}

bool post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return MessageQueue::the().post(window, message, wparam, lparam);
}

intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return MessageQueue::the().send(window, message, wparam, lparam);
}

void post_quit_message(int exit_code)
{
    MessageQueue::the().post_quit(exit_code);
}

bool peek_message(Message& out, WindowHandle filter, uint32_t first, uint32_t last, uint32_t remove)
{
    return MessageQueue::the().peek(out, filter, first, last, (remove & PM_REMOVE) != 0);
}

bool get_message(Message& out, WindowHandle filter, uint32_t first, uint32_t last)
{
    return MessageQueue::the().get(out, filter, first, last);
}

void wait_message()
{
    MessageQueue::the().wait();
}

bool translate_message(const Message& message)
{
    if (message.message != WM_KEYDOWN)
        return false;
    char16_t character = control_character(message.wparam);
    if (!character)
        return false;
    // Posted, not queued as input: the character comes before the key's release.
    return MessageQueue::the().post(message.window, WM_CHAR, character, message.lparam);
}

intptr_t dispatch_message(const Message& message)
{
    if (message.window == 0)
        return 0;
    return call_window_procedure(message.window, message.message, message.wparam, message.lparam);
}

bool set_timer(WindowHandle window, uintptr_t id, uint32_t period_ms)
{
    if (!is_window(window))
        return false;
    MessageQueue::the().set_timer(window, id, period_ms);
    return true;
}

bool kill_timer(WindowHandle window, uintptr_t id)
{
    return MessageQueue::the().kill_timer(window, id);
}

}
