#pragma once
#include "chats/chat_model.h"
#include "core/registry_access.h"
#include "host/contacts_database.h"
#include "host/device.h"
#include "host/store_admin.h"
#include "host/store_props.h"
#include "host/text.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

// The phone a benchmark runs on: months of conversations in the message
// store and a contacts book, filed through the store's own tools as the
// phone's radio and the user would have filed them.
namespace bench {

// A number per chat; no two share their last seven digits.
inline std::u16string number_of(int chat)
{
    std::string digits = std::to_string(1000000 + chat * 7919 % 9000000);
    return u"+7916" + host::to_utf16(digits);
}

struct Conversations {
    int chats = 500;
    int per_chat = 40;
    // The newest this many received messages are unread.
    int unread = 0;
};

// Messages taking turns between the chats, oldest first, alternately received
// and written; the received ones go into the folder `received`, the written
// ones into `written` (paths below the top folder, "Inbox", "Pellora/Sent").
inline bool file_conversations(
    const Conversations& shape, std::u16string_view received, std::u16string_view written, std::string& error)
{
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    if (!admin)
        return false;
    std::optional<int64_t> store = admin->sms_store();
    std::optional<int64_t> received_folder = store ? admin->find_folder(*store, received) : std::nullopt;
    std::optional<int64_t> written_folder = store ? admin->find_folder(*store, written) : std::nullopt;
    if (!received_folder || !written_folder) {
        error = "no folders to file the messages in";
        return false;
    }
    std::vector<host::NewMessage> incoming;
    std::vector<host::NewMessage> outgoing;
    int64_t time = 133500000000000000LL;
    for (int m = 0; m < shape.per_chat; ++m) {
        for (int chat = 0; chat < shape.chats; ++chat) {
            host::NewMessage message;
            message.record.subject = u"Сообщение номер " + host::to_utf16(std::to_string(m)) + u" для беседы";
            message.record.modified = time += 10000000;
            message.record.message_class = u"IPM.SMStext";
            if ((m + chat) % 2 == 0) {
                message.record.flags = host::MSGFLAG_READ;
                message.record.sender_name = number_of(chat);
                message.record.sender_address = number_of(chat);
                incoming.push_back(std::move(message));
            } else {
                message.record.flags = host::MSGFLAG_READ | host::MSGFLAG_FROMME;
                host::RecipientRecord recipient;
                recipient.type = host::MAPI_TO;
                recipient.display_name = number_of(chat);
                recipient.email_address = number_of(chat);
                recipient.address_type = u"SMS";
                message.recipients.push_back(std::move(recipient));
                outgoing.push_back(std::move(message));
            }
        }
    }
    for (size_t i = 0; i < size_t(shape.unread) && i < incoming.size(); ++i)
        incoming[incoming.size() - 1 - i].record.flags = 0;
    return admin->add_messages(*received_folder, incoming, nullptr, error)
        && admin->add_messages(*written_folder, outgoing, nullptr, error);
}

// One SMS from the number of `chat` arriving in the inbox.
inline bool receive_sms(int chat, std::string& error)
{
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    std::optional<int64_t> store = admin ? admin->sms_store() : std::nullopt;
    std::optional<int64_t> inbox = store ? admin->standard(*store, host::StandardFolder::Inbox) : std::nullopt;
    if (!inbox) {
        error = "no inbox";
        return false;
    }
    host::NewMessage message;
    message.record.subject = u"Новое сообщение";
    message.record.modified = 134000000000000000LL;
    message.record.message_class = u"IPM.SMStext";
    message.record.sender_name = number_of(chat);
    message.record.sender_address = number_of(chat);
    return admin->add_messages(*inbox, { message }, nullptr, error);
}

// A contacts book of `count` people, the first `with_chats` of them with the
// numbers of the chats, every one with a mobile and a home number.
inline bool fill_contacts(int count, int with_chats, std::string& error)
{
    std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
    if (!contacts)
        return false;
    for (int i = 0; i < count; ++i) {
        host::Contact contact;
        contact.first_name = u"Имя" + host::to_utf16(std::to_string(i));
        contact.last_name = u"Фамилия";
        std::u16string mobile = i < with_chats ? number_of(i) : u"+7903" + host::to_utf16(std::to_string(2000000 + i));
        contact.phones = { { host::PIMPR_MOBILE_TELEPHONE_NUMBER, mobile },
            { host::PIMPR_HOME_TELEPHONE_NUMBER, u"+7495" + host::to_utf16(std::to_string(3000000 + i)) } };
        if (!contacts->add(contact, error))
            return false;
    }
    return true;
}

// An SMS store with its standard folders and, made by a first run of the
// program, its own folders; logging off.
inline bool prepare_store(std::string& error)
{
    reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0);
    {
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
        if (!admin || !admin->add_store(u"SMS", error))
            return false;
    }
    ChatModel first;
    return true;
}

