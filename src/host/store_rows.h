#pragma once
#include "host/store_database.h"
#include "host/store_props.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Row-level work on the store's tables, shared by the MAPI objects, the
// transport and the tools. Callers that change rows do so inside
// StoreDatabase::write.
namespace host {

// The fixed properties of a message, one column each; absent ones read as
// MAPI_E_NOT_FOUND error values.
struct MessageRecord {
    uint32_t flags = 0;
    std::optional<std::u16string> subject;
    std::optional<int64_t> modified;
    std::optional<std::u16string> sender_name;
    std::optional<std::u16string> sender_address;
    std::optional<std::u16string> message_class;
    std::optional<uint32_t> status;
};

struct RecipientRecord {
    std::optional<uint32_t> type;
    std::optional<std::u16string> display_name;
    std::optional<std::u16string> email_address;
    std::optional<std::u16string> address_type;
};

enum class StandardFolder { Top, Inbox, Outbox, SentItems, Drafts, DeletedItems };

// The value of a fixed property, or nullopt when `tag` is not one.
std::optional<PropValue> record_value(const MessageRecord& record, uint32_t tag);
// Stores a fixed property; false when `tag` is not one (or of another type).
bool apply_value(MessageRecord& record, const PropValue& value);

RecipientRecord recipient_from_row(const PropRow& row);
PropRow recipient_row(const RecipientRecord& recipient, int row_id);

// A stored message as opening it reads it: its fixed properties, its folder
// and its recipients in order.
struct StoredMessage {
    MessageRecord record;
    int64_t folder = 0;
    std::vector<RecipientRecord> recipients;
};

// The properties outside the fixed ones, by tag.
using ExtraProperties = std::map<uint32_t, PropValue>;

std::optional<MessageRecord> load_message(StoreDatabase& database, int64_t message, int64_t* folder = nullptr);
// nullopt when there is no such message (or the database failed).
std::optional<StoredMessage> load_stored_message(StoreDatabase& database, int64_t message);
// A message read with others, and its row.
struct StoredRow {
    int64_t row = 0;
    StoredMessage message;
};
// The messages of these rows that exist, in the order of their rows, read in
// one statement; empty when the database failed.
std::vector<StoredRow> load_stored_messages(StoreDatabase& database, const std::vector<int64_t>& messages);
std::vector<RecipientRecord> load_recipients(StoreDatabase& database, int64_t message);
// nullopt when the database failed.
std::optional<ExtraProperties> load_extra_properties(StoreDatabase& database, int64_t message);

std::optional<int64_t> folder_store(StoreDatabase& database, int64_t folder);
std::optional<int64_t> standard_folder(StoreDatabase& database, int64_t store, StandardFolder which);
bool is_inbox(StoreDatabase& database, int64_t folder);

// Adds a message at the end of `folder`; answers its row, 0 on failure.
int64_t insert_message(StoreDatabase& database, int64_t folder, const MessageRecord& record,
    const std::vector<RecipientRecord>& recipients, const std::vector<PropValue>& extra = {});
// The same at a given place in the folder's order, for callers that file
// many messages at once and keep count of the place themselves.
int64_t insert_message_at(StoreDatabase& database, int64_t folder, int64_t entered, const MessageRecord& record,
    const std::vector<RecipientRecord>& recipients, const std::vector<PropValue>& extra = {});
// The place after the last message of `folder`; 0 on failure.
int64_t next_entered(StoreDatabase& database, int64_t folder);
bool save_extra_property(StoreDatabase& database, int64_t message, const PropValue& value);
bool save_record(StoreDatabase& database, int64_t message, const MessageRecord& record);
bool replace_recipients(
    StoreDatabase& database, int64_t message, const std::vector<RecipientRecord>& recipients, bool append);
// Moves a message to the end of `folder`.
bool move_message(StoreDatabase& database, int64_t message, int64_t folder);
// Copies a message with its recipients and properties to the end of
// `folder`; answers the new row, 0 on failure.
int64_t copy_message(StoreDatabase& database, int64_t message, int64_t folder);

// Makes HKCU\System\State\Messages\SMS\Unread "Count" equal to the number of
// unread messages in the inbox of the SMS stores (display name containing
// "SMS"). Registry failures are ignored: the next change tries again. While
// reads are held (a pass over the store), it waits for the end of the pass:
// see StoreDatabase::put_off_unread_count.
void sync_unread_count(StoreDatabase& database);
// The same at once, for the end of a pass.
void write_unread_count(StoreDatabase& database);

}
