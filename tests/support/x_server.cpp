/*
 * Runs Xvfb as a child process and learns its display number through a pipe. start forks, waits
 * for the number and calls stop when none comes, so a failed start leaves no server behind. A
 * positive m_pid marks a child to be stopped, which makes repeated calls of stop harmless.
 */
#include "support/x_server.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The digits Xvfb writes once it listens; empty when it ends first or
// takes longer than ten seconds.
std::string read_display_number(int fd)
{
    std::string text;
    // The limit counts turns: 200 polls of 50 ms each.
    for (int waited = 0; waited < 10000; waited += 50) {
        pollfd poll_fd { fd, POLLIN, 0 };
        if (poll(&poll_fd, 1, 50) <= 0)
            continue;
        char buffer[16];
        ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count <= 0)
            return {};
        text.append(buffer, size_t(count));
        // The number may arrive in pieces, so only the newline ends it: "9" and then "9\n" give
        // "99".
        if (text.find('\n') != std::string::npos)
            return text.substr(0, text.find('\n'));
    }
    return {};
}

}

bool XServer::start(const std::string& screen)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return false;
    m_pid = fork();
    if (m_pid == 0) {
        close(pipe_fds[0]);
        // The pipe is made without close-on-exec, so Xvfb inherits this descriptor under the same
        // number.
        std::string fd = std::to_string(pipe_fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this end, a child that ended early would not show as end of file and
    // the full wait would run out.
    close(pipe_fds[1]);
    std::string number = read_display_number(pipe_fds[0]);
    close(pipe_fds[0]);
    if (m_pid < 0 || number.empty()) {
        stop();
        return false;
    }
    m_display = ":" + number;
    return true;
}

void XServer::stop()
{
    // kill with -1 or 0 would signal whole groups of processes instead of one child.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

bool XServer::installed(const std::string& program)
{
    std::string command = "command -v " + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
