/*
 * Derives a chat's key and first fields from a message or a picked number. For a delivery report
 * the number in its text comes first, and both message functions test for it the same way, so key
 * and number agree.
 */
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

std::u16string chat_key_for_message(const Message& message)
{
    if (message.report > 0) {
        std::u16string number = extract_number(message.text);
        if (!number.empty())
            return key_of_number(number);
    }
    // Ordinary messages get here, and so do reports whose text holds no number.
    const Address* other = message.other_end();
    // A message written here without recipients gets an empty key.
    if (!other)
        return {};
    return other->number.empty() ? other->name : key_of_number(other->number);
}

Chat chat_for_message(const Message& message)
{
    Chat chat;
    chat.key = chat_key_for_message(message);
    if (message.report > 0) {
        std::u16string number = extract_number(message.text);
        if (!number.empty()) {
            chat.number = std::move(number);
            // Returning here leaves the name empty, so the number is displayed.
            return chat;
        }
    }
    if (const Address* other = message.other_end()) {
        chat.name = other->name;
        chat.number = other->number;
    }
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
