/*
 * Lets a program log on to the message store and open what it holds. A counter shared by the whole
 * process gates logon, which opens the database and places it in a connection object that the
 * session shares with the stores, folders, messages and tables opened from it. Logging off empties
 * that shared object, so the opening methods check the connection before they touch the database.
 * A pass over many messages takes a read hold first, reads the messages ahead, then opens them one
 * by one from what was read.
 */
#include "host/store_session.h"

#include "host/device.h"
#include "host/store_folder.h"
#include "host/store_message.h"
#include "host/store_rows.h"
#include "host/store_table.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace host {

namespace {

using Step = StoreStatement::Step;

// One instance serves the process, and its mutex guards every field. A later successful logon does
// not clear last_error, so the text stays until another refusal replaces it.
struct SubsystemState {
    std::mutex mutex;
    int initialised = 0;
    std::string last_error;
    std::set<std::string> reported;
};

SubsystemState& subsystem()
{
    static SubsystemState s_state;
    return s_state;
}

bool is_initialised()
{
    SubsystemState& state = subsystem();
    std::lock_guard lock(state.mutex);
    return state.initialised > 0;
}

// Refusals A, B, A print two lines, yet last_error ends as A: the set limits only the printing.
void remember_refusal(const std::string& error)
{
    SubsystemState& state = subsystem();
    std::lock_guard lock(state.mutex);
    state.last_error = error;
    // Once per reason: the program tries again at every store reopening.
    if (state.reported.insert(error).second)
        std::fprintf(stderr, "%s\n", error.c_str());
}

}

HResult mapi_initialize()
{
    // A failure here leaves the counter alone, so a failed call needs no matching uninitialise.
    if (store_call_fails("mapi_initialize"))
        return MAPI_E_CALL_FAILED;
    SubsystemState& state = subsystem();
    std::lock_guard lock(state.mutex);
    ++state.initialised;
    return S_OK;
}

void mapi_uninitialize()
{
    SubsystemState& state = subsystem();
    std::lock_guard lock(state.mutex);
    // The count stops at zero. Were it to reach -1, the next initialise would only bring it back
    // to 0 and logon would still be refused.
    if (state.initialised > 0)
        --state.initialised;
}

std::string last_store_error()
{
    SubsystemState& state = subsystem();
    std::lock_guard lock(state.mutex);
    // The copy is made while the lock is held, so the caller's string is unaffected by a later
    // refusal.
    return state.last_error;
}

StoreSession::StoreSession(ConnectionRef connection)
    : m_connection(std::move(connection))
{
}

namespace {

// Ends the session's use of the store, with any unread count still owed.
void close_database(StoreConnection& connection)
{
    // The owed count is written first because it needs the database that the reset below destroys.
    if (connection.database && connection.database->take_unread_count_due())
        write_unread_count(*connection.database);
    // Only the database goes; the connection object stays for those who share it, and they find it
    // closed. A second call finds null, so destroying a session after logoff does nothing more.
    connection.database.reset();
}

}

StoreSession::~StoreSession()
{
    close_database(*m_connection);
}

HResult StoreSession::logon(
    uintptr_t, const char16_t*, const char16_t*, uint32_t, std::unique_ptr<StoreSession>& session)
{
    // Clearing the result first means a failure leaves null. A session still held there ends here,
    // before the new one opens.
    session.reset();
    if (!is_initialised())
        return MAPI_E_NOT_INITIALIZED;
    if (store_call_fails("mapi_logon"))
        return MAPI_E_LOGON_FAILED;
    Device* device = Device::current();
    if (!device)
        return MAPI_E_LOGON_FAILED;
    std::string error;
    std::unique_ptr<StoreDatabase> database = StoreDatabase::open(device->store_path(), error);
    if (!database) {
        // The caller gets the same code as for other logon failures; the reason is kept only
        // through this call.
        remember_refusal(error);
        return MAPI_E_LOGON_FAILED;
    }
    auto connection = std::make_shared<StoreConnection>();
    connection->database = std::move(database);
    // The constructor is private, which std::make_unique could not reach.
    session.reset(new StoreSession(std::move(connection)));
    return S_OK;
}

HResult StoreSession::get_msg_stores_table(uint32_t, std::unique_ptr<MapiTable>& table)
{
    table.reset();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("get_msg_stores_table"))
        return MAPI_E_CALL_FAILED;
    table = make_stores_table(m_connection);
    return S_OK;
}

HResult StoreSession::open_msg_store(
    uintptr_t, std::span<const uint8_t> entry_id, uint32_t, std::unique_ptr<MsgStore>& store)
{
    store.reset();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("open_msg_store"))
        return MAPI_E_CALL_FAILED;
    StoreDatabase& database = *m_connection->database;
    int64_t row = entry_row(database.uid(), EntryKind::Store, entry_id);
    // Row 0 stands for an identifier that gave no store row. One that did, but whose row is not in
    // the table, ends in MAPI_E_NOT_FOUND below.
    if (row == 0)
        return MAPI_E_INVALID_ENTRYID;
    StoreStatement statement = database.prepare("SELECT 1 FROM stores WHERE id = ?");
    statement.bind(1, row);
    if (statement.step() != Step::Row)
        return MAPI_E_NOT_FOUND;
    store = std::make_unique<MsgStore>(m_connection, row);
    return S_OK;
}

HResult StoreSession::logoff(uintptr_t, uint32_t, uint32_t)
{
    close_database(*m_connection);
    return S_OK;
}

MsgStore::MsgStore(ConnectionRef connection, int64_t store)
    : m_connection(std::move(connection))
    , m_store(store)
{
}

