// Importing an SMS backup of 100,000 messages (the XML read as a stream,
// every message checked against the store for a duplicate, filed in batches
// of a thousand) against plain SQLite inserting the same rows into the
// store's tables with prepared statements, in transactions of the same
// batches, on a store made the same way. Bound 2.
#include "bench_device.h"
#include "bench_support.h"
#include "host/store_admin.h"
#include "host/store_bulk.h"
#include "host/text.h"
#include "phone/backup/sms_backup_writer.h"
#include "phone/backup/sms_import.h"

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

namespace {

constexpr int s_messages = 100000;
constexpr int s_batch = phone::SmsImporter::s_default_batch;

// A backup as phones write one: a few hundred correspondents, two thirds of
// the messages received, an emoji written as two halves in some, a few
// unread, now and then a message to two people.
phone::BackupSms generated(int i)
{
    phone::BackupSms sms;
    // 7919 leaves 119 when divided by 300 and shares no factor with 300, so any 300 messages in a
    // row reach every correspondent once: i = 1, 2, 3 give 119, 238, 57. The product stays within
    // an int at 100,000 messages, but would overflow past i = 271181.
    int correspondent = (i * 7919) % 300;
    sms.type = i % 3 == 2 ? phone::BackupSmsType::Sent : phone::BackupSmsType::Received;
    // Both addresses below are built from the correspondent alone, so the same one keeps the same
    // numbers through the whole backup.
    sms.address = u"+7916" + host::to_utf16(std::to_string(1000000 + correspondent));
    // Both conditions first meet at i = 194, whose address becomes "+79161000286~+79032000286",
    // and then every 291 messages.
    if (sms.type == phone::BackupSmsType::Sent && i % 97 == 0)
        sms.address += u"~+7903" + host::to_utf16(std::to_string(2000000 + correspondent));
    // The cast comes before the multiplication because 99999 * 61000 does not fit in an int. The
    // dates rise strictly and the body carries i, so no two messages are alike.
    sms.date = 1500000000000 + int64_t(i) * 61000;
    sms.body = u"Сообщение " + host::to_utf16(std::to_string(i)) + u": увидимся в шесть у метро";
    if (i % 10 == 0)
        sms.body += u" \U0001F600";
    sms.read = i % 40 != 0;
    if (correspondent % 4 != 0)
        sms.contact_name = u"Контакт " + host::to_utf16(std::to_string(correspondent));
    return sms;
}

// The body as backup programs escape it: the emoji as two references.
std::string surrogate_escaped(const std::string& line)
{
    std::string emoji = host::to_utf8(u"\U0001F600");
    std::string out = line;
    // U+1F600 is the UTF-16 pair D83D DE00, in decimal 55357 and 56832. The search may resume at
    // the replaced place itself, since the references are plain ASCII and cannot match the emoji
    // again.
    for (size_t at = out.find(emoji); at != std::string::npos; at = out.find(emoji, at))
        out.replace(at, emoji.size(), "&#55357;&#56832;");
    return out;
}

// Input shared by the three benchmarks. The device is declared first because the constructor needs
// its folder, and so it is also destroyed last.
struct Fixture {
    bench::BenchDevice device { "backup_bench" };
    std::filesystem::path backup;
    std::vector<host::BulkMessage> rows; // what the import files, for the baseline
    phone::SmsFolders folders;

    Fixture()
    {
        backup = device.root() / "backup.xml";
        std::ofstream out(backup, std::ios::binary);
        // The writer's output lands in this buffer, which is emptied before each message, so that
        // the emoji can be escaped before the text reaches the file.
        std::ostringstream line;
        phone::SmsBackupWriter writer(line);
        writer.begin(s_messages, 1500000000000);
        out << line.str();
        // Has to come before the loop: it fills the folders that to_store_message() files the rows
        // into.
        fresh_store();
        for (int i = 0; i < s_messages; ++i) {
            phone::BackupSms sms = generated(i);
            line.str("");
            writer.write(sms);
            out << surrogate_escaped(line.str());
            // The move comes last, after the writer has used the message.
            rows.push_back(phone::to_store_message(std::move(sms), folders));
        }
        line.str("");
        writer.end();
        out << line.str();
    }

    // An empty store with its SMS store, as `phone init` makes one.
    void fresh_store()
    {
        // The -wal and -shm files go with the database, as SQLite could otherwise take an old log
        // for part of the new store. Missing files are no error, and backup.xml in the same folder
        // is left alone.
        std::error_code ignored;
        for (const char* name : { "store.db", "store.db-wal", "store.db-shm" })
            std::filesystem::remove(device.root() / name, ignored);
        std::string error;
        if (!host::StoreAdmin::create(device.root() / "store.db", error))
            std::abort();
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open(device.root() / "store.db", error);
        admin->add_store(u"SMS", error);
        phone::find_sms_folders(*admin, folders, error);
    }
};

// Built on the first call. The benchmarks call it ahead of their timed loops, so generating the
// backup counts in no figure.
Fixture& fixture()
{
    static Fixture s_fixture;
    return s_fixture;
}

void BM_ImportBackup(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Each iteration needs an empty store: on a second pass over a filled one the duplicate
        // check would meet every message again. Opening the store and the file is timed, making
        // the store is not.
        state.PauseTiming();
        f.fresh_store();
        state.ResumeTiming();
        std::string error;
        std::unique_ptr<host::StoreBulk> bulk = host::StoreBulk::open(f.device.root() / "store.db", error);
        std::ifstream in(f.backup, std::ios::binary);
        phone::SmsImporter importer(*bulk, f.folders, s_batch);
        phone::SmsImportResult result = importer.run(in, {});
        // A run marked with an error is left out by run_all(), so a short import ends as "nan" in
        // the figure and not as a fast time.
        if (result.counts.added != s_messages)
            state.SkipWithError("the import did not file every message");
    }
}

