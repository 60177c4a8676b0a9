/*
 * Opens links, documents and device programs by starting a separate host process. shell_execute
 * sorts the target into one of these kinds, and each accepted one ends in spawn_detached. That
 * function prepares everything that allocates memory, forks twice so the caller has no lasting
 * child to reap, and learns through a pipe whether the exec worked.
 */
#include "host/shell.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/files.h"
#include "host/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host {

namespace fs = std::filesystem;

namespace {

// PATH lookup done before fork: the child may only call exec and _exit.
std::string find_program(const std::string& program)
{
    // A name with a slash is taken as a path and not checked here; a bad one shows up as a failed
    // exec.
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry means the current directory: "/usr/bin::/bin" tries ./program
        // second.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        dirs = dirs.substr(colon + 1);
    }
}

std::vector<std::string> child_environment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        // An inherited entry is left out, so the child sees at most the one added below. The 15 is
        // the length of the prefix with its equals sign.
        if (std::strncmp(*entry, "PELLORA_DEVICE=", 15) != 0)
            entries.emplace_back(*entry);
    }
    if (Device* device = Device::current())
        entries.push_back("PELLORA_DEVICE=" + device->root().string());
    return entries;
}

bool ends_with_exe(std::u16string_view name)
{
    // The length test comes first because size() - 4 would wrap around on a shorter name.
    return name.size() >= 4 && equal_ignoring_case(name.substr(name.size() - 4), u".exe");
}

bool is_link(std::u16string_view file)
{
    // Device paths start with a separator; anything else, even a bare "notes.txt", goes to the
    // opener as text.
    return !file.empty() && file[0] != u'\\' && file[0] != u'/';
}

bool open_with_opener(const std::string& target)
{
    const char* opener = std::getenv("PELLORA_OPEN");
    return spawn_detached(opener && *opener ? opener : "xdg-open", { target });
}

}

bool spawn_detached(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string executable = find_program(program);
    if (executable.empty())
        return false;
    std::vector<std::string> environment = child_environment();
    std::vector<char*> argv;
    // The vectors hold pointers into program, arguments and environment, so those strings must
    // stay unchanged until the exec. argv[0] is the name as asked for, not the path found.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The started program outlives whoever started it: holding their
    // terminal or output pipe would keep `out=$(phone sms receive ...)`
    // waiting until it ended. It gets /dev/null (its diagnostics go to its
    // log) and a session of its own.
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return false;
    // The grandchild reports a failed exec through the pipe; a successful
    // exec closes it (O_CLOEXEC) and the read below sees its end.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(null_fd);
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        ::close(null_fd);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The middle process exits at once and is reaped below, leaving the grandchild to be
        // adopted. As it is not the leader of the new session, the grandchild does not gain a
        // controlling terminal by opening one.
        pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 127 : 0);
        for (int stream = 0; stream < 3; ++stream) {
            if (::dup2(null_fd, stream) < 0)
                ::_exit(127);
        }
        // Blocked and ignored signals survive an exec, so both are reset for the new program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(executable.c_str(), argv.data(), envp.data());
        int code = errno;
        (void)!::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(null_fd);
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    int code = 0;
    ssize_t n;
    do {
        // This waits until the last write end closes, which is why the parent closes its own
        // first. A successful exec gives 0 bytes, a failed one gives the errno value.
        n = ::read(report[0], &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // An empty pipe alone proves nothing, since a failed second fork also leaves it empty; the
    // middle process's exit status tells the two apart.
    bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && n == 0;
}

bool shell_execute(std::u16string_view file, std::u16string_view parameters)
{
    if (should_fail("shell.execute") || file.empty())
        return false;
    if (is_link(file))
        return open_with_opener(to_utf8(file));

    std::optional<fs::path> path = native_path(file, false);
    struct stat info { };
    if (!path || ::stat(path->c_str(), &info) != 0)
        return false;
    // A directory whose name ends in .exe is opened like a document. The parameters are not passed
    // on here.
    if (!ends_with_exe(file) || S_ISDIR(info.st_mode))
        return open_with_opener(path->string());
    // A device program: run it as itself, never through a shell.
    if (!S_ISREG(info.st_mode) || ::access(path->c_str(), X_OK) != 0)
        return false;
    std::vector<std::string> arguments;
    if (!parameters.empty())
        arguments.push_back(to_utf8(parameters));
    return spawn_detached(path->string(), arguments);
}

}
