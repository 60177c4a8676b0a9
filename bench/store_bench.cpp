// The store's two hot paths against plain SQLite doing the same reads and
// writes on the same file: listing a folder of 2500 messages through
// get_length and get_id (bound 3), and moving 1000 messages in batches of 50
// (bound 4).
#include "bench_device.h"
#include "bench_support.h"
#include "host/device.h"
#include "host/store_admin.h"
#include "host/store_props.h"
#include "store/message_operations.h"
#include "store/sms_store.h"

#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

namespace {

constexpr int s_listed = 2500;
constexpr int s_moved = 1000;
constexpr int s_batch = 50;

struct Fixture {
    bench::BenchDevice device { "store_bench", bench::BenchDevice::Store::Empty };
    std::unique_ptr<SmsStore> store;
    StandardFolders standard {};
    OwnFolders own;
    int64_t inbox_row = 0;
    int64_t drafts_row = 0;
    int64_t own_row = 0;
    std::vector<EntryId> moved;
    sqlite3* plain = nullptr;

    Fixture()
    {
        std::string error;
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open(device.root() / "store.db", error);
        int64_t sms = admin->add_store(u"SMS", error);
        inbox_row = *admin->standard(sms, host::StandardFolder::Inbox);
        drafts_row = *admin->standard(sms, host::StandardFolder::Drafts);
        fill(*admin, inbox_row, s_listed);
        fill(*admin, drafts_row, s_moved);

        open_store(store, standard, own);
        own_row = *admin->find_folder(sms, u"Pellora/Incoming");
        StoreFolder& drafts = *standard[kind_index(FolderKind::Drafts)];
        for (int i = 0; i < s_moved; ++i)
            moved.push_back(get_id(drafts, i));

        sqlite3_open_v2((device.root() / "store.db").c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
        sqlite3_exec(plain, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    }

    ~Fixture()
    {
        sqlite3_close(plain);
        store.reset();
    }

    static void fill(host::StoreAdmin& admin, int64_t folder, int count)
    {
        std::vector<host::NewMessage> messages(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            host::NewMessage& message = messages[size_t(i)];
            message.record.flags = host::MSGFLAG_READ;
            message.record.subject = u"Сообщение номер " + std::u16string(1, char16_t(u'0' + i % 10));
            message.record.modified = 133500000000000000LL + i * 10000000LL;
            message.record.sender_name = u"+79161234567";
            message.record.sender_address = u"+79161234567";
        }
        std::string error;
        admin.add_messages(folder, messages, nullptr, error);
    }
};

Fixture& fixture()
{
    static Fixture s_fixture;
    return s_fixture;
}

// What the update does every second for a folder: count, then an identifier
// per position, with a folder opened afresh (so all three blocks are fetched).
void BM_ListFolder(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        StoreFolder inbox;
        open_folder(f.store->session(), host::PR_CE_IPM_INBOX_ENTRYID, inbox);
        int length = get_length(inbox);
        size_t bytes = 0;
        for (int i = 0; i < length; ++i)
            bytes += get_id(inbox, i).size();
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ListFolderPlainSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(f.plain, "SELECT count(*) FROM messages WHERE folder = ?", -1, &count, nullptr);
        sqlite3_bind_int64(count, 1, f.inbox_row);
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        sqlite3_finalize(count);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(f.plain, "SELECT id FROM messages WHERE folder = ? ORDER BY entered", -1, &rows, nullptr);
        sqlite3_bind_int64(rows, 1, f.inbox_row);
        int64_t sum = 0;
        while (sqlite3_step(rows) == SQLITE_ROW)
            sum += sqlite3_column_int64(rows, 0);
        benchmark::DoNotOptimize(sum);
        sqlite3_finalize(rows);
    }
}

// Each iteration moves the thousand one way; the next moves them back.
void BM_MoveInBatches(benchmark::State& state)
{
    Fixture& f = fixture();
    StoreFolder& drafts = *f.standard[kind_index(FolderKind::Drafts)];
    StoreFolder& own = *f.own[kind_index(FolderKind::Incoming)];
    // Google Benchmark runs this more than once: start where the last run left them.
    bool out = get_length(drafts) > 0;
    for (auto _ : state) {
        StoreFolder& from = out ? drafts : own;
        StoreFolder& to = out ? own : drafts;
        for (size_t first = 0; first < f.moved.size(); first += s_batch) {
            std::vector<EntryId> batch(
                f.moved.begin() + long(first), f.moved.begin() + long(std::min(f.moved.size(), first + s_batch)));
            if (!move_sms(from, batch, to))
                state.SkipWithError("move failed");
        }
        out = !out;
    }
}

void BM_MoveInBatchesPlainSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    // The same rows, by their row numbers.
    std::vector<int64_t> rows;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(f.plain, "SELECT id FROM messages WHERE folder IN (?, ?) ORDER BY id", -1, &select, nullptr);
    sqlite3_bind_int64(select, 1, f.drafts_row);
    sqlite3_bind_int64(select, 2, f.own_row);
    while (sqlite3_step(select) == SQLITE_ROW)
        rows.push_back(sqlite3_column_int64(select, 0));
    sqlite3_finalize(select);
    bool out = true;
    for (auto _ : state) {
        int64_t target = out ? f.own_row : f.drafts_row;
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(f.plain, "UPDATE messages SET folder = ? WHERE id = ?", -1, &update, nullptr);
        for (size_t first = 0; first < rows.size(); first += s_batch) {
            sqlite3_exec(f.plain, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (size_t i = first; i < std::min(rows.size(), first + s_batch); ++i) {
                sqlite3_bind_int64(update, 1, target);
                sqlite3_bind_int64(update, 2, rows[i]);
                sqlite3_step(update);
                sqlite3_reset(update);
            }
            sqlite3_exec(f.plain, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(update);
        out = !out;
    }
}

BENCHMARK(BM_ListFolder);
BENCHMARK(BM_ListFolderPlainSqlite);
BENCHMARK(BM_MoveInBatches);
BENCHMARK(BM_MoveInBatchesPlainSqlite);

}

int main(int argc, char** argv)
{
    std::map<std::string, double> times = bench::run_all(argc, argv);
    bench::figure("store listing 2500 / plain SQLite", bench::ratio(times, "BM_ListFolder", "BM_ListFolderPlainSqlite"),
        "ratio", 3);
    bench::figure("store move 1000 in 50s / plain SQLite",
        bench::ratio(times, "BM_MoveInBatches", "BM_MoveInBatchesPlainSqlite"), "ratio", 4);
    return 0;
}
