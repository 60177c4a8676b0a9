/*
 * Creates message stores with their standard folders, files messages into them and lists the
 * contents, all through one StoreDatabase that the StoreAdmin owns. Changes run as a callable
 * inside database.write and report failure by an HResult, which becomes an error text for the
 * caller. Folders form a tree through their parent column: find_folder walks down it by name,
 * folder_path climbs it, and stores visits it depth first. The listing methods collect row ids
 * before they run further queries on them.
 */
#include "host/store_admin.h"

#include "host/device.h"
#include "host/store_connection.h"
#include "host/store_database.h"
#include "host/store_transport.h"
#include "host/text.h"

#include <functional>

namespace host {

namespace {

using Step = StoreStatement::Step;

// Answers the new folder's id, or 0 on failure. A folder without a parent gets NULL there, which
// is how folder_path recognises the top. name_key holds the lowered name that find_folder compares
// with. Bound parameters count from 1, result columns from 0.
int64_t insert_folder(StoreDatabase& database, int64_t store, std::optional<int64_t> parent, std::u16string_view name)
{
    StoreStatement statement
        = database.prepare("INSERT INTO folders (store, parent, name, name_key) VALUES (?, ?, ?, ?) RETURNING id");
    statement.bind(1, store);
    if (parent)
        statement.bind(2, *parent);
    else
        statement.bind_null(2);
    statement.bind(3, name).bind(4, lower(name));
    if (statement.step() != Step::Row)
        return 0;
    int64_t row = statement.integer(0);
    // Steps past the single returned row to bring the statement to its end.
    statement.step();
    return row;
}

// Empty parts are dropped, so leading, trailing and doubled separators do not matter:
// "/Pellora\\Incoming/" gives "Pellora" and "Incoming", and "/" gives no parts.
std::vector<std::u16string> split_path(std::u16string_view path)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t unit : path) {
        if (unit == u'/' || unit == u'\\') {
            if (!part.empty())
                parts.push_back(std::move(part));
            // The move above leaves the string in an unspecified state; clearing it makes it
            // usable for the next part.
            part.clear();
            continue;
        }
        part += unit;
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

}

StoreAdmin::StoreAdmin(std::unique_ptr<StoreDatabase> database)
    : m_database(std::move(database))
{
}

// Defined here because the header only declares StoreDatabase, and unique_ptr needs the complete
// type to delete it.
StoreAdmin::~StoreAdmin() = default;

bool StoreAdmin::create(const std::filesystem::path& file, std::string& error)
{
    return StoreDatabase::create(file, error);
}

std::unique_ptr<StoreAdmin> StoreAdmin::open(const std::filesystem::path& file, std::string& error)
{
    std::unique_ptr<StoreDatabase> database = StoreDatabase::open(file, error);
    if (!database)
        return nullptr;
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<StoreAdmin>(new StoreAdmin(std::move(database)));
}

std::unique_ptr<StoreAdmin> StoreAdmin::open_device(std::string& error)
{
    Device* device = Device::current();
    if (!device) {
        error = "no device is open";
        return nullptr;
    }
    return open(device->store_path(), error);
}

int64_t StoreAdmin::add_store(std::u16string_view display_name, std::string& error)
{
    StoreDatabase& database = *m_database;
    int64_t store = 0;
    HResult result = database.write([&]() -> HResult {
        // Store and folders refer to each other, so the store row comes first, then the folders
        // that carry its id, and last an update that writes the folder ids back into the store
        // row.
        StoreStatement insert = database.prepare("INSERT INTO stores (display_name) VALUES (?) RETURNING id");
        insert.bind(1, display_name);
        if (insert.step() != Step::Row)
            return MAPI_E_CALL_FAILED;
        store = insert.integer(0);
        insert.step();
        int64_t top = insert_folder(database, store, std::nullopt, u"Top of Information Store");
        int64_t inbox = insert_folder(database, store, top, u"Inbox");
        int64_t outbox = insert_folder(database, store, top, u"Outbox");
        int64_t sent = insert_folder(database, store, top, u"Sent Items");
        int64_t drafts = insert_folder(database, store, top, u"Drafts");
        int64_t deleted = insert_folder(database, store, top, u"Deleted Items");
        // Failures are gathered here instead of after each insert; if the top folder failed, its 0
        // still makes the whole step fail.
        if (!top || !inbox || !outbox || !sent || !drafts || !deleted)
            return MAPI_E_CALL_FAILED;
        StoreStatement update = database.prepare("UPDATE stores SET top_folder = ?, inbox = ?, outbox = ?, "
                                                 "sent_items = ?, drafts = ?, deleted_items = ? WHERE id = ?");
        update.bind(1, top).bind(2, inbox).bind(3, outbox).bind(4, sent).bind(5, drafts).bind(6, deleted);
        update.bind(7, store);
        return update.run() ? S_OK : MAPI_E_CALL_FAILED;
    });
    if (failed(result)) {
        error = database.file().string() + ": cannot add a message store: " + database.last_error();
        // store may already hold a row id from the failed attempt, so 0 is returned explicitly.
        return 0;
    }
    return store;
}

std::optional<int64_t> StoreAdmin::sms_store()
{
    // With several matches the lowest id wins.
    StoreStatement statement
        = m_database->prepare("SELECT id FROM stores WHERE instr(display_name, 'SMS') > 0 ORDER BY id LIMIT 1");
    if (statement.step() != Step::Row)
        return std::nullopt;
    return statement.integer(0);
}

std::optional<int64_t> StoreAdmin::standard(int64_t store, StandardFolder which)
{
    return standard_folder(*m_database, store, which);
}

std::optional<int64_t> StoreAdmin::find_folder(int64_t store, std::u16string_view path)
{
    // Each part narrows the search to children of the folder found so far. For "Pellora/Incoming"
    // the loop goes from the top folder to the id of Pellora, then to the id of Incoming. With no
    // parts the top folder itself is the answer, or nothing if the store has none.
    std::optional<int64_t> folder = standard(store, StandardFolder::Top);
    for (const std::u16string& name : split_path(path)) {
        if (!folder)
            return std::nullopt;
        StoreStatement statement
            = m_database->prepare("SELECT id FROM folders WHERE store = ? AND parent = ? AND name_key = ?");
        statement.bind(1, store).bind(2, *folder).bind(3, lower(name));
        if (statement.step() != Step::Row)
            return std::nullopt;
        folder = statement.integer(0);
    }
    return folder;
}

std::u16string StoreAdmin::folder_path(int64_t folder)
{
    std::u16string path;
    int64_t current = folder;
    // Names are put in front while climbing: "Incoming", then "Pellora/Incoming", until the folder
    // without a parent, whose own name is left out. An unknown id therefore gives the same empty
    // path as the top folder. The bound ends the climb if parents ever form a ring.
    for (int depth = 0; depth < 256; ++depth) {
        StoreStatement statement = m_database->prepare("SELECT parent, name FROM folders WHERE id = ?");
        statement.bind(1, current);
        if (statement.step() != Step::Row || statement.is_null(0))
            break;
        std::u16string name = statement.text(1);
        path = path.empty() ? name : name + u"/" + path;
        current = statement.integer(0);
    }
    return path;
}

bool StoreAdmin::add_messages(
    int64_t folder, const std::vector<NewMessage>& messages, std::vector<EntryBytes>* entry_ids, std::string& error)
{
    StoreDatabase& database = *m_database;
    std::vector<EntryBytes> ids;
    HResult result = database.write([&]() -> HResult {
        // Each run of this callable starts with an empty list, so the ids belong to the current
        // run alone and stay in the order of the messages.
        ids.clear();
        bool unread = false;
        for (const NewMessage& message : messages) {
            int64_t row = insert_message(database, folder, message.record, message.recipients);
            if (row == 0)
                return MAPI_E_CALL_FAILED;
            ids.push_back(make_entry_id(database.uid(), EntryKind::Message, row));
            unread = unread || !(message.record.flags & MSGFLAG_READ);
        }
        // Read messages do not change the count, and it covers the inbox only, so other cases skip
        // the update. It runs within the same write as the inserts.
        if (unread && is_inbox(database, folder))
            sync_unread_count(database);
        return S_OK;
    });
    if (failed(result)) {
        error = database.file().string() + ": cannot file the messages: " + database.last_error();
        return false;
    }
    // The caller's list is replaced only on success and may be null if the ids are not wanted.
    if (entry_ids)
        *entry_ids = std::move(ids);
    return true;
}

std::vector<StoreListing> StoreAdmin::stores()
{
    StoreDatabase& database = *m_database;
    std::vector<StoreListing> listings;
    {
        StoreStatement statement = database.prepare("SELECT id, display_name FROM stores ORDER BY id");
        while (statement.step() == Step::Row) {
            StoreListing listing;
            listing.row = statement.integer(0);
            listing.display_name = statement.text(1);
            listing.entry_id = make_entry_id(database.uid(), EntryKind::Store, listing.row);
            listings.push_back(std::move(listing));
        }
    }
    for (StoreListing& listing : listings) {
        std::optional<int64_t> top = standard(listing.row, StandardFolder::Top);
        // A store without a top folder stays in the result with an empty folder list.
        if (!top)
            continue;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(int64_t, int, const std::u16string&, const std::u16string&)> visit;
        visit = [&](int64_t folder, int depth, const std::u16string& name, const std::u16string& path) {
            FolderListing entry;
            entry.row = folder;
            entry.depth = depth;
            entry.name = name;
            entry.path = path;
            // The inner comparison is 1 for a message whose read bit is clear, so flags of 1, 0
            // and 3 give a count of 3 and 1 unread. The sum over an empty folder is NULL, which
            // coalesce turns into 0.
            StoreStatement counts
                = database.prepare("SELECT count(*), coalesce(sum((flags & 1) = 0), 0) FROM messages WHERE folder = ?");
            counts.bind(1, folder);
            if (counts.step() == Step::Row) {
                entry.count = uint32_t(counts.integer(0));
                entry.unread = uint32_t(counts.integer(1));
            }
            listing.folders.push_back(entry);
            // The parent is already listed when its children are collected, which gives the
            // depth-first order. The inner block ends the child query before the recursion starts.
            std::vector<std::pair<int64_t, std::u16string>> children;
            {
                StoreStatement statement
                    = database.prepare("SELECT id, name FROM folders WHERE parent = ? ORDER BY id");
                statement.bind(1, folder);
                while (statement.step() == Step::Row)
                    children.emplace_back(statement.integer(0), statement.text(1));
            }
            // A folder at depth 64 is still listed but its children are not, so a ring of parents
            // cannot recurse without end.
            if (depth >= 64)
                return;
            for (const auto& [child, child_name] : children)
                visit(child, depth + 1, child_name, path.empty() ? child_name : path + u"/" + child_name);
        };
        std::u16string top_name;
        StoreStatement name = database.prepare("SELECT name FROM folders WHERE id = ?");
        name.bind(1, *top);
        if (name.step() == Step::Row)
            top_name = name.text(0);
        visit(*top, 0, top_name, u"");
    }
    return listings;
}

std::vector<MessageListing> StoreAdmin::messages(int64_t folder)
{
    StoreDatabase& database = *m_database;
    std::u16string path = folder_path(folder);
    std::vector<int64_t> rows;
    {
        StoreStatement statement = database.prepare("SELECT id FROM messages WHERE folder = ? ORDER BY entered");
        statement.bind(1, folder);
        while (statement.step() == Step::Row)
            rows.push_back(statement.integer(0));
    }
    std::vector<MessageListing> listings;
    listings.reserve(rows.size());
    for (int64_t row : rows) {
        // A row that cannot be loaded is left out, so the result may be shorter than the list of
        // ids.
        std::optional<MessageRecord> record = load_message(database, row);
        if (!record)
            continue;
        MessageListing listing;
        listing.entry_id = make_entry_id(database.uid(), EntryKind::Message, row);
        listing.folder_path = path;
        listing.record = std::move(*record);
        listing.recipients = load_recipients(database, row);
        listings.push_back(std::move(listing));
    }
    return listings;
}

int StoreAdmin::run_transport()
{
    // The host:: is needed: the bare name would find this method itself.
    return host::run_transport(*m_database);
}

}
