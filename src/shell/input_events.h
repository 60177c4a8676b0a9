#pragma once
#include "shell/key_code.h"

#include <cstdint>

// The input records that elements receive.
struct KeyEvent {
    int key_code = 0; // a KeyCode
    bool pressed = false; // the key went down
    bool first = true; // false for an automatic repeat of a held key

    KeyCode code() const { return KeyCode(key_code); }
};

// A stylus press or release.
struct PointerEvent {
    int x = 0; // screen coordinates
    int y = 0;
    uint32_t time = 0; // the message time, ms
    int reserved = 0;
    bool pressed = false;
    bool cancelled = false; // the capture was lost (or the form hidden) without a lift
};

struct PointerMove {
    int x = 0;
    int y = 0;
    uint32_t time = 0;
};

// The key events of the window's key messages (wParam, lParam as they came).
KeyEvent key_down_event(uintptr_t wparam, intptr_t lparam);
KeyEvent key_up_event(uintptr_t wparam);
KeyEvent hotkey_event(intptr_t lparam);
