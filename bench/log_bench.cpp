// One log line with logging off, against one stat() of the registry file and
// against the cheapest system call there is: the program logs every key
// press and update tick, so with the switch off a line must cost no system
// call in the common case (the switch is looked at again every 100 ms).
#include "bench_device.h"
#include "bench_support.h"
#include "core/log.h"
#include "core/registry_access.h"
#include "host/device.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void log_line_off(benchmark::State& state)
{
    int tick = 0;
    for (auto _ : state) {
        log() << "update_chats " << LogBool(1) << " " << LogBool(0) << " time:" << ++tick << " " << 0.25 << "\n";
    }
}
BENCHMARK(log_line_off);

void stat_registry(benchmark::State& state)
{
    std::string file = host::Device::the().registry_path().string();
    struct stat info;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::stat(file.c_str(), &info));
    }
}
BENCHMARK(stat_registry);

void one_system_call(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(::syscall(SYS_getppid));
}
BENCHMARK(one_system_call);

}

int main(int argc, char** argv)
{
    bench::BenchDevice device("log_bench");
    reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0);
    auto times = bench::run_all(argc, argv);
    bench::figure("log line, logging off / stat()", bench::ratio(times, "log_line_off", "stat_registry"), "x", 3);
    bench::figure("log line, logging off / one system call (getppid)",
        bench::ratio(times, "log_line_off", "one_system_call"), "x", 1);
    return 0;
}
