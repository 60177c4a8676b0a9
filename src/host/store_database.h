#pragma once
#include "host/store_result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// The message store's database: DEVICE/store.db, one SQLite file that two
// processes (the program and the phone tool) use at the same time. It runs in
// WAL mode with a busy timeout, and every change is one immediate transaction
// that is tried again when another process holds the write lock.
namespace host {

class StoreDatabase;

// Why a store file cannot be written (the system's reason: "Read-only file
// system", "Permission denied"); empty when it can.
std::string store_read_only_reason(const std::filesystem::path& file);

// Opens a store file with SQLite: read-write when it can be written,
// otherwise read-only, so a device on read-only media can still be read.
// `flags` adds the threading mode. nullptr with SQLite's message in `error`.
sqlite3* open_store_file(const std::filesystem::path& file, int flags, std::string& error);

// The layout this build reads and writes, as PRAGMA user_version. A file with
// another number, or one that is not a store at all, is refused and left
// exactly as it is.
constexpr int s_store_schema_version = 1;

// A prepared statement borrowed from the database's cache; it is reset and
// its bindings cleared when this goes out of scope.
class StoreStatement {
public:
    enum class Step { Row, Done, Error };

    StoreStatement(StoreDatabase* database, sqlite3_stmt* statement, bool owned);
    StoreStatement(StoreStatement&& other) noexcept;
    StoreStatement(const StoreStatement&) = delete;
    StoreStatement& operator=(const StoreStatement&) = delete;
    ~StoreStatement();

    bool valid() const { return m_statement; }

    // Parameters count from 1, as in SQL.
    StoreStatement& bind(int index, int64_t value);
    StoreStatement& bind(int index, std::u16string_view text);
    StoreStatement& bind_utf8(int index, std::string_view text);
    StoreStatement& bind_blob(int index, std::span<const uint8_t> bytes);
    StoreStatement& bind_null(int index);

    Step step();
    // Runs a statement that returns no rows; false on an error.
    bool run();

    bool is_null(int column) const;
    int64_t integer(int column) const;
    std::u16string text(int column) const;
    std::span<const uint8_t> blob(int column) const;

private:
    friend class StoreDatabase;

    StoreDatabase* m_database = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_owned = false;
};

class StoreDatabase {
public:
    // Opens an existing store file. On refusal `error` holds one line naming
    // the file and the reason (missing, damaged, another kind of file, a
    // newer layout); the file is never changed then.
    static std::unique_ptr<StoreDatabase> open(const std::filesystem::path& file, std::string& error);
    // Makes a new, empty store file (no message stores yet). Refuses a file
    // that already exists.
    static bool create(const std::filesystem::path& file, std::string& error);

    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    // Four random bytes fixed when the file was made; every entry identifier
    // carries them, so an identifier from another device is not mistaken for
    // one of this store.
    uint32_t uid() const { return m_uid; }

    StoreStatement prepare(const char* sql);

    // What the database checks while a write runs.
    enum class Checks {
        All,
        // The references between rows are the body's to check: once, where
        // the database would check them for every row it changes. For the
        // writes the program makes most, the moves.
        ReferencesByTheBody,
    };

    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT. A failed body (a failed
    // result) rolls back. When another process keeps the database busy the
    // whole transaction is tried again, so a body must not keep anything it
    // learnt from a previous attempt. Inside another write, `body` just runs
    // as part of it.
    HResult write(const std::function<HResult()>& body, Checks checks = Checks::All);
    // Rows changed by the last statement.
    int64_t changes() const;
    bool in_transaction() const { return m_in_transaction; }

    // While a hold is taken, the reads share one read transaction, begun at
    // the first of them: they see one state of the file and take its locks
    // once instead of once per statement. A write ends that transaction
    // first, and the reads after it begin the next one, so a hold never
    // hides what this connection wrote. Holds nest; the last release ends
    // the reading.
    void hold_reads() { ++m_read_holds; }
    // The shared read transaction that is open and how much this connection
    // had written when it was looked at: two equal snapshots saw one state of
    // the file. nullopt while no shared read transaction is open.
    struct ReadSnapshot {
        uint64_t pass = 0;
        int64_t own_changes = 0;
        bool operator==(const ReadSnapshot&) const = default;
    };
    std::optional<ReadSnapshot> read_snapshot() const;
    // True when the last hold went and an unread count it put off is due.
    bool release_reads();
    bool reads_held() const { return m_read_holds > 0; }
    // Work that waits for the end of the holds: the inbox's unread count,
    // which changes with every message marked read in a pass, goes to the
    // registry once, when the pass ends.
    void put_off_unread_count() { m_unread_count_due = true; }
    bool take_unread_count_due() { return std::exchange(m_unread_count_due, false); }

    // Moves whenever the file may have changed since: a change made through
    // this connection or a commit by another one.
    struct ChangeStamp {
        int64_t own_changes = -1;
        int64_t others_commits = -1;
        bool operator==(const ChangeStamp&) const = default;
    };
    ChangeStamp change_stamp();

    // The row of the last row inserted through this connection.
    int64_t last_insert_row() const;

    // The last SQLite message, for diagnostics; for a store that cannot be
    // written, with the system's reason.
    std::string last_error() const;

private:
    StoreDatabase(std::filesystem::path file, sqlite3* connection);
    static sqlite3* connect(const std::filesystem::path& file, std::string& error);
    static bool check_header(const std::filesystem::path& file, std::string& error);
    bool check_layout(std::string& error);
    bool exec(const char* sql);
    // One statement that returns nothing asked for; the SQLite result code.
    int run(const char* sql);

    friend class StoreStatement;
    void note_busy() { m_busy_seen = true; }
    // Before a statement steps: the shared read transaction, when a hold
    // wants one and no transaction is open.
    void before_step();
    void end_reading();

    std::filesystem::path m_file;
    sqlite3* m_connection = nullptr;
    std::string m_read_only; // why the file cannot be written, or empty
    bool m_write_refused = false; // the last write was refused for it
    uint32_t m_uid = 0;
    bool m_in_transaction = false;
    bool m_busy_seen = false;
    int m_read_holds = 0;
    bool m_reading = false;
    uint64_t m_read_pass = 0; // counts the shared read transactions begun
    bool m_unread_count_due = false;
    // By the address of the statement's text, which is a literal for every
    // statement of the store: a lookup per call hashes no text. The text is
    // kept to tell a reused address from the same statement.
    struct CachedStatement {
        std::string sql;
        sqlite3_stmt* statement = nullptr;
    };
    std::unordered_map<const char*, CachedStatement> m_statements;
};

}
