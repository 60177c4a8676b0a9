#include "host/store_database.h"

#include "host/clock.h"
#include "host/text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sqlite3.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

constexpr int32_t s_application_id = 0x506C5374; // "PlSt"
constexpr int s_busy_timeout_ms = 5000;
constexpr int s_write_attempts = 20;

// The store's layout. Identifiers are never reused (AUTOINCREMENT): an entry
// identifier the program remembers must not come to name another message.
// `entered` orders a folder's contents table: it is set anew each time a
// message enters a folder, so positions stay in arrival order. The phone
// tool's import finds a message again by its time (stores made before that
// index existed get it at their first import).
const char* const s_schema = R"sql(
CREATE TABLE meta (
    key TEXT PRIMARY KEY,
    value
);
CREATE TABLE stores (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    display_name TEXT NOT NULL,
    top_folder INTEGER,
    inbox INTEGER,
    outbox INTEGER,
    sent_items INTEGER,
    drafts INTEGER,
    deleted_items INTEGER
);
CREATE TABLE folders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    store INTEGER NOT NULL REFERENCES stores(id),
    parent INTEGER REFERENCES folders(id),
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    UNIQUE (store, parent, name_key)
);
CREATE TABLE messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    folder INTEGER NOT NULL REFERENCES folders(id),
    entered INTEGER NOT NULL,
    flags INTEGER NOT NULL DEFAULT 0,
    subject TEXT,
    modified INTEGER,
    sender_name TEXT,
    sender_address TEXT,
    message_class TEXT,
    status INTEGER,
    due INTEGER
);
CREATE INDEX messages_in_folder ON messages (folder, entered);
CREATE INDEX messages_by_time ON messages (modified);
CREATE INDEX messages_due ON messages (due) WHERE due IS NOT NULL;
CREATE TABLE recipients (
    message INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
    row INTEGER NOT NULL,
    type INTEGER,
    display_name TEXT,
    email_address TEXT,
    address_type TEXT,
    PRIMARY KEY (message, row)
) WITHOUT ROWID;
CREATE TABLE named_properties (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    guid BLOB NOT NULL,
    name TEXT NOT NULL,
    UNIQUE (guid, name)
);
CREATE TABLE message_properties (
    message INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
    tag INTEGER NOT NULL,
    value,
    PRIMARY KEY (message, tag)
) WITHOUT ROWID;
)sql";

const char* const s_tables[]
    = { "meta", "stores", "folders", "messages", "recipients", "named_properties", "message_properties" };

std::string describe(const std::filesystem::path& file)
{
    return file.string();
}

// "file:" and the path, with what a URI reserves written as %XX.
std::string file_uri(const std::filesystem::path& file)
{
    static const char s_digits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : file.string()) {
        bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += char(c);
            continue;
        }
        uri += '%';
        uri += s_digits[c >> 4];
        uri += s_digits[c & 15];
    }
    return uri;
}

bool is_busy(int code)
{
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

void pause_before_retry(int attempt)
{
    // Real time, not the virtual clock: the other process runs on real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt * 2));
}

}

StoreStatement::StoreStatement(StoreDatabase* database, sqlite3_stmt* statement, bool owned)
    : m_database(database)
    , m_statement(statement)
    , m_owned(owned)
{
}

StoreStatement::StoreStatement(StoreStatement&& other) noexcept
    : m_database(other.m_database)
    , m_statement(other.m_statement)
    , m_owned(other.m_owned)
{
    other.m_statement = nullptr;
}

