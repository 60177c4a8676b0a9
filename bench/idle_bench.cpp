// The whole program idle: started on a headless device, left alone for ten
// seconds in direct mode with an empty forms stack, and in the background
// state; its CPU time over that time as a share of one core. The figure is
// CPU seconds over wall seconds of the same run, so it means the same on a
// fast and a slow machine.
#include "bench_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";
const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";
constexpr int s_idle_seconds = 10;
constexpr int s_settle_seconds = 2;

int run_quietly(std::vector<std::string> args)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// User and system time of a running process so far, in seconds.
double cpu_seconds_so_far(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15)
            ticks += std::atol(field.c_str());
        if (index == 15)
            break;
    }
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// The share of one core the program used while idle, in percent; negative
// when it could not be measured.
double idle_share(const fs::path& device, const std::string& command_line)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (command_line.empty())
            execl(s_pellora.c_str(), s_pellora.c_str(), "--device", device.c_str(), "--headless",
                static_cast<char*>(nullptr));
        else
            execl(s_pellora.c_str(), s_pellora.c_str(), "--device", device.c_str(), "--headless", "--",
                command_line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(s_settle_seconds));
    double before = cpu_seconds_so_far(pid);
    auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(s_idle_seconds));
    double after = cpu_seconds_so_far(pid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // The whole life from getrusage, less what the start took, bounds the
    // idle time from above (it includes the orderly end).
    double total = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    double idle = std::max(after - before, total - before);
    return 100.0 * idle / wall;
}

}

int main()
{
    char pattern[] = "/tmp/pellora-idle-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path device = fs::path(pattern) / "device";
    if (run_quietly({ s_phone, "--device", device.string(), "init", "--headless" }) != 0
        || run_quietly({ s_phone, "--device", device.string(), "install" }) != 0) {
        std::fprintf(stderr, "idle_bench: cannot make the device\n");
        return 1;
    }
    double direct = idle_share(device, "");
    double background = idle_share(device, "message");
    bench::figure("idle CPU, direct mode, empty forms stack", direct, "% of a core", 1);
    bench::figure("idle CPU, background state", background, "% of a core", 1);
    std::error_code code;
    fs::remove_all(pattern, code);
    return direct < 0 || background < 0 ? 1 : 0;
}
