/*
 * Carries out the operations of one message folder as SQL on the rows of the store: reading its
 * properties, listing it, making subfolders and messages, and deleting, moving or copying
 * messages. A folder object holds only a connection and two row numbers, so each answer comes from
 * the database at the time of the call. The changes to folders and batches of messages run in a
 * body given to StoreDatabase::write, which may run that body more than once, so counters start
 * over inside it. Batches skip entries that are not found, and list_result turns the count of
 * those done into the final result.
 */
#include "host/store_folder.h"

#include "host/store_message.h"
#include "host/store_rows.h"
#include "host/store_table.h"
#include "host/store_transport.h"
#include "host/text.h"

namespace host {

namespace {

using Step = StoreStatement::Step;

// How one message of a batch came out. DoneUnread is kept apart from Done because it can change
// the inbox's unread count; Absent skips the entry, while Failed ends the body and rolls the whole
// batch back.
enum class Transfer { Done, DoneUnread, Absent, Failed };

// Whether the message is in `folder`: Done when it is there and read,
// DoneUnread when unread.
Transfer look_up(StoreDatabase& database, int64_t message, int64_t folder)
{
    StoreStatement statement = database.prepare("SELECT flags FROM messages WHERE id = ? AND folder = ?");
    statement.bind(1, message).bind(2, folder);
    Step step = statement.step();
    if (step == Step::Error)
        return Transfer::Failed;
    // The query asks for one id in one folder, so finishing without a row means the message is
    // gone or lies in another folder.
    if (step == Step::Done)
        return Transfer::Absent;
    return statement.integer(0) & MSGFLAG_READ ? Transfer::Done : Transfer::DoneUnread;
}

// Puts a message of `source` at the place `next` of `target`; false when the
// database failed. `changes()` tells whether it was there.
bool move_row(StoreDatabase& database, const char* sql, int64_t message, int64_t source, int64_t target, int64_t next)
{
    StoreStatement statement = database.prepare(sql);
    // Both UPDATE texts passed in must keep this parameter order: target folder, place, message,
    // source folder.
    statement.bind(1, target).bind(2, next).bind(3, message).bind(4, source);
    return statement.run();
}

// Moves are what the program does most, in batches, every time new messages
// arrive, and nearly every message moved is read: one statement moves such
// a one, with the places in the target counted on from `next` (found once a
// batch). Only an unread message, or one that is not there, takes a look
// first.
Transfer move_one(StoreDatabase& database, int64_t message, int64_t source, int64_t target, int64_t& next)
{
    // A move within one folder changes no row and takes no place. Unread is reported as plain
    // Done, since the unread count stays the same.
    if (source == target) {
        Transfer found = look_up(database, message, source);
        return found == Transfer::DoneUnread ? Transfer::Done : found;
    }
    if (!move_row(database,
            "UPDATE messages SET folder = ?, entered = ? WHERE id = ? AND folder = ? AND (flags & 1) = 1", message,
            source, target, next))
        return Transfer::Failed;
    // No row changed means the message is unread or not in the source; the look below tells which.
    // This count has to be read before another statement changes rows.
    if (database.changes() > 0) {
        ++next;
        return Transfer::Done;
    }
    // The flags are looked up before the second update, because afterwards the row is no longer in
    // `source`. The caller's write transaction keeps other processes from changing it in between.
    Transfer found = look_up(database, message, source);
    if (found == Transfer::Failed || found == Transfer::Absent)
        return found;
    if (!move_row(database, "UPDATE messages SET folder = ?, entered = ? WHERE id = ? AND folder = ?", message, source,
            target, next))
        return Transfer::Failed;
    // A place is used up only by a message that moved: with `next` at 7 and the second of three
    // messages absent, the others get 7 and 8, and 9 is left for the next one.
    ++next;
    return found;
}

// The look comes first so that a missing message is told from a failed copy, and so that the
// caller learns whether an unread message was added.
Transfer copy_one(StoreDatabase& database, int64_t message, int64_t source, int64_t target)
{
    Transfer found = look_up(database, message, source);
    if (found == Transfer::Failed || found == Transfer::Absent)
        return found;
    return copy_message(database, message, target) == 0 ? Transfer::Failed : found;
}

// An empty list gives S_OK, because 0 equals 0 is tested before the test for nothing done. Two of
// three gives the partial warning, and none of three gives not found.
HResult list_result(size_t done, size_t asked)
{
    if (done == asked)
        return S_OK;
    if (done == 0)
        return MAPI_E_NOT_FOUND;
    return MAPI_W_PARTIAL_COMPLETION;
}

}

MapiFolder::MapiFolder(ConnectionRef connection, int64_t store, int64_t folder)
    : m_connection(std::move(connection))
    , m_store(store)
    , m_folder(folder)
{
}

HResult MapiFolder::get_props(const std::vector<uint32_t>& tags, uint32_t, std::vector<PropValue>& values)
{
    values.clear();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_properties_fail("get_props", tags))
        return MAPI_E_CALL_FAILED;
    // One query fetches the name, the number of messages and the number of unread ones, so the
    // values agree with each other: five messages with two unread give 5 and 2.
    StoreDatabase& database = *m_connection->database;
    StoreStatement statement = database.prepare(
        "SELECT name, (SELECT count(*) FROM messages WHERE folder = f.id), "
        "(SELECT count(*) FROM messages WHERE folder = f.id AND (flags & 1) = 0) FROM folders f WHERE id = ?");
    statement.bind(1, m_folder);
    if (statement.step() != Step::Row)
        return MAPI_E_NOT_FOUND;
    // The lambda reads columns of the current row, so the statement must stay alive and must not
    // be stepped again until collect_props returns.
    return collect_props(tags, values, [&](uint32_t tag) {
        switch (tag) {
        case PR_ENTRYID:
            return PropValue::binary(tag, make_entry_id(database.uid(), EntryKind::Folder, m_folder));
        case PR_DISPLAY_NAME:
            return PropValue::unicode(tag, statement.text(0));
        case PR_CONTENT_COUNT:
            return PropValue::long_value(tag, uint32_t(statement.integer(1)));
        case PR_CONTENT_UNREAD:
            return PropValue::long_value(tag, uint32_t(statement.integer(2)));
        default:
            // An unsupported tag gets an error value of its own instead of ending the call here.
            return PropValue::error(tag, MAPI_E_NOT_FOUND);
        }
    });
}

