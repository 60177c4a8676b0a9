// One log line with logging off, against one stat() of the registry file:
// the program logs every key press and update tick, so with the switch off a
// line must cost about the registry read it cannot avoid.
#include "bench_support.h"
#include "core/log.h"
#include "core/registry_access.h"
#include "host/device.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path s_device_dir;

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

bool make_device()
{
    s_device_dir = std::filesystem::temp_directory_path() / ("pellora-log-bench-" + std::to_string(getpid()));
    std::string error;
    host::DeviceConfig config;
    config.display = "headless";
    if (!host::Device::create(s_device_dir, config, error) || !host::Device::open(s_device_dir, error)) {
        std::fprintf(stderr, "log_bench: no device: %s\n", error.c_str());
        return false;
    }
    return reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0);
}

}

int main(int argc, char** argv)
{
    if (!make_device())
        return 1;
    auto times = bench::run_all(argc, argv);
    bench::figure("log line, logging off / stat()", bench::ratio(times, "log_line_off", "stat_registry"), "x", 3);
    host::Device::close();
    std::error_code ignored;
    std::filesystem::remove_all(s_device_dir, ignored);
    return 0;
}
