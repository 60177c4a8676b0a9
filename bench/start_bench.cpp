// The first start of the program on a phone of 20,000 SMS in 500 chats and
// 1,000 contacts: no chat cache yet, every message still in the store's
// inbox and sent items (20 of them unread). The start reads every message,
// files it into its chat, saves the cache and moves the messages into the
// program's own folders in batches of 50. Figures:
// - that start / the same listing, reads and moves done with plain SQLite,
//   in batches of 50 with prepared statements and one transaction a batch
//   (bound 2);
// - the peak resident memory of that start, in a freshly started process
//   (bound 30 MB), and of the next start, which finds the cache (reported).
#include "bench_device.h"
#include "bench_phone.h"
#include "bench_support.h"
#include "chats/chat_cache.h"
#include "chats/chat_model.h"
#include "host/device.h"
#include "host/files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr bench::Conversations s_phone { 500, 40, 20 };
constexpr size_t s_batch = 50;
constexpr const char* s_child_option = "--start-in-this-process";

std::unique_ptr<bench::BenchDevice> s_device;

struct Folders {
    int64_t inbox = 0;
    int64_t sent = 0;
    int64_t own_incoming = 0;
    int64_t own_sent = 0;
};
Folders s_folders;

fs::path template_path()
{
    return s_device->root() / "store.db.first-day";
}

bool make_phone()
{
    s_device = std::make_unique<bench::BenchDevice>("start_bench", bench::BenchDevice::Store::Empty);
    std::string error;
    if (!bench::prepare_store(error) || !bench::file_conversations(s_phone, u"Inbox", u"Sent Items", error)
        || !bench::fill_contacts(1000, s_phone.chats, error)) {
        std::fprintf(stderr, "start_bench: %s\n", error.c_str());
        return false;
    }
    s_folders = { bench::folder_row(u"Inbox"), bench::folder_row(u"Sent Items"), bench::folder_row(u"Pellora/Incoming"),
        bench::folder_row(u"Pellora/Sent") };
    host::delete_file(cache_path());
    // Every connection is closed now, so the file holds the whole store.
    std::error_code code;
    fs::copy_file(host::Device::the().store_path(), template_path(), fs::copy_options::overwrite_existing, code);
    return !code && !fs::exists(fs::path(host::Device::the().store_path().string() + "-wal"));
}

// The phone as it was before its first start.
void back_to_the_first_day()
{
    host::delete_file(cache_path());
    std::string store = host::Device::the().store_path().string();
    std::error_code ignored;
    fs::remove(store + "-wal", ignored);
    fs::remove(store + "-shm", ignored);
    fs::copy_file(template_path(), store, fs::copy_options::overwrite_existing, ignored);
}

void first_start(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        back_to_the_first_day();
        state.ResumeTiming();
        ChatModel model;
        model.start(nullptr);
        if (model.chat_count() != s_phone.chats)
            state.SkipWithError("not every chat was built");
    }
}
BENCHMARK(first_start)->Unit(benchmark::kMillisecond);

void read_in_batches(sqlite3* db, const std::vector<int64_t>& rows, std::vector<bench::PlainMessage>& messages)
{
    bench::PlainReader reader(db);
    for (size_t first = 0; first < rows.size(); first += s_batch) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = first; i < std::min(rows.size(), first + s_batch); ++i)
            reader.read(rows[i], messages.emplace_back());
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
}

void plain_sqlite_first_start(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        back_to_the_first_day();
        state.ResumeTiming();
        sqlite3* db = bench::open_plain_store();
        std::vector<int64_t> received = bench::plain_listing(db, s_folders.inbox);
        std::vector<int64_t> written = bench::plain_listing(db, s_folders.sent);
        std::vector<bench::PlainMessage> messages;
        messages.reserve(received.size() + written.size());
        read_in_batches(db, received, messages);
        read_in_batches(db, written, messages);
        bench::plain_moves_in_batches(db, received, s_folders.own_incoming, s_batch);
        bench::plain_moves_in_batches(db, written, s_folders.own_sent, s_batch);
        sqlite3_close(db);
        if (messages.size() != size_t(s_phone.chats * s_phone.per_chat))
            state.SkipWithError("not every message was read");
    }
}
BENCHMARK(plain_sqlite_first_start)->Unit(benchmark::kMillisecond);

// In the process started by peak_memory_of_a_start: the start, then the
// peak resident memory of the whole process in megabytes on stdout.
int start_in_this_process(const char* device)
{
    std::string error;
    if (!host::Device::open(device, error)) {
        std::fprintf(stderr, "start_bench: %s\n", error.c_str());
        return 1;
    }
    ChatModel model;
    model.start(nullptr);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("%f\n", std::stod(line.substr(6)) / 1024.0);
            return model.chat_count() == s_phone.chats ? 0 : 1;
        }
    }
    return 1;
}

// Starts this program afresh for one start on the device; NaN when that
// fails.
double peak_memory_of_a_start()
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return NAN;
    std::string device = s_device->root().string();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_ends[1], 1);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        ::execl("/proc/self/exe", "start_bench", s_child_option, device.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[64];
    ssize_t count;
    while ((count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return NAN;
    return std::stod(text);
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], s_child_option) == 0)
        return start_in_this_process(argv[2]);
    if (!make_phone())
        return 1;
    back_to_the_first_day();
    double first = peak_memory_of_a_start();
    double again = peak_memory_of_a_start();
    auto times = bench::run_all(argc, argv);
    bench::figure("first start, no cache, 20,000 SMS / plain SQLite reads + moves in 50s",
        bench::ratio(times, "first_start", "plain_sqlite_first_start"), "x", 2);
    bench::figure("peak memory, first start, no cache, 20,000 SMS, fresh process", first, "MB", 30);
    bench::figure("peak memory, next start, with the cache, fresh process", again, "MB");
    s_device.reset();
    return std::isnan(first) || std::isnan(again) ? 1 : 0;
}
