#pragma once
#include "host/window_messages.h"

#include <cstdint>

// A receiver of every message of the main window, before the window's
// default processing (the contacts access hears the contacts database's
// change messages this way). Setting it attaches it to the window, so it can
// ask for the messages it wants to be sent there.
class MessageHook {
public:
    virtual ~MessageHook() = default;
    virtual void attach(host::WindowHandle window) = 0;
    virtual void on_window_message(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};
