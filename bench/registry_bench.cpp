// The registry file comes from disk and may be large or hostile: reading one
// value from a fresh registry (read, parse, index, look up) must cost about
// what parsing the file costs, however many keys it holds, and the index must
// take memory in proportion to the file, even for one key nested thousands
// of levels deep.
#include "bench_device.h"
#include "bench_support.h"
#include "host/registry.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int s_many_keys = 80000;
constexpr int s_fewer_keys = 10000;
constexpr int s_nesting = 20000;

std::string keys_file(int count)
{
    std::string text = "REGEDIT4\n\n";
    char line[128];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\Software\\Bench\\Key%06d]\n\"Value\"=dword:%08x\n\n", i,
            unsigned(i));
        text += line;
    }
    return text;
}

// One key nested s_nesting levels deep, about 40 KB of text.
std::string deep_file()
{
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER";
    for (int i = 0; i < s_nesting; ++i)
        text += "\\a";
    return text + "]\n\"Value\"=dword:00000001\n";
}

std::string s_many;
std::string s_fewer;
std::filesystem::path s_many_path;
std::filesystem::path s_fewer_path;

std::filesystem::path write_file(const std::string& name, const std::string& text)
{
    std::filesystem::path path = host::Device::the().root() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A fresh registry on the file answers one value: what `phone registry get` does.
void get_value(benchmark::State& state, const std::filesystem::path& file, int key)
{
    char subkey[64];
    std::snprintf(subkey, sizeof subkey, "Software\\Bench\\Key%06d", key);
    std::u16string name(subkey, subkey + std::char_traits<char>::length(subkey));
    for (auto _ : state) {
        host::Registry registry(file);
        std::optional<host::RegValue> value = registry.query(host::RegRoot::CurrentUser, name, u"Value");
        if (!value || value->dword != uint32_t(key))
            state.SkipWithError("the value was not found");
        benchmark::DoNotOptimize(value);
    }
}

void get_of_many(benchmark::State& state)
{
    get_value(state, s_many_path, s_many_keys - 1);
}
BENCHMARK(get_of_many)->Unit(benchmark::kMillisecond);

void get_of_fewer(benchmark::State& state)
{
    get_value(state, s_fewer_path, s_fewer_keys - 1);
}
BENCHMARK(get_of_fewer)->Unit(benchmark::kMillisecond);

void parse_many(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(host::RegistryDocument::parse(s_many));
}
BENCHMARK(parse_many)->Unit(benchmark::kMillisecond);

// The memory reading one value of the deep key takes, over the file's size:
// the growth of the peak resident size of a child that does only that.
double deep_key_memory()
{
    std::string text = deep_file();
    std::filesystem::path file = write_file("deep.reg", text);
    std::u16string subkey;
    for (int i = 0; i < s_nesting; ++i)
        subkey += i ? u"\\a" : u"a";
    int report[2];
    if (::pipe(report) != 0)
        return NAN;
    pid_t child = ::fork();
    if (child == 0) {
        rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        host::Registry registry(file);
        bool found = registry.query(host::RegRoot::CurrentUser, subkey, u"Value")
            && registry.key_exists(host::RegRoot::CurrentUser, subkey.substr(0, subkey.size() / 2));
        rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        double grown = found ? double(after.ru_maxrss - before.ru_maxrss) * 1024 : NAN;
        (void)!::write(report[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(report[1]);
    double grown = NAN;
    if (child < 0 || ::read(report[0], &grown, sizeof grown) != sizeof grown)
        grown = NAN;
    ::close(report[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return grown / double(text.size());
}

}

int main(int argc, char** argv)
{
    bench::BenchDevice device("registry_bench");
    s_many = keys_file(s_many_keys);
    s_fewer = keys_file(s_fewer_keys);
    s_many_path = write_file("many.reg", s_many);
    s_fewer_path = write_file("fewer.reg", s_fewer);
    double memory = deep_key_memory();
    auto times = bench::run_all(argc, argv);
    bench::figure("registry get of 80,000 keys / parsing the file once",
        bench::ratio(times, "get_of_many", "parse_many"), "x", 2);
    // Linear is 1, give or take the caches a larger file outgrows; a search
    // per key, as there once was, makes it 8.
    bench::figure("registry get per key, 80,000 keys / 10,000 keys",
        bench::ratio(times, "get_of_many", "get_of_fewer") * s_fewer_keys / s_many_keys, "x", 4);
    bench::figure("memory to read a key 20,000 levels deep / its file", memory, "x", 64);
    return 0;
}
