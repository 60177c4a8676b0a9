#pragma once
#include "chats/chat_cache.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

// The chat cache of the current device, read with the program's own reader:
// how many distinct message identifiers it holds, and how many times one
// stood again in a chat that already had it (a message filed twice). A
// message sent to several numbers is in several chats, once in each.
struct CachedIdentifiers {
    size_t distinct = 0;
    size_t repeated = 0;
};

inline CachedIdentifiers cached_identifiers()
{
    std::vector<std::unique_ptr<Chat>> chats;
    std::array<std::vector<EntryId>, folder_kind_count> pools;
    EXPECT_TRUE(load_cache_file(chats, pools));
    std::set<EntryId> distinct;
    CachedIdentifiers count;
    for (const std::unique_ptr<Chat>& chat : chats) {
        std::set<EntryId> in_chat;
        for (const Message& message : chat->messages) {
            count.repeated += !in_chat.insert(message.id).second;
            distinct.insert(message.id);
        }
    }
    count.distinct = distinct.size();
    return count;
}
