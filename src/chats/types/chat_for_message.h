#pragma once
#include "chats/types/chat.h"
#include "chats/types/message.h"
#include "chats/types/number_entry.h"

// The chat a new message belongs in, when it has none yet: keyed by the
// number of the other end (a delivery report by the number its text names),
// by an alphanumeric sender's address itself, or by the name alone. The
// message is not added.
Chat chat_for_message(const Message& message);
// The key of that chat, without making it.
std::u16string chat_key_for_message(const Message& message);

// A new conversation with a number picked in the contacts screen; an entry
// without a key is keyed by its name.
Chat chat_for_entry(const NumberEntry& entry);