StoreStatement::~StoreStatement()
{
    if (!m_statement)
        return;
    if (m_owned) {
        sqlite3_finalize(m_statement);
        return;
    }
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

StoreStatement& StoreStatement::bind(int index, int64_t value)
{
    if (m_statement)
        sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

StoreStatement& StoreStatement::bind(int index, std::u16string_view text)
{
    if (m_statement)
        sqlite3_bind_text16(m_statement, index, text.data(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    return *this;
}

StoreStatement& StoreStatement::bind_utf8(int index, std::string_view text)
{
    if (m_statement)
        sqlite3_bind_text(m_statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

StoreStatement& StoreStatement::bind_blob(int index, std::span<const uint8_t> bytes)
{
    if (m_statement)
        sqlite3_bind_blob(m_statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

StoreStatement& StoreStatement::bind_null(int index)
{
    if (m_statement)
        sqlite3_bind_null(m_statement, index);
    return *this;
}

StoreStatement::Step StoreStatement::step()
{
    if (!m_statement)
        return Step::Error;
    m_database->before_step();
    for (int attempt = 0;; ++attempt) {
        int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW)
            return Step::Row;
        if (code == SQLITE_DONE)
            return Step::Done;
        if (!is_busy(code))
            return Step::Error;
        // Inside a transaction only the whole transaction can be tried again.
        if (m_database->in_transaction() || attempt >= 3) {
            m_database->note_busy();
            return Step::Error;
        }
        sqlite3_reset(m_statement);
        pause_before_retry(attempt);
    }
}

bool StoreStatement::run()
{
    Step result = step();
    return result != Step::Error;
}

bool StoreStatement::is_null(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

int64_t StoreStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::u16string StoreStatement::text(int column) const
{
    // The file keeps UTF-8: decoding it straight into the result saves the
    // UTF-16 copy SQLite would make first.
    const unsigned char* data = sqlite3_column_text(m_statement, column);
    if (!data)
        return {};
    int bytes = sqlite3_column_bytes(m_statement, column);
    return to_utf16(std::string_view(reinterpret_cast<const char*>(data), size_t(bytes)));
}

std::span<const uint8_t> StoreStatement::blob(int column) const
{
    const void* data = sqlite3_column_blob(m_statement, column);
    int bytes = sqlite3_column_bytes(m_statement, column);
    if (!data || bytes <= 0)
        return {};
    return { static_cast<const uint8_t*>(data), size_t(bytes) };
}

StoreDatabase::StoreDatabase(std::filesystem::path file, sqlite3* connection)
    : m_file(std::move(file))
    , m_connection(connection)
{
}

StoreDatabase::~StoreDatabase()
{
    end_reading();
    for (auto& [address, cached] : m_statements)
        sqlite3_finalize(cached.statement);
    sqlite3_close_v2(m_connection);
}

std::string store_read_only_reason(const std::filesystem::path& file)
{
    // The journals are made beside the file, so its folder must take writes too.
    for (const std::filesystem::path& path : { file, file.parent_path() }) {
        if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT)
            return std::strerror(errno);
    }
    return {};
}

sqlite3* open_store_file(const std::filesystem::path& file, int flags, std::string& error)
{
    std::string name = file.string();
    flags |= SQLITE_OPEN_READWRITE;
    if (!store_read_only_reason(file).empty()) {
        // A write-ahead log needs its shared-memory file; on media that
        // cannot take one the file is read as it stands, which nobody can
        // change there either.
        std::error_code ignored;
        flags = (flags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY;
        if (!std::filesystem::exists(name + "-shm", ignored)) {
            name = file_uri(file) + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
    }
    sqlite3* connection = nullptr;
    int code = sqlite3_open_v2(name.c_str(), &connection, flags, nullptr);
    if (code != SQLITE_OK) {
        error = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
        sqlite3_close_v2(connection);
        return nullptr;
    }
    return connection;
}

sqlite3* StoreDatabase::connect(const std::filesystem::path& file, std::string& error)
{
    std::string reason;
    sqlite3* connection = open_store_file(file, SQLITE_OPEN_NOMUTEX, reason);
    if (!connection) {
        error = describe(file) + ": cannot open the message store: " + reason;
        return nullptr;
    }
    sqlite3_busy_timeout(connection, s_busy_timeout_ms);
    sqlite3_extended_result_codes(connection, 0);
    return connection;
}

std::unique_ptr<StoreDatabase> StoreDatabase::open(const std::filesystem::path& file, std::string& error)
{
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored)) {
        error = describe(file) + ": no message store on this device (create one with phone init)";
        return nullptr;
    }
    if (!check_header(file, error))
        return nullptr;
    sqlite3* connection = connect(file, error);
    if (!connection)
        return nullptr;
    // Until the layout is known to be ours, closing must not fold a write-ahead
    // log into the file.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::unique_ptr<StoreDatabase> database(new StoreDatabase(file, connection));
    database->m_read_only = store_read_only_reason(file);
    if (!database->check_layout(error))
        return nullptr;
    sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // Connection settings only; nothing here writes to the file.
    database->exec("PRAGMA foreign_keys = ON");
    database->exec("PRAGMA synchronous = NORMAL");
    return database;
}

bool StoreDatabase::check_header(const std::filesystem::path& file, std::string& error)
{
    // SQLite's own header: the magic text, and the application id at byte 68
    // (big-endian). Read before a connection opens the file, which could
    // otherwise recover a stale log into a file that is not ours. The read
    // goes through SQLite's file layer: closing a plain descriptor of the
    // file would drop every lock this process's connections hold on it.
    char header[100] = {};
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    std::vector<uint64_t> storage((size_t(vfs->szOsFile) + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
    auto* handle = reinterpret_cast<sqlite3_file*>(storage.data());
    std::string name = file.string();
    int flags = 0;
    bool read = false;
    if (vfs->xOpen(vfs, name.c_str(), handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) == SQLITE_OK) {
        read = handle->pMethods->xRead(handle, header, sizeof header, 0) == SQLITE_OK;
        handle->pMethods->xClose(handle);
    }
    if (!read || std::memcmp(header, "SQLite format 3", 16) != 0) {
        error = describe(file) + ": the message store is damaged or not a database; it was not opened";
        return false;
    }
    uint32_t application_id = 0;
    for (int i = 68; i < 72; ++i)
        application_id = (application_id << 8) | uint8_t(header[i]);
    if (int32_t(application_id) != s_application_id) {
        error = describe(file) + ": not a message store (a database of another kind); it was not opened";
        return false;
    }
    return true;
}

bool StoreDatabase::check_layout(std::string& error)
{
    // The questions share one read transaction rather than taking one each.
    struct ReadHold {
        StoreDatabase& database;
        ~ReadHold() { database.release_reads(); }
    };
    hold_reads();
    ReadHold hold { *this };
    int32_t application_id = 0;
    int version = 0;
    {
        StoreStatement statement = prepare("PRAGMA application_id");
        if (statement.step() != StoreStatement::Step::Row) {
            error = describe(m_file) + ": the message store is damaged or not a database (" + last_error()
                + "); it was not opened";
            return false;
        }
        application_id = int32_t(statement.integer(0));
    }
    {
        StoreStatement statement = prepare("PRAGMA user_version");
        if (statement.step() != StoreStatement::Step::Row) {
            error = describe(m_file) + ": the message store is damaged (" + last_error() + "); it was not opened";
            return false;
        }
        version = int(statement.integer(0));
    }
    if (application_id != s_application_id) {
        error = describe(m_file) + ": not a message store (a database of another kind); it was not opened";
        return false;
    }
    if (version > s_store_schema_version) {
        error = describe(m_file) + ": the message store has layout " + std::to_string(version)
            + ", newer than this build reads (" + std::to_string(s_store_schema_version) + "); it was not opened";
        return false;
    }
    if (version < s_store_schema_version) {
        error = describe(m_file) + ": the message store has an unknown layout " + std::to_string(version)
            + "; it was not opened";
        return false;
    }
    for (const char* table : s_tables) {
        StoreStatement statement = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        statement.bind_utf8(1, table);
        if (statement.step() != StoreStatement::Step::Row) {
            error = describe(m_file) + ": the message store is damaged (table " + table
                + " is missing); it was not opened";
            return false;
        }
    }
    StoreStatement statement = prepare("SELECT value FROM meta WHERE key = 'uid'");
    if (statement.step() != StoreStatement::Step::Row) {
        error = describe(m_file) + ": the message store is damaged (no identity); it was not opened";
        return false;
    }
    m_uid = uint32_t(statement.integer(0));
    return true;
}

bool StoreDatabase::create(const std::filesystem::path& file, std::string& error)
{
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) {
        error = describe(file) + ": a message store already exists";
        return false;
    }
    // The store holds the owner's messages: it is made private here, whatever
    // the umask, and its journals take the mode of the file.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = describe(file) + ": cannot create the message store: " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    sqlite3* connection = connect(file, error);
    if (!connection) {
        std::filesystem::remove(file, ignored);
        return false;
    }
    std::unique_ptr<StoreDatabase> database(new StoreDatabase(file, connection));
    uint32_t uid = std::random_device()();
    // The layout is committed before the switch to WAL, so the file's own
    // header already carries the application id and version.
    std::string setup = std::string("BEGIN;") + s_schema + "INSERT INTO meta (key, value) VALUES ('uid', "
        + std::to_string(uid) + ");" + "PRAGMA application_id = " + std::to_string(s_application_id) + ";"
        + "PRAGMA user_version = " + std::to_string(s_store_schema_version) + ";" + "COMMIT;"
        + "PRAGMA journal_mode = WAL;";
    char* message = nullptr;
    if (sqlite3_exec(connection, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = describe(file) + ": cannot create the message store: " + (message ? message : "unknown error");
        sqlite3_free(message);
        database.reset();
        std::filesystem::remove(file, ignored);
        return false;
    }
    return true;
}

StoreStatement StoreDatabase::prepare(const char* sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end() && found->second.sql == sql) {
        // A statement still stepping (a nested use of the same text) gets a
        // private copy instead of being reset under its user.
        if (!sqlite3_stmt_busy(found->second.statement))
            return StoreStatement(this, found->second.statement, false);
        sqlite3_stmt* fresh = nullptr;
        sqlite3_prepare_v2(m_connection, sql, -1, &fresh, nullptr);
        return StoreStatement(this, fresh, true);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return StoreStatement(this, nullptr, true);
    }
    // Another text at the address of a cached one: used once, not cached.
    if (found != m_statements.end())
        return StoreStatement(this, statement, true);
    m_statements.emplace(sql, CachedStatement { sql, statement });
    return StoreStatement(this, statement, false);
}

bool StoreDatabase::exec(const char* sql)
{
    return run(sql) == SQLITE_OK;
}

int StoreDatabase::run(const char* sql)
{
    // Prepared once, like every statement: a transaction's BEGIN and COMMIT
    // come with every batch of moves.
    StoreStatement statement = prepare(sql);
    if (!statement.valid())
        return SQLITE_ERROR;
    int code = sqlite3_step(statement.m_statement);
    return code == SQLITE_DONE || code == SQLITE_ROW ? SQLITE_OK : code;
}

void StoreDatabase::before_step()
{
    if (m_read_holds == 0 || m_reading || m_in_transaction)
        return;
    // Deferred: the read lock is taken by the statement about to step, and
    // kept until end_reading.
    m_reading = exec("BEGIN");
    if (m_reading)
        ++m_read_pass;
}

std::optional<StoreDatabase::ReadSnapshot> StoreDatabase::read_snapshot() const
{
    if (!m_reading)
        return std::nullopt;
    return ReadSnapshot { m_read_pass, sqlite3_total_changes64(m_connection) };
}

void StoreDatabase::end_reading()
{
    if (!m_reading)
        return;
    m_reading = false;
    // Nothing was written in it, so a failed commit loses nothing; the
    // rollback only makes sure no transaction stays open.
    if (!exec("COMMIT"))
        exec("ROLLBACK");
}

bool StoreDatabase::release_reads()
{
    if (m_read_holds == 0 || --m_read_holds > 0)
        return false;
    end_reading();
    return take_unread_count_due();
}

HResult StoreDatabase::write(const std::function<HResult()>& body, Checks checks)
{
    if (m_in_transaction)
        return body();
    m_write_refused = !m_read_only.empty();
    if (m_write_refused)
        return MAPI_E_CALL_FAILED;
    // A write cannot start inside the shared read transaction (and must
    // not be refused because its snapshot is old): it ends first.
    end_reading();
    // The switch works only outside a transaction, so it is set around it.
    struct ReferenceChecks {
        StoreDatabase& database;
        bool off;
        ~ReferenceChecks()
        {
            if (off)
                database.exec("PRAGMA foreign_keys = ON");
        }
    } references { *this, checks == Checks::ReferencesByTheBody && exec("PRAGMA foreign_keys = OFF") };
    for (int attempt = 0; attempt < s_write_attempts; ++attempt) {
        int code = run("BEGIN IMMEDIATE");
        if (code != SQLITE_OK) {
            if (!is_busy(code))
                return MAPI_E_CALL_FAILED;
            pause_before_retry(attempt);
            continue;
        }
        m_in_transaction = true;
        m_busy_seen = false;
        HResult result = body();
        m_in_transaction = false;
        if (failed(result) || m_busy_seen) {
            exec("ROLLBACK");
            if (!m_busy_seen)
                return result;
            pause_before_retry(attempt);
            continue;
        }
        code = run("COMMIT");
        for (int wait = 0; is_busy(code) && wait < 10; ++wait) {
            pause_before_retry(wait);
            code = run("COMMIT");
        }
        if (code == SQLITE_OK)
            return result;
        exec("ROLLBACK");
        if (!is_busy(code))
            return MAPI_E_CALL_FAILED;
    }
    return MAPI_E_CALL_FAILED;
}

int64_t StoreDatabase::changes() const
{
    return sqlite3_changes64(m_connection);
}

StoreDatabase::ChangeStamp StoreDatabase::change_stamp()
{
    ChangeStamp stamp;
    stamp.own_changes = sqlite3_total_changes64(m_connection);
    StoreStatement version = prepare("PRAGMA data_version");
    if (version.step() == StoreStatement::Step::Row)
        stamp.others_commits = version.integer(0);
    return stamp;
}

int64_t StoreDatabase::last_insert_row() const
{
    return sqlite3_last_insert_rowid(m_connection);
}

std::string StoreDatabase::last_error() const
{
    if (m_write_refused || (!m_read_only.empty() && sqlite3_errcode(m_connection) == SQLITE_READONLY))
        return "the store cannot be written: " + m_read_only;
    return sqlite3_errmsg(m_connection);
}

}
