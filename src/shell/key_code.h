#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class LogStream;

// The program's own key codes. Skins bind a button to a key by its name, and
// the log prints keys by name.
enum class KeyCode : int {
    None = 0,
    Shift = 1,
    Ctrl = 2,
    Alt = 3,
    Left = 4,
    Right = 5,
    Up = 6,
    Down = 7,
    Esc = 8,
    Enter = 9,
    Space = 10,
    Backspace = 11,
    Del = 12,
    Insert = 13,
    Home = 14,
    End = 15,
    PageDown = 16,
    PageUp = 17,
    Tab = 18,
    ContextMenu = 19,
    A = 20, // "A" to "Z": 20 to 45
    Z = 45,
    Digit0 = 46, // "0" to "9": 46 to 55
    Digit9 = 55,
    Star = 56,
    Pound = 57,
    CallMake = 58,
    CallEnd = 59,
    Slide = 60,
    SoftLeft = 61,
    SoftRight = 62,
    VolumeUp = 63,
    VolumeDown = 64,
};

struct KeyName {
    KeyCode code;
    const char16_t* name; // nullptr in the closing record
};

// The name table in its fixed order (the call keys come before "*" and "#"),
// closed by a record without a name.
std::span<const KeyName> key_names();

// The phone's virtual key to the program's key; keys not in the table are
// None. The escape key is the phone's back key, so it gives Backspace.
KeyCode key_code_of_virtual_key(uint32_t virtual_key);

// nullptr for a code that is not in the table.
const char16_t* key_name(KeyCode code);

// The first key whose whole name equals `name` exactly (case matters).
std::optional<KeyCode> key_code_of_name(std::u16string_view name);

// Prints the key's name; a code outside the table prints nothing.
LogStream& operator<<(LogStream& stream, KeyCode code);
