/*
 * Orders chats by their newest message, then by key.
 */
#include "chats/types/chat.h"

const Message& Chat::last_message() const
{
    // Static, so the returned reference outlives the call.
    static const Message none;
    return messages.empty() ? none : messages.back();
}

bool chat_before(const Chat& a, const Chat& b)
{
    if (a.key == b.key)
        return false;
    int order = message_order(a.last_message(), b.last_message());
    if (order != 0)
        return order > 0;
    return a.key > b.key;
}
