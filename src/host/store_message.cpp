#include "host/store_message.h"

#include "host/clock.h"
#include "host/device.h"
#include "host/store_table.h"

#include <cmath>

namespace host {

namespace {

using Step = StoreStatement::Step;

bool storable_type(uint32_t tag)
{
    switch (prop_type(tag)) {
    case PT_LONG:
    case PT_BOOLEAN:
    case PT_SYSTIME:
    case PT_UNICODE:
    case PT_BINARY:
        return true;
    default:
        return false;
    }
}

int64_t transport_delay_filetime()
{
    Device* device = Device::current();
    double seconds = device ? device->config().transport_delay : 2;
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (seconds > 86400.0 * 365)
        seconds = 86400.0 * 365;
    return int64_t(seconds * 10000000.0);
}

bool is_fixed(uint32_t tag)
{
    MessageRecord probe;
    return record_value(probe, tag).has_value();
}

bool has_address(const std::vector<RecipientRecord>& recipients)
{
    for (const RecipientRecord& recipient : recipients) {
        if (recipient.email_address && !recipient.email_address->empty())
            return true;
    }
    return false;
}

}

MapiMessage::MapiMessage(ConnectionRef connection, int64_t store, int64_t folder, int64_t message)
    : m_connection(std::move(connection))
    , m_store(store)
    , m_folder(folder)
    , m_message(message)
{
}

std::unique_ptr<MapiMessage> MapiMessage::open_existing(
    ConnectionRef connection, int64_t store, int64_t message, StoredMessage stored)
{
    std::unique_ptr<MapiMessage> opened(new MapiMessage(std::move(connection), store, stored.folder, message));
    opened->m_record = std::move(stored.record);
    opened->m_recipients = std::move(stored.recipients);
    return opened;
}

std::unique_ptr<MapiMessage> MapiMessage::create_new(ConnectionRef connection, int64_t store, int64_t folder)
{
    std::unique_ptr<MapiMessage> message(new MapiMessage(std::move(connection), store, folder, 0));
    message->m_record.modified = utc_filetime_now();
    message->m_record.message_class = u"IPM.SMStext";
    message->m_extra.emplace();
    message->m_recipients.emplace();
    return message;
}

HResult MapiMessage::check_open() const
{
    return m_connection->open() ? S_OK : MAPI_E_END_OF_SESSION;
}

const PropValue* MapiMessage::extra_value(uint32_t tag)
{
    // Rarely asked for, so read (all at once) only when first asked.
    if (!m_extra)
        m_extra = load_extra_properties(*m_connection->database, m_message);
    if (!m_extra)
        return nullptr;
    auto found = m_extra->find(tag);
    return found == m_extra->end() ? nullptr : &found->second;
}

const std::vector<RecipientRecord>& MapiMessage::recipients()
{
    if (!m_recipients)
        m_recipients = load_recipients(*m_connection->database, m_message);
    return *m_recipients;
}

HResult MapiMessage::get_props(const std::vector<uint32_t>& tags, uint32_t, std::vector<PropValue>& values)
{
    values.clear();
    if (HResult result = check_open(); failed(result))
        return result;
    if (store_properties_fail("get_props", tags))
        return MAPI_E_CALL_FAILED;
    return collect_props(tags, values, [&](uint32_t tag) {
        if (tag == PR_ENTRYID) {
            return m_message
                ? PropValue::binary(tag, make_entry_id(m_connection->database->uid(), EntryKind::Message, m_message))
                : PropValue::error(tag, MAPI_E_NOT_FOUND);
        }
        if (std::optional<PropValue> fixed = record_value(m_record, tag))
            return std::move(*fixed);
        if (const PropValue* extra = extra_value(tag))
            return *extra;
        return PropValue::error(tag, MAPI_E_NOT_FOUND);
    });
}

HResult MapiMessage::set_props(const std::vector<PropValue>& values)
{
    if (HResult result = check_open(); failed(result))
        return result;
    for (const PropValue& value : values) {
        if (store_property_fails("set_props", value.tag))
            return MAPI_E_CALL_FAILED;
        if (value.tag == PR_ENTRYID || !storable_type(value.tag))
            return E_INVALIDARG;
    }
    if (m_message == 0) {
        for (const PropValue& value : values) {
            if (!apply_value(m_record, value))
                (*m_extra)[value.tag] = value;
        }
        return S_OK;
    }
    StoreDatabase& database = *m_connection->database;
    // The write starts from the row as it is now, so a column another
    // process changed since the open is not put back.
    MessageRecord written;
    int64_t written_folder = 0;
    HResult result = database.write([&]() -> HResult {
        int64_t folder = 0;
        std::optional<MessageRecord> record = load_message(database, m_message, &folder);
        if (!record)
            return MAPI_E_NOT_FOUND;
        uint32_t old_flags = record->flags;
        for (const PropValue& value : values) {
            if (apply_value(*record, value))
                continue;
            if (!save_extra_property(database, m_message, value))
                return MAPI_E_CALL_FAILED;
        }
        if (!save_record(database, m_message, *record))
            return MAPI_E_CALL_FAILED;
        if (((old_flags ^ record->flags) & MSGFLAG_READ) && is_inbox(database, folder))
            sync_unread_count(database);
        written = std::move(*record);
        written_folder = folder;
        return S_OK;
    });
    if (failed(result))
        return result;
    m_record = std::move(written);
    m_folder = written_folder;
    if (m_extra) {
        for (const PropValue& value : values) {
            if (!is_fixed(value.tag))
                (*m_extra)[value.tag] = value;
        }
    }
    return S_OK;
}

HResult MapiMessage::get_recipient_table(uint32_t, std::unique_ptr<MapiTable>& table)
{
    table.reset();
    if (HResult result = check_open(); failed(result))
        return result;
    if (store_call_fails("get_recipient_table"))
        return MAPI_E_CALL_FAILED;
    const std::vector<RecipientRecord>& known = recipients();
    RowSet rows;
    rows.reserve(known.size());
    for (size_t i = 0; i < known.size(); ++i)
        rows.push_back(recipient_row(known[i], int(i)));
    table = make_fixed_table(m_connection, std::move(rows));
    return S_OK;
}

HResult MapiMessage::modify_recipients(uint32_t flags, const RowSet& rows)
{
    if (HResult result = check_open(); failed(result))
        return result;
    if (store_call_fails("modify_recipients"))
        return MAPI_E_CALL_FAILED;
    if (flags != 0 && flags != MODRECIP_ADD)
        return MAPI_E_NO_SUPPORT;
    bool append = flags == MODRECIP_ADD;
    std::vector<RecipientRecord> recipients;
    recipients.reserve(rows.size());
    for (const PropRow& row : rows)
        recipients.push_back(recipient_from_row(row));
    if (m_message == 0) {
        if (!append)
            m_recipients->clear();
        m_recipients->insert(m_recipients->end(), recipients.begin(), recipients.end());
        return S_OK;
    }
    StoreDatabase& database = *m_connection->database;
    HResult result = database.write([&]() -> HResult {
        return replace_recipients(database, m_message, recipients, append) ? S_OK : MAPI_E_CALL_FAILED;
    });
    // Read again when next asked for: appended rows follow whatever the
    // store holds now.
    if (succeeded(result))
        m_recipients.reset();
    return result;
}

HResult MapiMessage::get_ids_from_names(const std::vector<PropName>& names, uint32_t flags, std::vector<uint32_t>& tags)
{
    tags.clear();
    if (HResult result = check_open(); failed(result))
        return result;
    if (store_call_fails("get_ids_from_names"))
        return MAPI_E_CALL_FAILED;
    StoreDatabase& database = *m_connection->database;
    bool errors = false;
    for (const PropName& name : names) {
        int64_t row = 0;
        if (name.kind == MNID_STRING && !name.name.empty()) {
            HResult result = database.write([&]() -> HResult {
                StoreStatement find = database.prepare("SELECT id FROM named_properties WHERE guid = ? AND name = ?");
                find.bind_blob(1, name.guid).bind(2, name.name);
                Step step = find.step();
                if (step == Step::Row) {
                    row = find.integer(0);
                    return S_OK;
                }
                if (step == Step::Error || !(flags & MAPI_CREATE))
                    return step == Step::Error ? MAPI_E_CALL_FAILED : MAPI_E_NOT_FOUND;
                StoreStatement insert
                    = database.prepare("INSERT INTO named_properties (guid, name) VALUES (?, ?) RETURNING id");
                insert.bind_blob(1, name.guid).bind(2, name.name);
                if (insert.step() != Step::Row)
                    return MAPI_E_CALL_FAILED;
                row = insert.integer(0);
                insert.step();
                return S_OK;
            });
            if (failed(result))
                row = 0;
        }
        // Named properties take the identifiers from 0x8000 up.
        if (row <= 0 || row > 0x7FFF) {
            tags.push_back(make_tag(0, PT_ERROR));
            errors = true;
            continue;
        }
        tags.push_back(make_tag(uint16_t(0x8000 + row - 1), 0));
    }
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

int64_t MapiMessage::store_pending(int64_t folder)
{
    std::vector<PropValue> extra;
    extra.reserve(m_extra->size());
    for (const auto& [tag, value] : *m_extra)
        extra.push_back(value);
    return insert_message(*m_connection->database, folder, m_record, *m_recipients, extra);
}

HResult MapiMessage::save_changes(uint32_t)
{
    if (HResult result = check_open(); failed(result))
        return result;
    if (store_call_fails("save_changes"))
        return MAPI_E_CALL_FAILED;
    if (m_message != 0)
        return S_OK;
    StoreDatabase& database = *m_connection->database;
    int64_t row = 0;
    HResult result = database.write([&]() -> HResult {
        row = store_pending(m_folder);
        if (row == 0)
            return MAPI_E_CALL_FAILED;
        if (!(m_record.flags & MSGFLAG_READ) && is_inbox(database, m_folder))
            sync_unread_count(database);
        return S_OK;
    });
    if (succeeded(result))
        m_message = row;
    return result;
}

HResult MapiMessage::submit_message(uint32_t)
{
    if (HResult result = check_open(); failed(result))
        return result;
    if (store_call_fails("submit_message"))
        return MAPI_E_CALL_FAILED;
    StoreDatabase& database = *m_connection->database;
    if (!has_address(recipients()))
        return MAPI_E_NO_RECIPIENTS;
    std::optional<int64_t> outbox = standard_folder(database, m_store, StandardFolder::Outbox);
    if (!outbox)
        return MAPI_E_CALL_FAILED;
    int64_t due = utc_filetime_now() + transport_delay_filetime();
    int64_t row = m_message;
    HResult result = database.write([&]() -> HResult {
        if (m_message == 0) {
            row = store_pending(*outbox);
            if (row == 0)
                return MAPI_E_CALL_FAILED;
        } else {
            int64_t folder = 0;
            if (!load_message(database, m_message, &folder))
                return MAPI_E_NOT_FOUND;
            if (folder != *outbox && !move_message(database, m_message, *outbox))
                return MAPI_E_CALL_FAILED;
        }
        StoreStatement statement = database.prepare("UPDATE messages SET due = ?, flags = flags | ? WHERE id = ?");
        statement.bind(1, due).bind(2, int64_t(MSGFLAG_UNSENT)).bind(3, row);
        return statement.run() ? S_OK : MAPI_E_CALL_FAILED;
    });
    if (failed(result))
        return result;
    m_message = row;
    m_folder = *outbox;
    m_record.flags |= MSGFLAG_UNSENT;
    return S_OK;
}

}
