#pragma once
#include "bench_phone.h"
#include "chats/chat_model.h"

#include <cstdio>
#include <string>

// The phone of the chat benchmarks: 500 chats of 40 messages each in the
// program's own folders, as after months of use, and 1,000 contacts of which
// the first 500 are the chats' correspondents.
namespace bench {

constexpr Conversations s_chat_phone { 500, 40, 0 };
constexpr int s_chat_phone_contacts = 1000;

// On a device with an empty store database: the SMS store, the program's
// own folders made by a first run, the messages and contacts, and the chat
// cache written by a run that rebuilt the chats. False, with the reason on
// stderr, when any of it fails.
inline bool fill_chat_phone(const char* program)
{
    std::string error;
    if (!prepare_store(error) || !file_conversations(s_chat_phone, u"Pellora/Incoming", u"Pellora/Sent", error)
        || !fill_contacts(s_chat_phone_contacts, s_chat_phone.chats, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    ChatModel model;
    if (model.chat_count() != s_chat_phone.chats) {
        std::fprintf(stderr, "%s: %d chats built\n", program, model.chat_count());
        return false;
    }
    return true;
}

}
