#include "host/store_bulk.h"

#include "host/device.h"
#include "host/store_database.h"

#include <algorithm>
#include <unordered_map>

namespace host {

namespace {

using Step = StoreStatement::Step;

// The duplicate check looks messages up by their time; without an index
// every message of a backup would read the whole table. New stores are made
// with it; older ones get it at their first import.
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

// Whether a message and one in `folder` are the same but for the numbers of
// their recipients, which only messages sent from here have.
bool same_but_recipients(const BulkMessage& message, int64_t folder, const MessageRecord& other)
{
    const std::vector<int64_t>& kin = message.folder->kin;
    if (folder != message.folder->folder && std::find(kin.begin(), kin.end(), folder) == kin.end())
        return false;
    const MessageRecord& record = message.record;
    if (from_me(other) != from_me(record) || other.modified != record.modified || other.subject != record.subject)
        return false;
    return from_me(record) || other.sender_address.value_or(u"") == record.sender_address.value_or(u"");
}

// The first and last time of a batch; nullopt when a message has none.
std::optional<std::pair<int64_t, int64_t>> time_span(const std::vector<BulkMessage>& batch)
{
    std::optional<std::pair<int64_t, int64_t>> span;
    for (const BulkMessage& message : batch) {
        if (!message.record.modified)
            return std::nullopt;
        int64_t time = *message.record.modified;
        span = span ? std::pair(std::min(span->first, time), std::max(span->second, time)) : std::pair(time, time);
    }
    return span;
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
    // By the time alone, which the index answers: a backup's messages rarely
    // share a millisecond, so the rest is compared here for the few that do.
    StoreStatement statement
        = m_database->prepare("SELECT id, folder, flags, sender_address, subject FROM messages WHERE modified IS ?");
    if (message.record.modified)
        statement.bind(1, *message.record.modified);
    else
        statement.bind_null(1);
    Step step;
    while ((step = statement.step()) == Step::Row) {
        MessageRecord stored;
        stored.flags = uint32_t(statement.integer(2));
        stored.modified = message.record.modified;
        if (!statement.is_null(3))
            stored.sender_address = statement.text(3);
        if (!statement.is_null(4))
            stored.subject = statement.text(4);
        if (!same_but_recipients(message, statement.integer(1), stored))
            continue;
        if (!from_me(stored) || same_numbers(load_recipients(*m_database, statement.integer(0)), message.recipients))
            return true;
    }
    if (step == Step::Error)
        return std::nullopt;
    return false;
}

std::optional<bool> StoreBulk::holds_times(int64_t first, int64_t last)
{
    StoreStatement statement = m_database->prepare("SELECT 1 FROM messages WHERE modified BETWEEN ? AND ? LIMIT 1");
    statement.bind(1, first).bind(2, last);
    Step step = statement.step();
    if (step == Step::Error)
        return std::nullopt;
    return step == Step::Row;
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
        for (const BulkMessage& message : batch) {
            if (!message.folder)
                return E_INVALIDARG;
        }
        // A batch none of whose times the store holds yet (the usual case: a
        // backup is in time order, and a new one is newer than the store)
        // can only repeat itself, which is checked here without the store.
        std::optional<std::pair<int64_t, int64_t>> span = time_span(batch);
        std::optional<bool> overlaps = span ? holds_times(span->first, span->second) : std::optional<bool>(true);
        if (!overlaps)
            return MAPI_E_CALL_FAILED;
        std::unordered_multimap<int64_t, const BulkMessage*> filed;
        // Each folder's place is looked up once; the batch counts on from it.
        std::unordered_map<int64_t, int64_t> next_place;
        for (const BulkMessage& message : batch) {
            std::optional<bool> present = *overlaps ? is_present(message) : repeats(message, filed);
            if (!present)
                return MAPI_E_CALL_FAILED;
            if (*present) {
                ++attempt.present;
                continue;
            }
            if (!*overlaps)
                filed.emplace(*message.record.modified, &message);
            int64_t folder = message.folder->folder;
            auto [place, fresh] = next_place.try_emplace(folder, 0);
            if (fresh)
                place->second = next_entered(*m_database, folder);
            if (place->second == 0)
                return MAPI_E_CALL_FAILED;
            if (!insert_message_at(*m_database, folder, place->second++, message.record, message.recipients))
                return MAPI_E_CALL_FAILED;
            ++attempt.added;
            if (!(message.record.flags & MSGFLAG_READ) && is_inbox(*m_database, message.folder->folder))
                ++attempt.unread_inbox;
        }
        return S_OK;
    });
    if (failed(result)) {
        error = m_database->file().string() + ": cannot file the messages: "
            + (result == E_INVALIDARG ? std::string("a message has no folder") : m_database->last_error());
        return false;
    }
    counts.added += attempt.added;
    counts.present += attempt.present;
    counts.unread_inbox += attempt.unread_inbox;
    return true;
}

void StoreBulk::sync_unread_count()
{
    host::sync_unread_count(*m_database);
}

bool StoreBulk::repeats(
    const BulkMessage& message, const std::unordered_multimap<int64_t, const BulkMessage*>& filed) const
{
    auto [first, last] = filed.equal_range(*message.record.modified);
    for (auto it = first; it != last; ++it) {
        const BulkMessage& earlier = *it->second;
        if (same_but_recipients(message, earlier.folder->folder, earlier.record)
            && (!from_me(message.record) || same_numbers(earlier.recipients, message.recipients)))
            return true;
    }
    return false;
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