// The reading alone, to tell the parser's share from the store's.
void BM_ReadBackup(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        std::ifstream in(f.backup, std::ios::binary);
        int read = 0;
        phone::SmsBackupReader reader(
            [&](phone::BackupSms&& sms) {
                benchmark::DoNotOptimize(sms.body.data());
                // Counts and answers true in one expression, as the count is above 0 from the
                // first message on.
                return ++read > 0;
            },
            {});
        if (!reader.read(in) || read != s_messages)
            state.SkipWithError("the backup was not read");
    }
}

// An absent text becomes NULL, while an empty one stays an empty text.
void bind_text(sqlite3_stmt* statement, int index, const std::optional<std::u16string>& text)
{
    if (!text) {
        sqlite3_bind_null(statement, index);
        return;
    }
    // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite take its own
    // copy.
    sqlite3_bind_text16(statement, index, text->data(), int(text->size() * 2), SQLITE_TRANSIENT);
}

// The rows were converted in the fixture, so this time holds no XML reading and no duplicate
// check, only the opening, the binding, the inserts and the commits.
void BM_InsertRowsPlainSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.fresh_store();
        state.ResumeTiming();
        sqlite3* plain = nullptr;
        sqlite3_open_v2((f.device.root() / "store.db").c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(plain, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_stmt* message = nullptr;
        sqlite3_prepare_v2(plain,
            "INSERT INTO messages (folder, entered, flags, subject, modified, sender_name, sender_address, "
            "message_class, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            -1, &message, nullptr);
        sqlite3_stmt* recipient = nullptr;
        sqlite3_prepare_v2(plain,
            "INSERT INTO recipients (message, row, type, display_name, email_address, address_type) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            -1, &recipient, nullptr);
        int64_t entered = 0;
        for (size_t first = 0; first < f.rows.size(); first += s_batch) {
            sqlite3_exec(plain, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // The minimum ends the last batch at the last row when the rows do not divide evenly.
            for (size_t i = first; i < std::min(f.rows.size(), first + s_batch); ++i) {
                const host::BulkMessage& row = f.rows[i];
                sqlite3_bind_int64(message, 1, row.folder->folder);
                sqlite3_bind_int64(message, 2, ++entered);
                sqlite3_bind_int64(message, 3, row.record.flags);
                bind_text(message, 4, row.record.subject);
                sqlite3_bind_int64(message, 5, *row.record.modified);
                bind_text(message, 6, row.record.sender_name);
                bind_text(message, 7, row.record.sender_address);
                bind_text(message, 8, row.record.message_class);
                // sqlite3_reset() keeps the bindings, so a missing status must be bound as NULL or
                // the row would take the status of the one before.
                if (row.record.status)
                    sqlite3_bind_int64(message, 9, *row.record.status);
                else
                    sqlite3_bind_null(message, 9);
                sqlite3_step(message);
                sqlite3_reset(message);
                // Read before the recipients go in, because each of their inserts changes the last
                // row id.
                int64_t id = sqlite3_last_insert_rowid(plain);
                for (size_t r = 0; r < row.recipients.size(); ++r) {
                    const host::RecipientRecord& to = row.recipients[r];
                    sqlite3_bind_int64(recipient, 1, id);
                    sqlite3_bind_int64(recipient, 2, int64_t(r));
                    sqlite3_bind_int64(recipient, 3, *to.type);
                    bind_text(recipient, 4, to.display_name);
                    bind_text(recipient, 5, to.email_address);
                    bind_text(recipient, 6, to.address_type);
                    sqlite3_step(recipient);
                    sqlite3_reset(recipient);
                }
            }
            sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr);
        }
        // Both statements must be finalized first: sqlite3_close() refuses while one is open, and
        // the connection would outlive the store file that the next iteration deletes.
        sqlite3_finalize(message);
        sqlite3_finalize(recipient);
        sqlite3_close(plain);
    }
}

// The adjusted times that run_all() collects are in the benchmark's own unit, so the import and
// the baseline must share one for their ratio to hold.
BENCHMARK(BM_ImportBackup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRowsPlainSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackup)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    std::map<std::string, double> times = bench::run_all(argc, argv);
    // The names must match the registered functions. If a filter on the command line leaves one
    // out, the ratio is NaN and the figure prints "nan". BM_ReadBackup shows only in the console
    // table.
    bench::figure("SMS backup import 100,000 / plain SQLite inserts",
        bench::ratio(times, "BM_ImportBackup", "BM_InsertRowsPlainSqlite"), "ratio", 2);
    return 0;
}
