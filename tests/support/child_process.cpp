/*
 * Forks children for the tests and turns the way each one ends into a ChildResult, for a function
 * of the test or for a separate program. A pid from start_child goes to one of the waiting
 * functions, which reap the child, so it can be waited for once. run_program does the whole round
 * itself: it prepares arguments and environment, forks, serves three pipes in one poll loop and
 * then reaps the child.
 */
#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// A normal exit with 3 gives exited true and status 3; a child ended by SIGKILL gives exited false
// and status 9.
ChildResult result_of(int status)
{
    ChildResult result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = WTERMSIG(status);
    }
    return result;
}

}

int start_child(const std::function<int()>& body)
{
    // Text still buffered here would be copied into the child and come out twice, once from each
    // process.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int status = body();
        // _exit does not flush stdio, so without this the output of body could be lost.
        std::fflush(nullptr);
        ::_exit(status);
    }
    return pid;
}

ChildResult wait_child(int pid)
{
    if (pid < 0)
        return {};
    int status = 0;
    rusage usage {};
    // wait4 also answers the resource usage of this one child; a signal that interrupts the wait
    // only repeats it.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return {};
    }
    ChildResult result = result_of(status);
    // Linux gives ru_maxrss in KiB already.
    result.peak_kib = usage.ru_maxrss;
    return result;
}

ChildResult wait_child_within(int pid, int seconds)
{
    if (pid < 0)
        return {};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // waitpid tells no resource usage, so peak_kib stays 0 for a child that ends in time.
        if (done == pid)
            return result_of(status);
        if (done < 0 && errno != EINTR)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    // A child that ended just before the kill is still unreaped, so its pid is not reused and its
    // own ending is answered.
    return wait_child(pid);
}

ChildResult run_in_child(const std::function<int()>& body)
{
    return wait_child(start_child(body));
}

ProgramResult run_program(
    const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& stdin_text)
{
    ProgramResult result;
    if (argv.empty())
        return result;
    int in[2], out[2], err[2];
    // Exec closes these descriptors in the child, while the dup2 copies on 0, 1 and 2 stay open.
    // Otherwise the child would hold the write end of its own stdin and never read end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return result;
    // Everything the child needs is made before fork: after it, only exec.
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (const std::string& extra : environment) {
            size_t equals = extra.find('=');
            // The comparison includes the '=': "HOME=/x" replaces "HOME=/root" but leaves
            // "HOMEDIR=/y" alone.
            replaced = replaced
                || (equals != std::string::npos && text.substr(0, equals + 1) == extra.substr(0, equals + 1));
        }
        if (!replaced)
            entries.emplace_back(text);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    // The pointers lead into the strings of entries, so entries must not change from here on.
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    std::fflush(nullptr);
    // A failed fork needs no branch of its own: both outputs read as ended at once, and
    // wait_child(-1) answers the default result.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvpe(args[0], args.data(), envp.data());
        // Reached only when exec fails; the text arrives in result.err, with exit status 127 as a
        // shell would give.
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // A child that stops reading its input must not kill the test with SIGPIPE.
    struct sigaction ignore {
    }, previous {};
    // Set after the fork, because an ignored signal stays ignored across exec and the child would
    // inherit that.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    // Feed stdin and drain both outputs together, so a chatty child cannot
    // block on a full pipe while we wait on the other one.
    size_t written = 0;
    if (stdin_text.empty()) {
        ::close(in[1]);
        in[1] = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open || in[1] >= 0) {
        // poll skips negative descriptors and clears their revents, so a closed stream keeps its
        // place and the indexes stay 0, 1 and 2.
        pollfd fds[3]
            = { { out_open ? out[0] : -1, POLLIN, 0 }, { err_open ? err[0] : -1, POLLIN, 0 }, { in[1], POLLOUT, 0 } };
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[4096];
        for (int n = 0; n < 2; ++n) {
            // A pipe whose writer has gone may report POLLHUP alone; the read then answers 0 and
            // marks the stream closed.
            if (!(fds[n].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t got = ::read(fds[n].fd, buffer, sizeof buffer);
            if (got > 0) {
                (n == 0 ? result.out : result.err).append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                (n == 0 ? out_open : err_open) = false;
            }
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t sent = (fds[2].revents & POLLOUT)
                ? ::write(in[1], stdin_text.data() + written, stdin_text.size() - written)
                : -1;
            if (sent > 0)
                written += size_t(sent);
            // Closing this end is how the child learns that its input is over.
            if (sent < 0 || written == stdin_text.size()) {
                ::close(in[1]);
                in[1] = -1;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    // Still open only when poll failed and the loop was left early.
    if (in[1] >= 0)
        ::close(in[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    result.end = wait_child(pid);
    return result;
}
