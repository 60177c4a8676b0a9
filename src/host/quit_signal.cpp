/*
 * Turns termination signals into a quit message by way of a pipe and a reader thread. The pipe and
 * the thread exist before the handlers are installed, and the destructor undoes this in reverse.
 */
#include "host/quit_signal.h"

#include "host/message_queue.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace host {

QuitOnSignal::QuitOnSignal()
{
    // Without a pipe no thread starts and the signals keep their earlier actions; the destructor
    // then has nothing to undo.
    if (::pipe2(s_pipe, O_CLOEXEC) != 0)
        return;
    m_thread = std::thread([] { wait_for_signal(); });
    struct sigaction action { };
    action.sa_handler = &QuitOnSignal::on_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!m_thread.joinable())
        return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Set before the byte is written, so the thread it wakes returns instead of posting a quit.
    s_stopping = true;
    char stop = 0;
    [[maybe_unused]] ssize_t written = ::write(s_pipe[1], &stop, 1);
    m_thread.join();
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
}

// write() is among the few calls allowed inside a signal handler.
void QuitOnSignal::on_signal(int)
{
    char signalled = 1;
    [[maybe_unused]] ssize_t written = ::write(s_pipe[1], &signalled, 1);
}

void QuitOnSignal::wait_for_signal()
{
    for (;;) {
        char byte = 0;
        ssize_t got = ::read(s_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || s_stopping)
            return;
        post_quit_message(0);
    }
}

void ignore_broken_pipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

}
