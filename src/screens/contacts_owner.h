#pragma once

struct Chat;

// What the contacts screen asks of the screen that owns it (the main
// screen, which also owns the chat screen).
class ContactsOwner {
public:
    virtual ~ContactsOwner() = default;
    // The picked recipient's conversation becomes the open one and shows.
    virtual void open_chat(const Chat& chat) = 0;
    // The copies of the open chat changed: its screen shows them again.
    virtual void copies_changed() = 0;
};
