#pragma once
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Starts a program (argv[0] is its path) without waiting for it; with
// `quiet` its output goes nowhere. Answers its process id, or -1.
inline pid_t start_program(std::vector<std::string> args, bool quiet = false)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (quiet) {
            int nowhere = ::open("/dev/null", O_WRONLY);
            ::dup2(nowhere, 1);
            ::dup2(nowhere, 2);
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for a started program: true when it ended with status 0.
inline bool finished_well(pid_t pid)
{
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}
