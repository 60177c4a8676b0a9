#include "host/store_rows.h"

#include "host/registry.h"

#include <algorithm>

namespace host {

namespace {

using Step = StoreStatement::Step;

const char16_t* const s_unread_key = u"System\\State\\Messages\\SMS\\Unread";

std::optional<std::u16string> optional_text(const StoreStatement& statement, int column)
{
    if (statement.is_null(column))
        return std::nullopt;
    return statement.text(column);
}

std::optional<int64_t> optional_integer(const StoreStatement& statement, int column)
{
    if (statement.is_null(column))
        return std::nullopt;
    return statement.integer(column);
}

void bind_optional(StoreStatement& statement, int index, const std::optional<std::u16string>& text)
{
    if (text)
        statement.bind(index, *text);
    else
        statement.bind_null(index);
}

void bind_optional(StoreStatement& statement, int index, const std::optional<int64_t>& number)
{
    if (number)
        statement.bind(index, *number);
    else
        statement.bind_null(index);
}

std::optional<int64_t> widen(const std::optional<uint32_t>& number)
{
    if (!number)
        return std::nullopt;
    return int64_t(*number);
}

PropValue text_or_error(uint32_t tag, const std::optional<std::u16string>& text)
{
    if (!text)
        return PropValue::error(tag, MAPI_E_NOT_FOUND);
    return PropValue::unicode(tag, *text);
}

bool bind_property_value(StoreStatement& statement, int index, const PropValue& value)
{
    switch (prop_type(value.tag)) {
    case PT_LONG:
    case PT_BOOLEAN:
        statement.bind(index, int64_t(value.number));
        return true;
    case PT_SYSTIME:
        statement.bind(index, value.time);
        return true;
    case PT_UNICODE:
        statement.bind(index, value.text);
        return true;
    case PT_BINARY:
        statement.bind_blob(index, value.bytes);
        return true;
    default:
        return false;
    }
}

// The fixed properties from the first seven columns: flags, subject,
// modified, sender name and address, class, status.
MessageRecord record_from_columns(const StoreStatement& statement)
{
    MessageRecord record;
    record.flags = uint32_t(statement.integer(0));
    record.subject = optional_text(statement, 1);
    record.modified = optional_integer(statement, 2);
    record.sender_name = optional_text(statement, 3);
    record.sender_address = optional_text(statement, 4);
    record.message_class = optional_text(statement, 5);
    if (!statement.is_null(6))
        record.status = uint32_t(statement.integer(6));
    return record;
}

// A recipient from four columns from `first` on: type, display name, email
// address, address type.
RecipientRecord recipient_from_columns(const StoreStatement& statement, int first)
{
    RecipientRecord recipient;
    if (!statement.is_null(first))
        recipient.type = uint32_t(statement.integer(first));
    recipient.display_name = optional_text(statement, first + 1);
    recipient.email_address = optional_text(statement, first + 2);
    recipient.address_type = optional_text(statement, first + 3);
    return recipient;
}

// A stored value of a property outside the fixed ones, read as its tag's type.
std::optional<PropValue> property_from_column(const StoreStatement& statement, int column, uint32_t tag)
{
    if (statement.is_null(column))
        return std::nullopt;
    switch (prop_type(tag)) {
    case PT_LONG:
        return PropValue::long_value(tag, uint32_t(statement.integer(column)));
    case PT_BOOLEAN:
        return PropValue::boolean(tag, statement.integer(column) != 0);
    case PT_SYSTIME:
        return PropValue::systime(tag, statement.integer(column));
    case PT_UNICODE:
        return PropValue::unicode(tag, statement.text(column));
    case PT_BINARY: {
        std::span<const uint8_t> bytes = statement.blob(column);
        return PropValue::binary(tag, EntryBytes(bytes.begin(), bytes.end()));
    }
    default:
        return std::nullopt;
    }
}

// Recipients of a message from row `first` on.
bool insert_recipients(
    StoreDatabase& database, int64_t message, int64_t first, const std::vector<RecipientRecord>& recipients)
{
    int64_t next_row = first;
    for (const RecipientRecord& recipient : recipients) {
        StoreStatement statement = database.prepare("INSERT INTO recipients (message, row, type, display_name, "
                                                    "email_address, address_type) VALUES (?, ?, ?, ?, ?, ?)");
        statement.bind(1, message).bind(2, next_row++);
        bind_optional(statement, 3, widen(recipient.type));
        bind_optional(statement, 4, recipient.display_name);
        bind_optional(statement, 5, recipient.email_address);
        bind_optional(statement, 6, recipient.address_type);
        if (!statement.run())
            return false;
    }
    return true;
}

}

int64_t next_entered(StoreDatabase& database, int64_t folder)
{
    StoreStatement statement = database.prepare("SELECT coalesce(max(entered), 0) + 1 FROM messages WHERE folder = ?");
    statement.bind(1, folder);
    if (statement.step() != Step::Row)
        return 0;
    return statement.integer(0);
}

std::optional<PropValue> record_value(const MessageRecord& record, uint32_t tag)
{
    switch (tag) {
    case PR_MESSAGE_FLAGS:
        return PropValue::long_value(tag, record.flags);
    case PR_SUBJECT:
        return text_or_error(tag, record.subject);
    case PR_LAST_MODIFICATION_TIME:
        if (!record.modified)
            return PropValue::error(tag, MAPI_E_NOT_FOUND);
        return PropValue::systime(tag, *record.modified);
    case PR_SENDER_NAME:
        return text_or_error(tag, record.sender_name);
    case PR_SENDER_EMAIL_ADDRESS:
        return text_or_error(tag, record.sender_address);
    case PR_MESSAGE_CLASS:
        return text_or_error(tag, record.message_class);
    case PR_MSG_STATUS:
        if (!record.status)
            return PropValue::error(tag, MAPI_E_NOT_FOUND);
        return PropValue::long_value(tag, *record.status);
    default:
        return std::nullopt;
    }
}

bool apply_value(MessageRecord& record, const PropValue& value)
{
    switch (value.tag) {
    case PR_MESSAGE_FLAGS:
        record.flags = value.number;
        return true;
    case PR_SUBJECT:
        record.subject = value.text;
        return true;
    case PR_LAST_MODIFICATION_TIME:
        record.modified = value.time;
        return true;
    case PR_SENDER_NAME:
        record.sender_name = value.text;
        return true;
    case PR_SENDER_EMAIL_ADDRESS:
        record.sender_address = value.text;
        return true;
    case PR_MESSAGE_CLASS:
        record.message_class = value.text;
        return true;
    case PR_MSG_STATUS:
        record.status = value.number;
        return true;
    default:
        return false;
    }
}

RecipientRecord recipient_from_row(const PropRow& row)
{
    RecipientRecord recipient;
    for (const PropValue& value : row) {
        switch (value.tag) {
        case PR_RECIPIENT_TYPE:
            recipient.type = value.number;
            break;
        case PR_DISPLAY_NAME:
            recipient.display_name = value.text;
            break;
        case PR_EMAIL_ADDRESS:
            recipient.email_address = value.text;
            break;
        case PR_ADDRTYPE:
            recipient.address_type = value.text;
            break;
        default:
            break;
        }
    }
    return recipient;
}

PropRow recipient_row(const RecipientRecord& recipient, int row_id)
{
    PropRow row;
    row.reserve(5);
    row.push_back(PropValue::long_value(PR_ROWID, uint32_t(row_id)));
    if (recipient.type)
        row.push_back(PropValue::long_value(PR_RECIPIENT_TYPE, *recipient.type));
    else
        row.push_back(PropValue::error(PR_RECIPIENT_TYPE, MAPI_E_NOT_FOUND));
    row.push_back(text_or_error(PR_DISPLAY_NAME, recipient.display_name));
    row.push_back(text_or_error(PR_EMAIL_ADDRESS, recipient.email_address));
    row.push_back(text_or_error(PR_ADDRTYPE, recipient.address_type));
    return row;
}

std::optional<MessageRecord> load_message(StoreDatabase& database, int64_t message, int64_t* folder)
{
    StoreStatement statement = database.prepare("SELECT flags, subject, modified, sender_name, sender_address, "
                                                "message_class, status, folder FROM messages WHERE id = ?");
    statement.bind(1, message);
    if (statement.step() != Step::Row)
        return std::nullopt;
    MessageRecord record = record_from_columns(statement);
    if (folder)
        *folder = statement.integer(7);
    return record;
}

std::optional<StoredMessage> load_stored_message(StoreDatabase& database, int64_t message)
{
    // The recipients come along in the same statement: one read of the
    // database per opened message, whatever is asked of it afterwards.
    StoreStatement statement = database.prepare(
        "SELECT m.flags, m.subject, m.modified, m.sender_name, m.sender_address, m.message_class, m.status, "
        "m.folder, r.row, r.type, r.display_name, r.email_address, r.address_type FROM messages m "
        "LEFT JOIN recipients r ON r.message = m.id WHERE m.id = ? ORDER BY r.row");
    statement.bind(1, message);
    Step step = statement.step();
    if (step != Step::Row)
        return std::nullopt;
    StoredMessage stored;
    stored.record = record_from_columns(statement);
    stored.folder = statement.integer(7);
    for (; step == Step::Row; step = statement.step()) {
        if (!statement.is_null(8))
            stored.recipients.push_back(recipient_from_columns(statement, 9));
    }
    if (step == Step::Error)
        return std::nullopt;
    return stored;
}

std::vector<StoredRow> load_stored_messages(StoreDatabase& database, const std::vector<int64_t>& messages)
{
    std::vector<StoredRow> stored;
    std::vector<int64_t> rows = messages;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return stored;
    std::string list = "[";
    for (int64_t row : rows) {
        if (list.size() > 1)
            list += ',';
        list += std::to_string(row);
    }
    list += ']';
    // The columns of the single read, then the row; each message with its
    // recipients in their order.
    StoreStatement statement = database.prepare(
        "SELECT m.flags, m.subject, m.modified, m.sender_name, m.sender_address, m.message_class, m.status, "
        "m.folder, r.row, r.type, r.display_name, r.email_address, r.address_type, m.id FROM json_each(?) j "
        "JOIN messages m ON m.id = j.value LEFT JOIN recipients r ON r.message = m.id ORDER BY m.id, r.row");
    statement.bind_utf8(1, list);
    stored.reserve(rows.size());
    StoredMessage* current = nullptr;
    int64_t current_row = 0;
    Step step;
    while ((step = statement.step()) == Step::Row) {
        int64_t row = statement.integer(13);
        if (!current || row != current_row) {
            current = &stored.emplace_back(StoredRow { row, {} }).message;
            current_row = row;
            current->record = record_from_columns(statement);
            current->folder = statement.integer(7);
        }
        if (!statement.is_null(8))
            current->recipients.push_back(recipient_from_columns(statement, 9));
    }
    if (step == Step::Error)
        stored.clear();
    return stored;
}

std::vector<RecipientRecord> load_recipients(StoreDatabase& database, int64_t message)
{
    StoreStatement statement = database.prepare("SELECT type, display_name, email_address, address_type "
                                                "FROM recipients WHERE message = ? ORDER BY row");
    statement.bind(1, message);
    std::vector<RecipientRecord> recipients;
    while (statement.step() == Step::Row)
        recipients.push_back(recipient_from_columns(statement, 0));
    return recipients;
}

std::optional<ExtraProperties> load_extra_properties(StoreDatabase& database, int64_t message)
{
    StoreStatement statement = database.prepare("SELECT tag, value FROM message_properties WHERE message = ?");
    statement.bind(1, message);
    ExtraProperties properties;
    Step step;
    while ((step = statement.step()) == Step::Row) {
        uint32_t tag = uint32_t(statement.integer(0));
        if (std::optional<PropValue> value = property_from_column(statement, 1, tag))
            properties.emplace(tag, std::move(*value));
    }
    if (step == Step::Error)
        return std::nullopt;
    return properties;
}

std::optional<int64_t> folder_store(StoreDatabase& database, int64_t folder)
{
    StoreStatement statement = database.prepare("SELECT store FROM folders WHERE id = ?");
    statement.bind(1, folder);
    if (statement.step() != Step::Row)
        return std::nullopt;
    return statement.integer(0);
}

std::optional<int64_t> standard_folder(StoreDatabase& database, int64_t store, StandardFolder which)
{
    const char* sql = nullptr;
    switch (which) {
    case StandardFolder::Top:
        sql = "SELECT top_folder FROM stores WHERE id = ?";
        break;
    case StandardFolder::Inbox:
        sql = "SELECT inbox FROM stores WHERE id = ?";
        break;
    case StandardFolder::Outbox:
        sql = "SELECT outbox FROM stores WHERE id = ?";
        break;
    case StandardFolder::SentItems:
        sql = "SELECT sent_items FROM stores WHERE id = ?";
        break;
    case StandardFolder::Drafts:
        sql = "SELECT drafts FROM stores WHERE id = ?";
        break;
    case StandardFolder::DeletedItems:
        sql = "SELECT deleted_items FROM stores WHERE id = ?";
        break;
    }
    StoreStatement statement = database.prepare(sql);
    statement.bind(1, store);
    if (statement.step() != Step::Row || statement.is_null(0))
        return std::nullopt;
    return statement.integer(0);
}

bool is_inbox(StoreDatabase& database, int64_t folder)
{
    StoreStatement statement = database.prepare("SELECT 1 FROM stores WHERE inbox = ?");
    statement.bind(1, folder);
    return statement.step() == Step::Row;
}

int64_t insert_message(StoreDatabase& database, int64_t folder, const MessageRecord& record,
    const std::vector<RecipientRecord>& recipients, const std::vector<PropValue>& extra)
{
    int64_t entered = next_entered(database, folder);
    if (entered == 0)
        return 0;
    return insert_message_at(database, folder, entered, record, recipients, extra);
}

int64_t insert_message_at(StoreDatabase& database, int64_t folder, int64_t entered, const MessageRecord& record,
    const std::vector<RecipientRecord>& recipients, const std::vector<PropValue>& extra)
{
    StoreStatement statement
        = database.prepare("INSERT INTO messages (folder, entered, flags, subject, modified, sender_name, "
                           "sender_address, message_class, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    statement.bind(1, folder).bind(2, entered).bind(3, int64_t(record.flags));
    bind_optional(statement, 4, record.subject);
    bind_optional(statement, 5, record.modified);
    bind_optional(statement, 6, record.sender_name);
    bind_optional(statement, 7, record.sender_address);
    bind_optional(statement, 8, record.message_class);
    bind_optional(statement, 9, widen(record.status));
    if (statement.step() != Step::Done)
        return 0;
    int64_t message = database.last_insert_row();
    if (!insert_recipients(database, message, 0, recipients))
        return 0;
    for (const PropValue& value : extra) {
        if (!save_extra_property(database, message, value))
            return 0;
    }
    return message;
}

bool save_extra_property(StoreDatabase& database, int64_t message, const PropValue& value)
{
    StoreStatement statement
        = database.prepare("INSERT OR REPLACE INTO message_properties (message, tag, value) VALUES (?, ?, ?)");
    statement.bind(1, message).bind(2, int64_t(value.tag));
    if (!bind_property_value(statement, 3, value))
        return false;
    return statement.run();
}

bool save_record(StoreDatabase& database, int64_t message, const MessageRecord& record)
{
    StoreStatement statement = database.prepare("UPDATE messages SET flags = ?, subject = ?, modified = ?, "
                                                "sender_name = ?, sender_address = ?, message_class = ?, status = ? "
                                                "WHERE id = ?");
    statement.bind(1, int64_t(record.flags));
    bind_optional(statement, 2, record.subject);
    bind_optional(statement, 3, record.modified);
    bind_optional(statement, 4, record.sender_name);
    bind_optional(statement, 5, record.sender_address);
    bind_optional(statement, 6, record.message_class);
    bind_optional(statement, 7, widen(record.status));
    statement.bind(8, message);
    return statement.run();
}

bool replace_recipients(
    StoreDatabase& database, int64_t message, const std::vector<RecipientRecord>& recipients, bool append)
{
    if (!append) {
        StoreStatement clear = database.prepare("DELETE FROM recipients WHERE message = ?");
        clear.bind(1, message);
        return clear.run() && insert_recipients(database, message, 0, recipients);
    }
    StoreStatement last = database.prepare("SELECT coalesce(max(row), -1) + 1 FROM recipients WHERE message = ?");
    last.bind(1, message);
    if (last.step() != Step::Row)
        return false;
    return insert_recipients(database, message, last.integer(0), recipients);
}

bool move_message(StoreDatabase& database, int64_t message, int64_t folder)
{
    int64_t entered = next_entered(database, folder);
    if (entered == 0)
        return false;
    StoreStatement statement = database.prepare("UPDATE messages SET folder = ?, entered = ? WHERE id = ?");
    statement.bind(1, folder).bind(2, entered).bind(3, message);
    return statement.run();
}

int64_t copy_message(StoreDatabase& database, int64_t message, int64_t folder)
{
    int64_t entered = next_entered(database, folder);
    if (entered == 0)
        return 0;
    StoreStatement statement = database.prepare(
        "INSERT INTO messages (folder, entered, flags, subject, modified, sender_name, sender_address, "
        "message_class, status) SELECT ?, ?, flags, subject, modified, sender_name, sender_address, message_class, "
        "status FROM messages WHERE id = ? RETURNING id");
    statement.bind(1, folder).bind(2, entered).bind(3, message);
    if (statement.step() != Step::Row)
        return 0;
    int64_t copy = statement.integer(0);
    if (statement.step() != Step::Done)
        return 0;
    StoreStatement recipients = database.prepare("INSERT INTO recipients (message, row, type, display_name, "
                                                 "email_address, address_type) SELECT ?, row, type, display_name, "
                                                 "email_address, address_type FROM recipients WHERE message = ?");
    recipients.bind(1, copy).bind(2, message);
    if (!recipients.run())
        return 0;
    StoreStatement properties = database.prepare("INSERT INTO message_properties (message, tag, value) "
                                                 "SELECT ?, tag, value FROM message_properties WHERE message = ?");
    properties.bind(1, copy).bind(2, message);
    if (!properties.run())
        return 0;
    return copy;
}

void sync_unread_count(StoreDatabase& database)
{
    if (database.reads_held()) {
        database.put_off_unread_count();
        return;
    }
    write_unread_count(database);
}

void write_unread_count(StoreDatabase& database)
{
    StoreStatement statement = database.prepare(
        "SELECT count(*) FROM messages WHERE folder IN (SELECT inbox FROM stores WHERE instr(display_name, 'SMS') > 0) "
        "AND (flags & 1) = 0");
    if (statement.step() != Step::Row)
        return;
    uint32_t unread = uint32_t(statement.integer(0));
    Registry& registry = Registry::the();
    std::optional<RegValue> current = registry.query(RegRoot::CurrentUser, s_unread_key, u"Count");
    if (current && current->type == RegType::Dword && current->dword == unread)
        return;
    registry.set(RegRoot::CurrentUser, s_unread_key, u"Count", RegValue::number(unread));
}

}
