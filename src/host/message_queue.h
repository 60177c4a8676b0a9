#pragma once
#include "host/window_messages.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The message queue of the process's user-interface thread. Messages are
// taken in the phone's order: messages sent from other threads are handled
// at once, then posted messages, then input, then WM_PAINT, then WM_TIMER.
// A pending WM_QUIT is answered when nothing else matches.
//
// Waiting blocks until a message is posted (from any thread), an input
// source has input, a window socket has a frame, or the nearest window timer
// is due. Timers run on the host clock: on the virtual clock a wait for a
// timer advances the clock to its due time (unless an input source takes
// over the idle wait, see InputSource).
namespace host {

// What a display kit feeds into the queue: it posts its key, character and
// stylus messages with post_input() when the queue asks.
class InputSource {
public:
    virtual ~InputSource() = default;
    // A descriptor that becomes readable when input waits, or -1.
    virtual int wait_descriptor() const = 0;
    // Called on the user-interface thread before the queue looks for
    // messages: post whatever input is pending.
    virtual void deliver_input() = 0;
    // The queue is idle on the virtual clock and would wait `timeout_ms` for
    // its nearest timer (-1: no timer). A source that drives the clock itself
    // (a scenario) advances it or posts input and answers true; false lets
    // the queue advance the clock to the timer itself.
    virtual bool idle_on_virtual_clock(int timeout_ms) { return false; }
};

class MessageQueue {
public:
    static MessageQueue& the();

    // The thread that made the first window (or first asked); procedures run on it.
    bool on_ui_thread() const;
    void claim_ui_thread();

    // Any thread. A window of another process gets it through its socket.
    bool post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    void post_quit(int exit_code);
    // Input from a display kit. Key messages with window 0 go to the active
    // window, stylus messages to the capture window when there is one.
    void post_input(const Message& message);
    intptr_t send(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

    // PeekMessage / GetMessage with a window filter (0: every window) and a
    // message range (0, 0: every message). get() answers false for WM_QUIT;
    // a filtered get() or peek() reports a pending WM_QUIT but leaves it for
    // an unfiltered one, so a wait for one kind of message cannot swallow the
    // end of the program.
    bool peek(Message& out, WindowHandle filter, uint32_t first, uint32_t last, bool remove);
    bool get(Message& out, WindowHandle filter, uint32_t first, uint32_t last);
    // Blocks until something may be there to take (or `timeout_ms` passed,
    // -1 for no limit).
    void wait(int timeout_ms = -1);

    // Window timers.
    void set_timer(WindowHandle window, uintptr_t id, uint32_t period_ms);
    bool kill_timer(WindowHandle window, uintptr_t id);
    void remove_window(WindowHandle window);
    // Milliseconds to the nearest timer (0 when due), nullopt without timers.
    std::optional<uint32_t> next_timer_in() const;

    void set_input_source(InputSource* source);
    InputSource* input_source() const { return m_source; }

    // Drops everything queued (for tests that reuse the process's queue).
    void reset();

    ~MessageQueue();

private:
    MessageQueue();
    void start_for_this_process();

    struct Timer {
        WindowHandle window = 0;
        uintptr_t id = 0;
        uint32_t period = 0;
        uint32_t due = 0;
    };
    struct SentCall {
        Message message;
        intptr_t result = 0;
        bool done = false;
    };

    bool take(Message& out, WindowHandle filter, uint32_t first, uint32_t last, bool remove, bool& quit);
    void run_sent_calls();
    void wake();
    void drain_wake();
    bool take_timer(Message& out, WindowHandle filter, uint32_t first, uint32_t last, bool remove);
    bool has_work_locked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_sent_done;
    std::deque<Message> m_posted;
    std::deque<Message> m_input;
    std::deque<SentCall*> m_sent;
    std::vector<Timer> m_timers;
    std::optional<int> m_quit;
    std::thread::id m_ui_thread;
    bool m_ui_thread_set = false;
    int m_wake_fd = -1;
    int m_pid = 0;
    InputSource* m_source = nullptr;
};

// The platform's calls, for the program's code.
bool post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void post_quit_message(int exit_code);
constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;
bool peek_message(Message& out, WindowHandle filter, uint32_t first, uint32_t last, uint32_t remove);
bool get_message(Message& out, WindowHandle filter, uint32_t first, uint32_t last);
// WaitMessage: blocks until there is something to take.
void wait_message();
// Turns the key messages of the keys that type a control character (Enter,
// Backspace, Tab, Escape) into WM_CHAR as well; the display kits post every
// other character as WM_CHAR themselves.
bool translate_message(const Message& message);
intptr_t dispatch_message(const Message& message);
bool set_timer(WindowHandle window, uintptr_t id, uint32_t period_ms);
bool kill_timer(WindowHandle window, uintptr_t id);

}
