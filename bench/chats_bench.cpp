// The chat model on a phone with 500 chats, 20,000 messages (in the
// program's own folders, with a chat cache) and 1,000 contacts. Every figure
// is a ratio to plain work measured beside it: the idle update tick to the
// four row counts it must make; the cache load to reading the file's bytes
// and decoding nothing (reported); the rebuild without a cache to reading the
// same properties with prepared statements in one read transaction; the
// contacts load to reading the contacts straight from SQLite.
#include "bench_chats.h"
#include "bench_device.h"
#include "bench_phone.h"
#include "bench_support.h"
#include "chats/chat_cache.h"
#include "chats/chat_model.h"
#include "host/device.h"
#include "host/files.h"

#include <cstdio>
#include <sqlite3.h>
#include <string>

namespace {

std::unique_ptr<bench::BenchDevice> s_device;
// The rows of the messages in the own folders, in the order the rebuild
// lists them.
std::vector<int64_t> s_message_rows;

bool make_device()
{
    s_device = std::make_unique<bench::BenchDevice>("chats_bench", bench::BenchDevice::Store::Empty);
    if (!bench::fill_chat_phone("chats_bench"))
        return false;
    sqlite3* db = bench::open_plain_store();
    for (std::u16string_view folder : { u"Pellora/Incoming", u"Pellora/Sent" }) {
        std::vector<int64_t> rows = bench::plain_listing(db, bench::folder_row(folder));
        s_message_rows.insert(s_message_rows.end(), rows.begin(), rows.end());
    }
    sqlite3_close(db);
    return s_message_rows.size() == size_t(bench::s_chat_phone.chats * bench::s_chat_phone.per_chat);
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

// Only the file's bytes, decoded into nothing.
void read_cache_bytes(benchmark::State& state)
{
    for (auto _ : state) {
        host::File file;
        file.open(cache_path(), host::FileAccess::Read, host::FileCreation::OpenExisting);
        std::vector<uint8_t> bytes(size_t(file.size().value_or(0)));
        file.read(bytes.data(), int64_t(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(read_cache_bytes);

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

// What the rebuild cannot do without: every message's properties, read with
// prepared statements in one read transaction.
void read_messages_sqlite(benchmark::State& state)
{
    sqlite3* db = bench::open_plain_store();
    {
        bench::PlainReader reader(db);
        for (auto _ : state) {
            std::vector<bench::PlainMessage> messages(s_message_rows.size());
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (size_t i = 0; i < s_message_rows.size(); ++i)
                reader.read(s_message_rows[i], messages[i]);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(messages.data());
        }
    }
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

}

int main(int argc, char** argv)
{
    if (!make_device())
        return 1;
    auto times = bench::run_all(argc, argv);
    bench::figure("idle update tick / four row counts", bench::ratio(times, "idle_update", "four_row_counts"), "x", 2);
    bench::figure("load_cache, 20,000 SMS / reading the file's bytes",
        bench::ratio(times, "load_cache", "read_cache_bytes"), "x");
    bench::figure("rebuild without cache, 20,000 SMS / SQLite reads in one transaction",
        bench::ratio(times, "rebuild_without_cache", "read_messages_sqlite"), "x", 3);
    bench::figure("load_contacts + rematch / read contacts from SQLite",
        bench::ratio(times, "load_contacts", "read_contacts_sqlite"), "x", 3);
    s_device.reset();
    return 0;
}
