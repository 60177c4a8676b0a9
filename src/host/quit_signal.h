#pragma once
#include <atomic>
#include <thread>

namespace host {

// SIGINT and SIGTERM end the program in order while one of these lives: the
// handler only writes to a pipe, and a thread that reads it posts the quit
// message, which the main loop handles like any other.
class QuitOnSignal {
public:
    QuitOnSignal();
    ~QuitOnSignal();
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
    static void on_signal(int);
    static void wait_for_signal();

    static inline int s_pipe[2] = { -1, -1 };
    static inline std::atomic<bool> s_stopping { false };
    std::thread m_thread;
};

// A peer that closes its end of a socket or pipe makes the write fail with
// EPIPE instead of ending the process.
void ignore_broken_pipes();

}
