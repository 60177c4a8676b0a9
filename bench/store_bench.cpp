// The store's two hot paths against plain SQLite doing the same reads and
// writes on the same file, at 1,000, 2,500 and 20,000 messages: listing a
// folder through get_length and get_id (bound 3), and moving a folder's
// messages to another one in batches of 50 (bound 4).
#include "bench_device.h"
#include "bench_phone.h"
#include "bench_support.h"
#include "host/device.h"
#include "host/store_admin.h"
#include "host/store_props.h"
#include "host/text.h"
#include "store/message_operations.h"
#include "store/sms_store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times two store operations against plain SQLite on one shared database file and reports each as
// a ratio. The fixture builds everything on first use: it adds a store, makes three folders per
// size, fills two of them and opens a second connection to the file. main then registers four
// benchmarks per size, runs them and divides the store's time by SQLite's. The move benchmarks
// change the folders as they run, so each must cope with the state the previous one left behind.
constexpr int s_sizes[] = { 1000, 2500, 20000 };
constexpr size_t s_batch = 50;

// One size: a folder to list, and two to move its count of messages between.
struct Folders {
    int size = 0;
    std::unique_ptr<StoreFolder> listed;
    std::unique_ptr<StoreFolder> there;
    std::unique_ptr<StoreFolder> back;
    // Row numbers of the same three folders, for the SQL that bypasses the store's folder objects.
    int64_t listed_row = 0;
    int64_t there_row = 0;
    int64_t back_row = 0;
    // Taken once, while the messages lie in there, and reused for moves in both directions.
    std::vector<EntryId> moved;
};

struct Fixture {
    // Declared first, so it is destroyed last, after everything that uses files under its root.
    bench::BenchDevice device { "store_bench", bench::BenchDevice::Store::Empty };
    std::unique_ptr<SmsStore> store;
    StandardFolders standard {};
    OwnFolders own;
    std::vector<Folders> sizes;
    sqlite3* plain = nullptr;