HResult MsgStore::get_props(const std::vector<uint32_t>& tags, uint32_t, std::vector<PropValue>& values)
{
    values.clear();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_properties_fail("get_props", tags))
        return MAPI_E_CALL_FAILED;
    StoreDatabase& database = *m_connection->database;
    // The column order is tied to the indexes used below: display_name is 0 and inbox, the sixth,
    // is 5. The statement stays on this one row while the values are collected.
    StoreStatement statement = database.prepare(
        "SELECT display_name, top_folder, outbox, sent_items, drafts, inbox FROM stores WHERE id = ?");
    statement.bind(1, m_store);
    if (statement.step() != Step::Row)
        return MAPI_E_NOT_FOUND;
    // A null column becomes an error value for that tag alone, so the other properties are still
    // answered.
    auto folder_id = [&](uint32_t tag, int column) {
        if (statement.is_null(column))
            return PropValue::error(tag, MAPI_E_NOT_FOUND);
        return PropValue::binary(tag, make_entry_id(database.uid(), EntryKind::Folder, statement.integer(column)));
    };
    return collect_props(tags, values, [&](uint32_t tag) {
        switch (tag) {
        case PR_ENTRYID:
            return PropValue::binary(tag, make_entry_id(database.uid(), EntryKind::Store, m_store));
        case PR_DISPLAY_NAME:
            return PropValue::unicode(tag, statement.text(0));
        case PR_IPM_SUBTREE_ENTRYID:
            return folder_id(tag, 1);
        case PR_IPM_OUTBOX_ENTRYID:
            return folder_id(tag, 2);
        case PR_IPM_SENTMAIL_ENTRYID:
            return folder_id(tag, 3);
        case PR_CE_IPM_DRAFTS_ENTRYID:
            return folder_id(tag, 4);
        case PR_CE_IPM_INBOX_ENTRYID:
            return folder_id(tag, 5);
        default:
            return PropValue::error(tag, MAPI_E_NOT_FOUND);
        }
    });
}

HResult MsgStore::open_folder(std::span<const uint8_t> entry_id, uint32_t, std::unique_ptr<MapiFolder>& folder)
{
    folder.reset();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("open_entry"))
        return MAPI_E_CALL_FAILED;
    StoreDatabase& database = *m_connection->database;
    int64_t row = entry_row(database.uid(), EntryKind::Folder, entry_id);
    if (row == 0)
        return MAPI_E_INVALID_ENTRYID;
    std::optional<int64_t> store = m_connection->store_of_folder(row);
    // The database can hold several stores, so a folder that exists is still refused when it
    // belongs to another one.
    if (!store || *store != m_store)
        return MAPI_E_NOT_FOUND;
    folder = std::make_unique<MapiFolder>(m_connection, m_store, row);
    return S_OK;
}

HResult MsgStore::open_message(std::span<const uint8_t> entry_id, uint32_t, std::unique_ptr<MapiMessage>& message)
{
    message.reset();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("open_entry"))
        return MAPI_E_CALL_FAILED;
    StoreDatabase& database = *m_connection->database;
    int64_t row = entry_row(database.uid(), EntryKind::Message, entry_id);
    if (row == 0)
        return MAPI_E_INVALID_ENTRYID;
    // What was read ahead is tried first; a message not available there is read from the database
    // by itself.
    std::optional<StoredMessage> stored = m_connection->take_read_ahead(row);
    if (!stored)
        stored = load_stored_message(database, row);
    // An empty optional never equals m_store, so a folder without a known store is refused too.
    // Messages read ahead pass the same check.
    if (!stored || m_connection->store_of_folder(stored->folder) != m_store)
        return MAPI_E_NOT_FOUND;
    message = MapiMessage::open_existing(m_connection, m_store, row, std::move(*stored));
    return S_OK;
}

void MsgStore::read_ahead(const std::vector<std::span<const uint8_t>>& entry_ids)
{
    // Earlier results are dropped even when nothing new will be read.
    m_connection->forget_read_ahead();
    if (!m_connection->open() || !m_connection->database->reads_held())
        return;
    StoreDatabase& database = *m_connection->database;
    std::vector<int64_t> rows;
    rows.reserve(entry_ids.size());
    for (std::span<const uint8_t> entry_id : entry_ids) {
        // Identifiers that give no row are skipped quietly; open_message reports them when they
        // are opened.
        if (int64_t row = entry_row(database.uid(), EntryKind::Message, entry_id))
            rows.push_back(row);
    }
    std::vector<StoredRow> stored = load_stored_messages(database, rows);
    // Taken after the reading, which began the hold's transaction.
    std::optional<StoreDatabase::ReadSnapshot> snapshot = database.read_snapshot();
    // Without a snapshot to keep beside them, the rows just read are discarded and each message is
    // read on opening.
    if (!snapshot)
        return;
    // One flag per message found, not per message asked for: three identifiers with two existing
    // rows give two flags. The size must be taken before the vector is moved away below.
    m_connection->read_ahead_taken.assign(stored.size(), false);
    m_connection->read_ahead = std::move(stored);
    m_connection->read_ahead_snapshot = *snapshot;
}

StoreReadHold::StoreReadHold(MsgStore* store)
{
    if (!store || !store->m_connection->open())
        return;
    // Sharing the connection keeps it alive until the destructor has compared its database with
    // the one held here.
    m_connection = store->m_connection;
    m_database = m_connection->database.get();
    m_database->hold_reads();
}

StoreReadHold::~StoreReadHold()
{
    // After a logoff the database is gone, and its reading ended with it.
    if (!m_database || m_connection->database.get() != m_database)
        return;
    bool unread_count_due = m_database->release_reads();
    // Another hold may still be active on the same database, in which case the messages read ahead
    // stay for it.
    if (!m_database->reads_held())
        m_connection->forget_read_ahead();
    if (unread_count_due)
        write_unread_count(*m_database);
}

}