// What a program reading the store straight from SQLite would keep of a
// message: the properties the chat model reads, as UTF-16 texts.
struct PlainMessage {
    uint32_t flags = 0;
    int64_t modified = 0;
    std::u16string subject;
    std::u16string sender_name;
    std::u16string sender_address;
    std::u16string message_class;
    std::vector<std::pair<std::u16string, std::u16string>> recipients;
};

// The baselines' reads: a message's properties and, for one written on the
// phone, its recipients, by row, through two prepared statements.
class PlainReader {
public:
    explicit PlainReader(sqlite3* db)
    {
        sqlite3_prepare_v2(db,
            "SELECT flags, modified, subject, sender_name, sender_address, message_class FROM messages WHERE id = ?",
            -1, &m_message, nullptr);
        sqlite3_prepare_v2(db, "SELECT display_name, email_address FROM recipients WHERE message = ? ORDER BY row", -1,
            &m_recipients, nullptr);
    }
    ~PlainReader()
    {
        sqlite3_finalize(m_message);
        sqlite3_finalize(m_recipients);
    }
    PlainReader(const PlainReader&) = delete;
    PlainReader& operator=(const PlainReader&) = delete;

    bool read(int64_t row, PlainMessage& message)
    {
        sqlite3_bind_int64(m_message, 1, row);
        bool found = sqlite3_step(m_message) == SQLITE_ROW;
        if (found) {
            message.flags = uint32_t(sqlite3_column_int64(m_message, 0));
            message.modified = sqlite3_column_int64(m_message, 1);
            message.subject = text(m_message, 2);
            message.sender_name = text(m_message, 3);
            message.sender_address = text(m_message, 4);
            message.message_class = text(m_message, 5);
        }
        sqlite3_reset(m_message);
        if (!found || !(message.flags & host::MSGFLAG_FROMME))
            return found;
        sqlite3_bind_int64(m_recipients, 1, row);
        while (sqlite3_step(m_recipients) == SQLITE_ROW)
            message.recipients.emplace_back(text(m_recipients, 0), text(m_recipients, 1));
        sqlite3_reset(m_recipients);
        return true;
    }

private:
    static std::u16string text(sqlite3_stmt* statement, int column)
    {
        const void* units = sqlite3_column_text16(statement, column);
        if (!units)
            return {};
        return std::u16string(
            static_cast<const char16_t*>(units), size_t(sqlite3_column_bytes16(statement, column)) / 2);
    }

    sqlite3_stmt* m_message = nullptr;
    sqlite3_stmt* m_recipients = nullptr;
};

// The rows of a folder's messages in the order of its contents table.
inline std::vector<int64_t> plain_listing(sqlite3* db, int64_t folder)
{
    std::vector<int64_t> rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM messages WHERE folder = ? ORDER BY entered", -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, folder);
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return rows;
}

// The baselines' moves: every row to `target`, in batches of `batch` rows
// with one transaction each and a prepared statement.
inline void plain_moves_in_batches(sqlite3* db, const std::vector<int64_t>& rows, int64_t target, size_t batch)
{
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE messages SET folder = ? WHERE id = ?", -1, &update, nullptr);
    for (size_t first = 0; first < rows.size(); first += batch) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t i = first; i < std::min(rows.size(), first + batch); ++i) {
            sqlite3_bind_int64(update, 1, target);
            sqlite3_bind_int64(update, 2, rows[i]);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(update);
}

// The store file for a baseline, opened as the program's store opens it.
inline sqlite3* open_plain_store()
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(host::Device::the().store_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    return db;
}

// A folder's row by its path below the top folder of the SMS store.
inline int64_t folder_row(std::u16string_view path)
{
    std::string error;
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    std::optional<int64_t> store = admin ? admin->sms_store() : std::nullopt;
    std::optional<int64_t> folder = store ? admin->find_folder(*store, path) : std::nullopt;
    return folder.value_or(0);
}

}