    Fixture()
    {
        std::string error;
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open(device.root() / "store.db", error);
        // A failed open and a failed add both end as 0, so one test covers the two.
        int64_t sms = admin ? admin->add_store(u"SMS", error) : 0;
        if (sms == 0)
            fail(error);
        open_store(store, standard, own);
        for (int size : s_sizes) {
            // The reference holds only for this pass: the next emplace_back may move the elements.
            Folders& folders = sizes.emplace_back();
            folders.size = size;
            std::u16string name = host::to_utf16("Bench" + std::to_string(size));
            folders.listed = create_folder(store->top_folder(), name + u"-listed");
            folders.there = create_folder(store->top_folder(), name + u"-there");
            folders.back = create_folder(store->top_folder(), name + u"-back");
            // The lookup ends the program when a path is not found, so it has to come after the
            // folders are created.
            folders.listed_row = folder_row(*admin, sms, name + u"-listed");
            folders.there_row = folder_row(*admin, sms, name + u"-there");
            folders.back_row = folder_row(*admin, sms, name + u"-back");
            if (!folders.listed || !folders.there || !folders.back)
                fail("the folders were not made");
            // Only listed and there are filled. back stays empty, which is how move_in_batches can
            // tell which way to go first.
            fill(*admin, folders.listed_row, size);
            fill(*admin, folders.there_row, size);
            for (int i = 0; i < size; ++i)
                folders.moved.push_back(get_id(*folders.there, i));
            // The count together with a non-empty identifier at the last position shows that the
            // folder is filled to its end.
            if (get_length(*folders.listed) != size || folders.moved.back().empty())
                fail("the folders were not filled");
        }
        sqlite3_open_v2((device.root() / "store.db").c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        // Two connections share the file. When the other holds a lock, this one retries for up to
        // 5000 ms instead of failing at once.
        sqlite3_busy_timeout(plain, 5000);
        // SQLite keeps this setting per connection, not in the file, so it has to be set after
        // each open.
        sqlite3_exec(plain, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    }

    // Closes from the outside in: the SQLite connection, then the folders, then the store they
    // came from.
    ~Fixture()
    {
        sqlite3_close(plain);
        sizes.clear();
        for (std::unique_ptr<StoreFolder>& folder : own)
            folder.reset();
        store.reset();
    }

    // Never returns, so callers need no failure path: folder_row can read its row straight after
    // the test.
    [[noreturn]] static void fail(const std::string& why)
    {
        std::fprintf(stderr, "store_bench: %s\n", why.c_str());
        std::exit(1);
    }

    static int64_t folder_row(host::StoreAdmin& admin, int64_t store, std::u16string_view path)
    {
        std::optional<int64_t> row = admin.find_folder(store, path);
        if (!row)
            fail("no folder " + host::to_utf8(path));
        return *row;
    }

    // Builds all the messages in memory and hands them over in a single call.
    static void fill(host::StoreAdmin& admin, int64_t folder, int count)
    {
        std::vector<host::NewMessage> messages(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            host::NewMessage& message = messages[size_t(i)];
            message.record.flags = host::MSGFLAG_READ;
            // The last digit cycles, so message 23 ends in 3 and all subjects have the same
            // length.
            message.record.subject = u"Сообщение номер " + std::u16string(1, char16_t(u'0' + i % 10));
            // The LL suffix matters: as an int the product would overflow from i = 215, at
            // 2150000000. Each message gets a later value than the one before.
            message.record.modified = 133500000000000000LL + i * 10000000LL;
            message.record.sender_name = u"+79161234567";
            message.record.sender_address = u"+79161234567";
        }
        std::string error;
        if (!admin.add_messages(folder, messages, nullptr, error))
            fail(error);
    }
};

// Built on the first call, which main makes before registering anything, so the setup is never
// part of a measured time.
Fixture& fixture()
{
    static Fixture s_fixture;
    return s_fixture;
}

// What the update does every second for a folder: count, then an identifier
// per position, with the folder's row cache empty (so every block of rows is
// fetched).
void list_folder(benchmark::State& state, Folders& folders)
{
    for (auto _ : state) {
        // Inside the loop, because the listing of one iteration would otherwise leave rows cached
        // for the next.
        folders.listed->drop_cached_rows();
        int length = get_length(*folders.listed);
        size_t bytes = 0;
        for (int i = 0; i < length; ++i)
            bytes += get_id(*folders.listed, i).size();
        if (length != folders.size)
            state.SkipWithError("not every message was listed");
        benchmark::DoNotOptimize(bytes);
    }
}

void list_folder_plain_sqlite(benchmark::State& state, Folders& folders)
{
    sqlite3* db = fixture().plain;
    for (auto _ : state) {
        sqlite3_stmt* count = nullptr;
        // Prepared anew in each iteration, so the plain time includes compiling both statements.
        sqlite3_prepare_v2(db, "SELECT count(*) FROM messages WHERE folder = ?", -1, &count, nullptr);
        sqlite3_bind_int64(count, 1, folders.listed_row);
        sqlite3_step(count);
        // Read before the finalize, which frees the statement and its result.
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        sqlite3_finalize(count);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM messages WHERE folder = ? ORDER BY entered", -1, &rows, nullptr);
        sqlite3_bind_int64(rows, 1, folders.listed_row);
        int64_t sum = 0;
        while (sqlite3_step(rows) == SQLITE_ROW)
            sum += sqlite3_column_int64(rows, 0);
        benchmark::DoNotOptimize(sum);
        sqlite3_finalize(rows);
    }
}

// Each iteration moves the messages one way; the next moves them back.
void move_in_batches(benchmark::State& state, Folders& folders)
{
    // Google Benchmark runs this more than once: start where the last run left them.
    bool out = get_length(*folders.there) > 0;
    for (auto _ : state) {
        StoreFolder& from = out ? *folders.there : *folders.back;
        StoreFolder& to = out ? *folders.back : *folders.there;
        // Steps through the identifiers by 50: 1000 messages make 20 batches, the last from 950 to
        // 1000. The min below stops a shorter last batch at the end of the list.
        for (size_t first = 0; first < folders.moved.size(); first += s_batch) {
            std::vector<EntryId> batch(folders.moved.begin() + long(first),
                folders.moved.begin() + long(std::min(folders.moved.size(), first + s_batch)));
            if (!move_sms(from, batch, to))
                state.SkipWithError("move failed");
        }
        out = !out;
    }
}

void move_in_batches_plain_sqlite(benchmark::State& state, Folders& folders)
{
    sqlite3* db = fixture().plain;
    // The same rows, by their row numbers.
    std::vector<int64_t> rows;
    sqlite3_stmt* select = nullptr;
    // Asks for both folders, so the rows are found wherever earlier moves left them. This happens
    // before the timed loop.
    sqlite3_prepare_v2(db, "SELECT id FROM messages WHERE folder IN (?, ?) ORDER BY id", -1, &select, nullptr);
    sqlite3_bind_int64(select, 1, folders.there_row);
    sqlite3_bind_int64(select, 2, folders.back_row);
    while (sqlite3_step(select) == SQLITE_ROW)
        rows.push_back(sqlite3_column_int64(select, 0));
    sqlite3_finalize(select);
    bool out = true;
    for (auto _ : state) {
        bench::plain_moves_in_batches(db, rows, out ? folders.back_row : folders.there_row, s_batch);
        out = !out;
    }
}

}

int main(int argc, char** argv)
{
    for (Folders& folders : fixture().sizes) {
        std::string size = std::to_string(folders.size);
        // Captured by value and used later, inside run_all. The pointer stays valid because sizes
        // no longer grows once the fixture is built.
        Folders* each = &folders;
        benchmark::RegisterBenchmark(
            ("list_" + size).c_str(), [each](benchmark::State& state) { list_folder(state, *each); });
        benchmark::RegisterBenchmark(("list_plain_sqlite_" + size).c_str(),
            [each](benchmark::State& state) { list_folder_plain_sqlite(state, *each); });
        benchmark::RegisterBenchmark(("move_" + size).c_str(), [each](benchmark::State& state) {
            move_in_batches(state, *each);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("move_plain_sqlite_" + size).c_str(), [each](benchmark::State& state) {
            move_in_batches_plain_sqlite(state, *each);
        })->Unit(benchmark::kMillisecond);
    }
    // Runs what was registered above, so it must follow that loop. The names looked up below have
    // to match the registered ones exactly, such as list_1000 over list_plain_sqlite_1000.
    std::map<std::string, double> times = bench::run_all(argc, argv);
    for (int size : s_sizes) {
        std::string count = std::to_string(size);
        bench::figure("store listing " + count + " / plain SQLite",
            bench::ratio(times, "list_" + count, "list_plain_sqlite_" + count), "x", 3);
        bench::figure("store move " + count + " in 50s / plain SQLite",
            bench::ratio(times, "move_" + count, "move_plain_sqlite_" + count), "x", 4);
    }
    return 0;
}
