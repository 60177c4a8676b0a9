#pragma once
#include <cstdint>

struct Chat;

// What changed in the chat list. `index` is a position in the chat list for
// the chat events and a message position for the message events.
enum class ChatEventKind : int32_t {
    ChatInserted = 1, // a chat was inserted at `index`
    ChatChanged = 2, // the chat at `index` got a new contact id and maybe name
    ChatRemoved = 3, // the chat at `index` left the list
    MessageAppended = 4, // a message was appended to `chat` at `index`
    MessageRemoved = 6, // the message at `index` was removed from `chat`
};

struct ChatEvent {
    ChatEventKind kind;
    int32_t index;
    Chat* chat = nullptr; // for the kinds that name one

    bool operator==(const ChatEvent&) const = default;
};

// Told of every change of the chat list, synchronously, from inside the
// operation that made it; a listener must not change the list meanwhile.
class ChatListener {
public:
    virtual ~ChatListener() = default;
    virtual void on_chat_event(const ChatEvent& event) = 0;
};

// Told how far a long operation has come, as a fraction from 0 to 1.
class ProgressListener {
public:
    virtual ~ProgressListener() = default;
    virtual void on_progress(double fraction) = 0;
};
