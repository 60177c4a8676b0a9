#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Runs `body` in a forked child and answers how it ended. The child leaves
// with _exit(body()) (no destructors, no gtest reporting), so a body may call
// code that ends the process itself.
struct ChildResult {
    bool exited = false; // false: killed by a signal (or fork failed)
    int status = -1; // the exit status when exited, else the signal number
    long peak_kib = 0; // the child's peak resident memory
    bool ok() const { return exited && status == 0; }
};

ChildResult run_in_child(const std::function<int()>& body);

// Starts `body` in a child without waiting; wait_child answers its result.
int start_child(const std::function<int()>& body);
ChildResult wait_child(int pid);
// As wait_child, for at most `seconds`; a child still running then is
// killed (SIGKILL) and reaped, and answers as killed.
ChildResult wait_child_within(int pid, int seconds);

// Runs a program (argv[0] searched in PATH) with extra environment entries
// "NAME=value", collecting its stdout and stderr.
struct ProgramResult {
    ChildResult end;
    std::string out;
    std::string err;
};
ProgramResult run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
    const std::string& stdin_text = {});

// Waits until `done` answers true, looking every `poll_ms`, for at most
// `seconds` (a bound for a slow machine, not a pause); answers `done()`.
inline bool wait_for(const std::function<bool()>& done, int seconds = 15, int poll_ms = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return done();
}
