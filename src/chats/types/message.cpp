#include "chats/types/message.h"

Address Message::counterpart() const
{
    if ((flags & flag_from_me) == 0)
        return address;
    if (recipients.empty())
        return {};
    return recipients.front();
}

bool Message::loaded() const
{
    Address other = counterpart();
    return !other.name.empty() || !other.number.empty();
}

int message_order(const Message& a, const Message& b)
{
    if (a.id == b.id)
        return 0;
    if (a.time != b.time)
        return a.time < b.time ? -1 : 1;
    return a.id < b.id ? -1 : 1;
}
