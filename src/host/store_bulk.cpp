#include "host/store_bulk.h"

#include "host/device.h"
#include "host/store_database.h"

#include <algorithm>

namespace host {

namespace {

using Step = StoreStatement::Step;

// The duplicate check looks messages up by their time; without an index
// every message of a backup would read the whole table. Stores made before
// the first import get it then; SQLite keeps it up to date on every change.
const char* const s_time_index = "CREATE INDEX IF NOT EXISTS messages_by_time ON messages (modified)";

bool from_me(const MessageRecord& record)
{
    return record.flags & MSGFLAG_FROMME;
}

bool same_numbers(const std::vector<RecipientRecord>& a, const std::vector<RecipientRecord>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RecipientRecord& x, const RecipientRecord& y) {
        return x.email_address.value_or(u"") == y.email_address.value_or(u"");
    });
}

}

bool is_report_class(const std::optional<std::u16string>& message_class)
{
    return message_class && message_class->starts_with(u"REPORT.");
}

StoreBulk::StoreBulk(std::unique_ptr<StoreDatabase> database)
    : m_database(std::move(database))
{
}

StoreBulk::~StoreBulk()
{
    end_reading();
}

std::unique_ptr<StoreBulk> StoreBulk::open(const std::filesystem::path& file, std::string& error)
{
    std::unique_ptr<StoreDatabase> database = StoreDatabase::open(file, error);
    if (!database)
        return nullptr;
    return std::unique_ptr<StoreBulk>(new StoreBulk(std::move(database)));
}

std::unique_ptr<StoreBulk> StoreBulk::open_device(std::string& error)
{
    Device* device = Device::current();
    if (!device) {
        error = "no device is open";
        return nullptr;
    }
    return open(device->store_path(), error);
}

bool StoreBulk::prepare_time_index()
{
    if (m_time_index)
        return true;
    HResult result = m_database->write([&]() -> HResult {
        StoreStatement statement = m_database->prepare(s_time_index);
        return statement.run() ? S_OK : MAPI_E_CALL_FAILED;
    });
    m_time_index = succeeded(result);
    return m_time_index;
}

std::optional<bool> StoreBulk::is_present(const BulkMessage& message)
{
    const MessageRecord& record = message.record;
    StoreStatement statement
        = m_database->prepare("SELECT id, folder, flags, sender_address FROM messages WHERE modified IS ? "
                              "AND subject IS ?");
    if (record.modified)
        statement.bind(1, *record.modified);
    else
        statement.bind_null(1);
    if (record.subject)
        statement.bind(2, *record.subject);
    else
        statement.bind_null(2);
    const std::vector<int64_t>& kin = message.folder->kin;
    Step step;
    while ((step = statement.step()) == Step::Row) {
        int64_t folder = statement.integer(1);
        if (folder != message.folder->folder && std::find(kin.begin(), kin.end(), folder) == kin.end())
            continue;
        bool stored_from_me = uint32_t(statement.integer(2)) & MSGFLAG_FROMME;
        if (stored_from_me != from_me(record))
            continue;
        if (!from_me(record)) {
            if ((statement.is_null(3) ? u"" : statement.text(3)) == record.sender_address.value_or(u""))
                return true;
            continue;
        }
        if (same_numbers(load_recipients(*m_database, statement.integer(0)), message.recipients))
            return true;
    }
    if (step == Step::Error)
        return std::nullopt;
    return false;
}

bool StoreBulk::file(const std::vector<BulkMessage>& batch, BulkCounts& counts, std::string& error)
{
    if (!prepare_time_index()) {
        error = m_database->file().string() + ": cannot index the messages by time: " + m_database->last_error();
        return false;
    }
    BulkCounts attempt;
    HResult result = m_database->write([&]() -> HResult {
        attempt = {};
        bool unread_inbox = false;
        for (const BulkMessage& message : batch) {
            if (!message.folder)
                return E_INVALIDARG;
            std::optional<bool> present = is_present(message);
            if (!present)
                return MAPI_E_CALL_FAILED;
            if (*present) {
                ++attempt.present;
                continue;
            }
            if (!insert_message(*m_database, message.folder->folder, message.record, message.recipients))
                return MAPI_E_CALL_FAILED;
            ++attempt.added;
            if (!(message.record.flags & MSGFLAG_READ) && !unread_inbox)
                unread_inbox = is_inbox(*m_database, message.folder->folder);
        }
        if (unread_inbox)
            sync_unread_count(*m_database);
        return S_OK;
    });
    if (failed(result)) {
        error = m_database->file().string() + ": cannot file the messages: "
            + (result == E_INVALIDARG ? std::string("a message has no folder") : m_database->last_error());
        return false;
    }
    counts.added += attempt.added;
    counts.present += attempt.present;
    return true;
}

bool StoreBulk::begin_reading(std::string& error)
{
    if (m_reading)
        return true;
    // BEGIN alone takes no lock; the first read does, so one is made here.
    StoreStatement begin = m_database->prepare("BEGIN");
    StoreStatement first = m_database->prepare("SELECT count(*) FROM folders");
    if (!begin.run() || first.step() != Step::Row) {
        error = m_database->file().string() + ": cannot read the store: " + m_database->last_error();
        StoreStatement rollback = m_database->prepare("ROLLBACK");
        rollback.run();
        return false;
    }
    m_reading = true;
    return true;
}

void StoreBulk::end_reading()
{
    if (!m_reading)
        return;
    m_reading = false;
    StoreStatement commit = m_database->prepare("COMMIT");
    commit.run();
}

std::optional<int64_t> StoreBulk::count(int64_t folder, bool reports)
{
    StoreStatement statement = m_database->prepare(reports
            ? "SELECT count(*) FROM messages WHERE folder = ?"
            : "SELECT count(*) FROM messages WHERE folder = ? AND coalesce(message_class, '') NOT GLOB 'REPORT.*'");
    statement.bind(1, folder);
    if (statement.step() != Step::Row)
        return std::nullopt;
    return statement.integer(0);
}

bool StoreBulk::each_message(int64_t folder, const std::function<void(const BulkListing&)>& visit, std::string& error)
{
    // The rows first in folder order, each message read when its turn comes:
    // only the message at hand is ever held.
    StoreStatement rows = m_database->prepare("SELECT id FROM messages WHERE folder = ? ORDER BY entered, id");
    rows.bind(1, folder);
    Step step;
    while ((step = rows.step()) == Step::Row) {
        BulkListing listing;
        listing.row = rows.integer(0);
        std::optional<StoredMessage> stored = load_stored_message(*m_database, listing.row);
        if (!stored) {
            step = Step::Error;
            break;
        }
        listing.record = std::move(stored->record);
        listing.recipients = std::move(stored->recipients);
        visit(listing);
    }
    if (step == Step::Error) {
        error = m_database->file().string() + ": cannot read the messages: " + m_database->last_error();
        return false;
    }
    return true;
}

}
