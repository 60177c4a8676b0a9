// The chat cache is a file on the phone that anything may have damaged: any
// bytes must load without a crash, and what loads must keep the chat model's
// rules (every chat keyed, 1 to 20000 messages of a known kind with an
// identifier each).
#include "chats/chat_cache.h"

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "cache load broken: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::unique_ptr<Chat>> chats;
    bool loaded = parse_cache(SharedBytes(data, size), chats);
    check(!loaded || size >= 4, "a file without a version loaded");
    for (const std::unique_ptr<Chat>& chat : chats) {
        check(!chat->key.empty(), "a chat without a key");
        check(!chat->messages.empty() && chat->messages.size() <= 20000, "a message count out of range");
        for (const Message& message : chat->messages) {
            check(!message.id.empty(), "a message without an identifier");
            check(kind_index(message.kind) >= 0 && kind_index(message.kind) < folder_kind_count, "a bad kind");
        }
    }
    return 0;
}