HResult MapiFolder::get_contents_table(uint32_t, std::unique_ptr<MapiTable>& table)
{
    table.reset();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("get_contents_table"))
        return MAPI_E_CALL_FAILED;
    // The transport runs before the table is made, so that what it has written to this folder by
    // then is there for the table to read.
    run_transport(*m_connection->database);
    table = make_contents_table(m_connection, m_folder);
    return S_OK;
}

HResult MapiFolder::create_folder(uint32_t folder_type, std::u16string_view name, const char16_t*, uint32_t flags,
    std::unique_ptr<MapiFolder>& folder)
{
    folder.reset();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("create_folder"))
        return MAPI_E_CALL_FAILED;
    if (name.empty() || folder_type != FOLDER_GENERIC)
        return E_INVALIDARG;
    StoreDatabase& database = *m_connection->database;
    // Folders are matched by this lowered key within one store and parent, while the name is
    // stored as the caller spelled it.
    std::u16string key = lower(name);
    int64_t row = 0;
    bool existed = false;
    // Shared by the look before the write and the one inside it. The statement is local, so it is
    // reset on return and holds no read open when the write begins.
    auto find_existing = [&]() -> Step {
        StoreStatement find
            = database.prepare("SELECT id FROM folders WHERE store = ? AND parent = ? AND name_key = ?");
        find.bind(1, m_store).bind(2, m_folder).bind(3, key);
        Step step = find.step();
        if (step == Step::Row) {
            row = find.integer(0);
            existed = true;
        }
        return step;
    };
    // The program opens its own folders at every start: a folder that is
    // there is found without taking the write lock.
    HResult result = find_existing() == Step::Row ? S_OK : database.write([&]() -> HResult {
        // Looked up again under the write lock, since another process may have made the folder
        // after the first look. Without this, both could try to insert it.
        Step step = find_existing();
        if (step == Step::Row)
            return S_OK;
        if (step == Step::Error)
            return MAPI_E_CALL_FAILED;
        StoreStatement insert
            = database.prepare("INSERT INTO folders (store, parent, name, name_key) VALUES (?, ?, ?, ?) RETURNING id");
        insert.bind(1, m_store).bind(2, m_folder).bind(3, name).bind(4, key);
        if (insert.step() != Step::Row)
            return MAPI_E_CALL_FAILED;
        row = insert.integer(0);
        // Cleared because an earlier attempt of this body may have found a folder and set it.
        existed = false;
        return insert.step() == Step::Done ? S_OK : MAPI_E_CALL_FAILED;
    });
    if (failed(result))
        return result;
    if (existed && !(flags & OPEN_IF_EXISTS))
        return MAPI_E_COLLISION;
    folder = std::make_unique<MapiFolder>(m_connection, m_store, row);
    return existed ? MAPI_E_COLLISION : S_OK;
}

