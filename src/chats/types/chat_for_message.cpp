#include "chats/types/chat_for_message.h"

#include "chats/types/number_key.h"

namespace {

// Numbers group by their last seven digits; an address without digits (a
// network name such as MTS) groups by itself.
std::u16string key_of_number(const std::u16string& number)
{
    std::u16string key = number_key(number);
    return key.empty() ? number : key;
}

}

Chat chat_for_message(const Message& message)
{
    Chat chat;
    if (message.report > 0) {
        std::u16string number = extract_number(message.text);
        if (!number.empty()) {
            chat.key = key_of_number(number);
            chat.number = std::move(number);
            return chat;
        }
    }
    Address other = message.counterpart();
    chat.name = std::move(other.name);
    chat.number = std::move(other.number);
    chat.key = chat.number.empty() ? chat.name : key_of_number(chat.number);
    return chat;
}

Chat chat_for_entry(const NumberEntry& entry)
{
    Chat chat;
    chat.name = entry.name;
    chat.number = entry.number;
    chat.key = entry.key.empty() ? entry.name : entry.key;
    chat.contact_id = entry.contact_id;
    return chat;
}
