/*
 * Picks a message's other end by its from-me flag, judges by that end whether the message is
 * loaded, and orders messages.
 */
#include "chats/types/message.h"

Address Message::counterpart() const
{
    const Address* other = other_end();
    return other ? *other : Address();
}

const Address* Message::other_end() const
{
    if ((flags & flag_from_me) == 0)
        return &address;
    return recipients.empty() ? nullptr : &recipients.front();
}

bool Message::loaded() const
{
    const Address* other = other_end();
    return other && (!other->name.empty() || !other->number.empty());
}

int message_order(const Message& a, const Message& b)
{
    // Identifiers come first, so a copy whose time is not yet read still equals its loaded twin.
    if (a.id == b.id)
        return 0;
    if (a.time != b.time)
        return a.time < b.time ? -1 : 1;
    return a.id < b.id ? -1 : 1;
}