HResult MapiFolder::delete_messages(const std::vector<EntryRef>& messages, uint32_t)
{
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("delete_messages"))
        return MAPI_E_CALL_FAILED;
    StoreDatabase& database = *m_connection->database;
    size_t deleted = 0;
    HResult result = database.write([&]() -> HResult {
        // A repeated attempt starts from a rolled-back state, so a count kept from the last one
        // would be too high.
        deleted = 0;
        bool unread_gone = false;
        for (const EntryRef& entry : messages) {
            int64_t row = entry_row(database.uid(), EntryKind::Message, { entry.bytes, entry.size });
            // An identifier that yields no message row is skipped but still counts as asked for,
            // so the result becomes partial or not found.
            if (row == 0)
                continue;
            // The folder in the condition keeps a message that has moved elsewhere from being
            // deleted here. RETURNING gives the flags of the row, which could not be queried once
            // it is gone.
            StoreStatement statement
                = database.prepare("DELETE FROM messages WHERE id = ? AND folder = ? RETURNING flags");
            statement.bind(1, row).bind(2, m_folder);
            Step step = statement.step();
            if (step == Step::Error)
                return MAPI_E_CALL_FAILED;
            if (step == Step::Row) {
                ++deleted;
                unread_gone = unread_gone || !(statement.integer(0) & MSGFLAG_READ);
                statement.step();
            }
        }
        // The count is brought up to date once per batch, inside the same transaction, and only
        // when an unread message left the inbox.
        if (unread_gone && is_inbox(database, m_folder))
            sync_unread_count(database);
        return S_OK;
    });
    if (failed(result))
        return result;
    return list_result(deleted, messages.size());
}

HResult MapiFolder::copy_messages(
    const std::vector<EntryRef>& messages, MapiFolder& destination, uintptr_t, uint32_t flags)
{
    if (!m_connection->open() || !destination.m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("copy_messages"))
        return MAPI_E_CALL_FAILED;
    StoreDatabase& database = *m_connection->database;
    // Both folders must belong to the same store file, because the whole batch runs on this
    // folder's connection and the target is only a row number in it.
    if (destination.m_connection->database->uid() != database.uid())
        return E_INVALIDARG;
    bool move = flags & MESSAGE_MOVE;
    int64_t target = destination.m_folder;
    size_t done = 0;
    HResult result = database.write(
        [&]() -> HResult {
            done = 0;
            bool unread_moved = false;
            // A move leaves the one reference it changes, to the target
            // folder, to this check.
            if (move && !folder_store(database, target))
                return MAPI_E_CALL_FAILED;
            // The first free place is read inside the body, so a repeated attempt sees what others
            // have added. A copy does not use it; the 1 merely passes the zero test.
            int64_t next = move ? next_entered(database, target) : 1;
            if (next == 0)
                return MAPI_E_CALL_FAILED;
            for (const EntryRef& entry : messages) {
                int64_t row = entry_row(database.uid(), EntryKind::Message, { entry.bytes, entry.size });
                if (row == 0)
                    continue;
                Transfer transfer = move ? move_one(database, row, m_folder, target, next)
                                         : copy_one(database, row, m_folder, target);
                if (transfer == Transfer::Failed)
                    return MAPI_E_CALL_FAILED;
                if (transfer == Transfer::Absent)
                    continue;
                ++done;
                unread_moved = unread_moved || transfer == Transfer::DoneUnread;
            }
            // Either end may be the inbox: an unread message leaving it or arriving in it changes
            // the count.
            if (unread_moved && (is_inbox(database, m_folder) || is_inbox(database, target)))
                sync_unread_count(database);
            return S_OK;
        },
        move ? StoreDatabase::Checks::ReferencesByTheBody : StoreDatabase::Checks::All);
    if (failed(result))
        return result;
    return list_result(done, messages.size());
}

HResult MapiFolder::create_message(uint32_t, std::unique_ptr<MapiMessage>& message)
{
    message.reset();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("create_message"))
        return MAPI_E_CALL_FAILED;
    // The new message is given this folder's store and row numbers; the method itself starts no
    // write.
    message = MapiMessage::create_new(m_connection, m_store, m_folder);
    return S_OK;
}

}
