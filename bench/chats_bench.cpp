// The chat model on a phone with 500 chats, 20,000 messages and 1,000
// contacts. Every figure is a ratio to the plain work it cannot avoid: the
// idle update tick to the four row counts it must make, the cache load to
// reading the file and sorting its identifiers, the rebuild without cache to
// reading the same messages straight from SQLite, the contacts load to
// reading the contacts straight from SQLite.
#include "bench_chats.h"
#include "bench_device.h"
#include "bench_support.h"
#include "chats/chat_cache.h"
#include "chats/chat_model.h"
#include "core/registry_access.h"
#include "host/contacts_database.h"
#include "host/device.h"
#include "host/files.h"
#include "host/store_admin.h"
#include "host/text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::fill_contacts;
using bench::fill_store;
using bench::s_chats;
using bench::s_messages_per_chat;

std::unique_ptr<bench::BenchDevice> s_device;
std::vector<int64_t> s_message_rows;
std::vector<EntryId> s_cache_ids;

bool make_device()
{
    s_device = std::make_unique<bench::BenchDevice>("chats_bench", bench::BenchDevice::Store::Empty);
    if (!bench::fill_chat_phone("chats_bench"))
        return false;
    {
        ChatModel model;
        for (const auto& chat : model.chats()) {
            for (const Message& message : chat->messages)
                s_cache_ids.push_back(message.id);
        }
    }
    sqlite3* db = nullptr;
    sqlite3_open(host::Device::the().store_path().c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT m.id FROM messages m JOIN folders f ON m.folder = f.id JOIN folders p ON f.parent = p.id "
        "WHERE p.name = 'Pellora' ORDER BY m.folder, m.entered",
        -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        s_message_rows.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return s_message_rows.size() == size_t(s_chats * s_messages_per_chat);
}

void idle_update(benchmark::State& state)
{
    ChatModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.update_chats(true, false, nullptr));
}
BENCHMARK(idle_update);

void four_row_counts(benchmark::State& state)
{
    ChatModel model;
    for (auto _ : state) {
        for (FolderKind kind : { FolderKind::Incoming, FolderKind::Sent, FolderKind::Drafts, FolderKind::Outbox })
            benchmark::DoNotOptimize(get_length(*model.standard_folder(kind)));
    }
}
BENCHMARK(four_row_counts);

void load_cache(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<Chat>> chats;
        std::array<std::vector<EntryId>, folder_kind_count> pools;
        benchmark::DoNotOptimize(load_cache_file(chats, pools));
    }
}
BENCHMARK(load_cache);

void read_cache_and_sort(benchmark::State& state)
{
    for (auto _ : state) {
        host::File file;
        file.open(cache_path(), host::FileAccess::Read, host::FileCreation::OpenExisting);
        std::vector<uint8_t> bytes(size_t(file.size().value_or(0)));
        file.read(bytes.data(), int64_t(bytes.size()));
        std::vector<EntryId> ids = s_cache_ids;
        std::sort(ids.begin(), ids.end());
        benchmark::DoNotOptimize(ids.data());
    }
}
BENCHMARK(read_cache_and_sort);

void rebuild_without_cache(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        host::delete_file(cache_path());
        state.ResumeTiming();
        ChatModel model;
        benchmark::DoNotOptimize(model.chat_count());
    }
}
BENCHMARK(rebuild_without_cache)->Unit(benchmark::kMillisecond);

