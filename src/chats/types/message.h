#pragma once
#include "chats/types/address.h"
#include "chats/types/message_time.h"
#include "chats/types/shared_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

// The standard folder of the store a message was found in.
enum class FolderKind : int32_t { Incoming = 0, Sent = 1, Drafts = 2, Outbox = 3 };

constexpr int folder_kind_count = 4;

// The position of a kind in per-kind arrays such as the id pools.
inline int kind_index(FolderKind kind)
{
    return static_cast<int>(kind);
}

// One SMS as the program knows it. At first only the identifier and the
// folder kind are known (that is all the chat cache keeps); the rest is read
// from the store when something needs it.
struct Message {
    static constexpr uint32_t flag_read = 0x01;
    static constexpr uint32_t flag_from_me = 0x20; // written on this phone

    EntryId id; // empty when the message has none
    Address address; // the sender of a received message
    std::vector<Address> recipients; // the recipients of one written here
    std::u16string text;
    MessageTime time; // last modification, local time
    uint32_t flags = 0;
    int32_t report = 0; // 0 ordinary, 1 delivery report, 2 non-delivery report
    FolderKind kind = FolderKind::Incoming;
    std::u16string date_text; // short date in the user's locale, once loaded
    std::u16string time_text; // time without seconds, once loaded

    bool unread() const { return (flags & flag_read) == 0; }
    // The other end of the conversation: the first recipient of a message
    // written here (none when it has no recipients), else the sender.
    Address counterpart() const;
    // The same in place: nullptr for a message written here that has no
    // recipients.
    const Address* other_end() const;
    bool loaded() const;
};

// Messages with equal identifiers are the same message; others order by
// time, and by identifier when the times are equal. Negative, 0, positive.
int message_order(const Message& a, const Message& b);

inline bool operator<(const Message& a, const Message& b)
{
    return message_order(a, b) < 0;
}
