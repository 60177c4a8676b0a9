#pragma once
#include "chats/chat_model.h"
#include "core/registry_access.h"
#include "host/contacts_database.h"
#include "host/store_admin.h"
#include "host/text.h"

#include <cstdio>
#include <memory>
#include <string>

// The phone of the chat benchmarks: 500 chats of 40 messages each in the
// program's own folders, as after months of use, and 1,000 contacts of which
// the first 500 are the chats' correspondents.
namespace bench {

constexpr int s_chats = 500;
constexpr int s_messages_per_chat = 40;
constexpr int s_contacts = 1000;

inline std::u16string number_of(int chat)
{
    std::string digits = std::to_string(1000000 + chat * 7919 % 9000000);
    return u"+7916" + host::to_utf16(digits);
}

inline bool fill_store(std::string& error)
{
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    if (!admin)
        return false;
    int64_t store = *admin->sms_store();
    std::optional<int64_t> incoming = admin->find_folder(store, u"Pellora/Incoming");
    std::optional<int64_t> sent = admin->find_folder(store, u"Pellora/Sent");
    if (!incoming || !sent) {
        error = "no own folders";
        return false;
    }
    std::vector<host::NewMessage> received;
    std::vector<host::NewMessage> written;
    int64_t time = 133500000000000000LL;
    for (int m = 0; m < s_messages_per_chat; ++m) {
        for (int chat = 0; chat < s_chats; ++chat) {
            host::NewMessage message;
            message.record.subject = u"Сообщение номер " + host::to_utf16(std::to_string(m)) + u" для беседы";
            message.record.modified = time += 10000000;
            message.record.message_class = u"IPM.SMStext";
            if ((m + chat) % 2 == 0) {
                message.record.flags = host::MSGFLAG_READ;
                message.record.sender_name = number_of(chat);
                message.record.sender_address = number_of(chat);
                received.push_back(std::move(message));
            } else {
                message.record.flags = host::MSGFLAG_READ | host::MSGFLAG_FROMME;
                host::RecipientRecord recipient;
                recipient.type = host::MAPI_TO;
                recipient.display_name = number_of(chat);
                recipient.email_address = number_of(chat);
                recipient.address_type = u"SMS";
                message.recipients.push_back(std::move(recipient));
                written.push_back(std::move(message));
            }
        }
    }
    return admin->add_messages(*incoming, received, nullptr, error)
        && admin->add_messages(*sent, written, nullptr, error);
}

inline bool fill_contacts(std::string& error)
{
    std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
    if (!contacts)
        return false;
    for (int i = 0; i < s_contacts; ++i) {
        host::Contact contact;
        contact.first_name = u"Имя" + host::to_utf16(std::to_string(i));
        contact.last_name = u"Фамилия";
        std::u16string mobile = i < s_chats ? number_of(i) : u"+7903" + host::to_utf16(std::to_string(2000000 + i));
        contact.phones = { { host::PIMPR_MOBILE_TELEPHONE_NUMBER, mobile },
            { host::PIMPR_HOME_TELEPHONE_NUMBER, u"+7495" + host::to_utf16(std::to_string(3000000 + i)) } };
        if (!contacts->add(contact, error))
            return false;
    }
    return true;
}

// On a device with an empty store database: the SMS store, the program's
// own folders made by a first run, the messages and contacts, and the chat
// cache written by a run that rebuilt the chats. False, with the reason on
// stderr, when any of it fails.
inline bool fill_chat_phone(const char* program)
{
    std::string error;
    reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0);
    {
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
        if (!admin || !admin->add_store(u"SMS", error)) {
            std::fprintf(stderr, "%s: no store: %s\n", program, error.c_str());
            return false;
        }
    }
    {
        ChatModel first;
    }
    if (!fill_store(error) || !fill_contacts(error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    ChatModel model;
    if (model.chat_count() != s_chats) {
        std::fprintf(stderr, "%s: %d chats built\n", program, model.chat_count());
        return false;
    }
    return true;
}

}