void read_messages_sqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(host::Device::the().store_path().c_str(), &db);
    sqlite3_stmt* message = nullptr;
    sqlite3_stmt* recipients = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT flags, subject, modified, sender_name, sender_address, message_class FROM messages WHERE id = ?", -1,
        &message, nullptr);
    sqlite3_prepare_v2(db, "SELECT display_name, email_address FROM recipients WHERE message = ? ORDER BY row", -1,
        &recipients, nullptr);
    for (auto _ : state) {
        size_t units = 0;
        for (int64_t row : s_message_rows) {
            sqlite3_bind_int64(message, 1, row);
            if (sqlite3_step(message) == SQLITE_ROW) {
                for (int column = 1; column < 6; ++column) {
                    if (column == 2)
                        continue;
                    units += std::u16string(static_cast<const char16_t*>(sqlite3_column_text16(message, column))
                            ? static_cast<const char16_t*>(sqlite3_column_text16(message, column))
                            : u"")
                                 .size();
                }
                if (sqlite3_column_int(message, 0) & host::MSGFLAG_FROMME) {
                    sqlite3_bind_int64(recipients, 1, row);
                    while (sqlite3_step(recipients) == SQLITE_ROW)
                        units += sqlite3_column_bytes16(recipients, 1);
                    sqlite3_reset(recipients);
                }
            }
            sqlite3_reset(message);
        }
        benchmark::DoNotOptimize(units);
    }
    sqlite3_finalize(message);
    sqlite3_finalize(recipients);
    sqlite3_close(db);
}
BENCHMARK(read_messages_sqlite)->Unit(benchmark::kMillisecond);

void load_contacts(benchmark::State& state)
{
    ChatModel model;
    for (auto _ : state) {
        model.numbers().clear();
        model.contacts().load_contacts();
        benchmark::DoNotOptimize(model.numbers().size());
    }
}
BENCHMARK(load_contacts)->Unit(benchmark::kMillisecond);

void read_contacts_sqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(host::Device::the().store_path().c_str(), &db);
    sqlite3_stmt* names = nullptr;
    sqlite3_stmt* phones = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT oid, first_name, last_name, other_name FROM contacts ORDER BY oid", -1, &names, nullptr);
    sqlite3_prepare_v2(db, "SELECT oid, tag, value FROM contact_phones ORDER BY oid", -1, &phones, nullptr);
    for (auto _ : state) {
        std::vector<std::u16string> texts;
        while (sqlite3_step(names) == SQLITE_ROW) {
            for (int column = 1; column < 4; ++column) {
                const void* text = sqlite3_column_text16(names, column);
                texts.emplace_back(text ? static_cast<const char16_t*>(text) : u"");
            }
        }
        while (sqlite3_step(phones) == SQLITE_ROW)
            texts.emplace_back(static_cast<const char16_t*>(sqlite3_column_text16(phones, 2)));
        sqlite3_reset(names);
        sqlite3_reset(phones);
        benchmark::DoNotOptimize(texts.data());
    }
    sqlite3_finalize(names);
    sqlite3_finalize(phones);
    sqlite3_close(db);
}
BENCHMARK(read_contacts_sqlite)->Unit(benchmark::kMillisecond);

// Resident memory of a process that started the model, in megabytes; asked
// of a child so that the benchmarks' own allocations do not count.
double memory_after_start()
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return NAN;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        double megabytes = NAN;
        {
            ChatModel model;
            model.start(nullptr);
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("VmRSS:", 0) == 0)
                    megabytes = std::stod(line.substr(6)) / 1024.0;
            }
        }
        [[maybe_unused]] ssize_t written = ::write(pipe_ends[1], &megabytes, sizeof megabytes);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    double megabytes = NAN;
    if (::read(pipe_ends[0], &megabytes, sizeof megabytes) != sizeof megabytes)
        megabytes = NAN;
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return megabytes;
}

}

int main(int argc, char** argv)
{
    if (!make_device())
        return 1;
    double megabytes = memory_after_start();
    auto times = bench::run_all(argc, argv);
    bench::figure("idle update tick / four row counts", bench::ratio(times, "idle_update", "four_row_counts"), "x", 2);
    bench::figure(
        "load_cache / read file + sort ids", bench::ratio(times, "load_cache", "read_cache_and_sort"), "x", 3);
    bench::figure("rebuild without cache / read messages from SQLite",
        bench::ratio(times, "rebuild_without_cache", "read_messages_sqlite"), "x", 3);
    bench::figure("load_contacts + rematch / read contacts from SQLite",
        bench::ratio(times, "load_contacts", "read_contacts_sqlite"), "x", 3);
    bench::figure("resident memory after start", megabytes, "MB", 40);
    s_device.reset();
    return 0;
}
