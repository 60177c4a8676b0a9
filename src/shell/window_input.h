#pragma once
#include "host/window_messages.h"
#include "shell/input_events.h"

#include <string_view>

class ApplicationListener;

// The screen layer's input entry points (they reach the top form).
class InputTarget {
public:
    virtual ~InputTarget() = default;
    virtual void on_pointer_move(const PointerMove& move) = 0;
    virtual void on_pointer_button(const PointerEvent& event) = 0;
    virtual void on_key(const KeyEvent& event) = 0;
    virtual void on_char(std::u16string_view text) = 0;
};

// The window procedure's input part: turns key, character and stylus
// messages into input records, logs every key, and offers a key to the
// listener before the top form. The release of the stylus is delivered when
// the capture ends, so a capture lost without a lift arrives as a cancelled
// release at the "stylus down" position.
class WindowInput {
public:
    static constexpr int s_stylus_down = -1000000;

    // True when the message was an input message (handled here).
    // `message_time` is the time of the message being handled.
    bool handle(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam, uint32_t message_time,
        ApplicationListener* listener, InputTarget& target);

    int release_x() const { return m_release_x; }
    int release_y() const { return m_release_y; }

private:
    void log_key(const char* label, uintptr_t wparam, KeyCode code, intptr_t lparam);

    int m_release_x = 0;
    int m_release_y = 0;
};
