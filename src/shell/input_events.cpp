#include "shell/input_events.h"

namespace {

constexpr uint32_t s_previous_state_bit = 1u << 30;
constexpr uint32_t s_hotkey_release_bit = 0x1000;

}

KeyEvent key_down_event(uintptr_t wparam, intptr_t lparam)
{
    bool repeat = (uint32_t(lparam) & s_previous_state_bit) != 0;
    return KeyEvent { int(key_code_of_virtual_key(uint32_t(wparam))), true, !repeat };
}

KeyEvent key_up_event(uintptr_t wparam)
{
    return KeyEvent { int(key_code_of_virtual_key(uint32_t(wparam))), false, true };
}

// The hot key's virtual key is in the high word of lParam, its modifiers
// (with the release flag) in the low word.
KeyEvent hotkey_event(intptr_t lparam)
{
    uint32_t data = uint32_t(lparam);
    uint32_t virtual_key = data >> 16;
    bool released = (data & s_hotkey_release_bit) != 0;
    return KeyEvent { int(key_code_of_virtual_key(virtual_key)), !released, true };
}
