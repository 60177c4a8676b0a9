#pragma once
#include "chats/types/message.h"

#include <cstdint>
#include <string>
#include <vector>

// One conversation: the messages exchanged with one correspondent, oldest
// first. Chats are grouped by key, the last seven digits of the number, so
// +7 916 123-45-67 and 8 916 1234567 meet in one chat.
struct Chat {
    std::vector<Message> messages;
    std::u16string name; // contact name or sender name; may be empty
    std::u16string number; // phone number, or a network sender's address
    std::u16string key; // never empty for a chat in the model
    int32_t contact_id = -1; // -1: no contact
    int32_t unread = 0; // unread incoming messages not yet seen in the chat screen
    std::u16string unsent_text; // typed and not sent; kept only while the program runs

    const std::u16string& display_name() const { return name.empty() ? number : name; }
    // The newest message; a default message when the chat is empty.
    const Message& last_message() const;
};

// Display order: the chat with the later last message first; equal last
// messages put the greater key first; equal keys are the same chat.
bool chat_before(const Chat& a, const Chat& b);
