/*
 * Translates the phone's virtual keys into key codes, and key codes to and from names. Virtual
 * keys go through range arithmetic and a switch, while both name lookups scan one constant table
 * from the top, so a new key may need an entry in each. Printing a code to the log uses the same
 * table through key_name.
 */
#include "shell/key_code.h"

#include "core/log.h"

namespace {

// The enum names just the ends of the letter and digit runs, so these rows give codes as numbers:
// "N" is the fourteenth letter, 20 + 13 = 33. A row that disagreed with that sum would give a key
// the wrong name.
constexpr KeyName s_key_names[] = {
    { KeyCode::None, u"None" },
    { KeyCode::Shift, u"Shift" },
    { KeyCode::Ctrl, u"Ctrl" },
    { KeyCode::Alt, u"Alt" },
    { KeyCode::Left, u"Left" },
    { KeyCode::Right, u"Right" },
    { KeyCode::Up, u"Up" },
    { KeyCode::Down, u"Down" },
    { KeyCode::Esc, u"Esc" },
    { KeyCode::Enter, u"Enter" },
    { KeyCode::Space, u"Space" },
    { KeyCode::Backspace, u"Backspace" },
    { KeyCode::Del, u"Del" },
    { KeyCode::Insert, u"Insert" },
    { KeyCode::Home, u"Home" },
    { KeyCode::End, u"End" },
    { KeyCode::PageDown, u"PageDown" },
    { KeyCode::PageUp, u"PageUp" },
    { KeyCode::Tab, u"Tab" },
    { KeyCode::ContextMenu, u"ContextMenu" },
    { KeyCode(20), u"A" },
    { KeyCode(21), u"B" },
    { KeyCode(22), u"C" },
    { KeyCode(23), u"D" },
    { KeyCode(24), u"E" },
    { KeyCode(25), u"F" },
    { KeyCode(26), u"G" },
    { KeyCode(27), u"H" },
    { KeyCode(28), u"I" },
    { KeyCode(29), u"J" },
    { KeyCode(30), u"K" },
    { KeyCode(31), u"L" },
    { KeyCode(32), u"M" },
    { KeyCode(33), u"N" },
    { KeyCode(34), u"O" },
    { KeyCode(35), u"P" },
    { KeyCode(36), u"Q" },
    { KeyCode(37), u"R" },
    { KeyCode(38), u"S" },
    { KeyCode(39), u"T" },
    { KeyCode(40), u"U" },
    { KeyCode(41), u"V" },
    { KeyCode(42), u"W" },
    { KeyCode(43), u"X" },
    { KeyCode(44), u"Y" },
    { KeyCode(45), u"Z" },
    { KeyCode(46), u"0" },
    { KeyCode(47), u"1" },
    { KeyCode(48), u"2" },
    { KeyCode(49), u"3" },
    { KeyCode(50), u"4" },
    { KeyCode(51), u"5" },
    { KeyCode(52), u"6" },
    { KeyCode(53), u"7" },
    { KeyCode(54), u"8" },
    { KeyCode(55), u"9" },
    { KeyCode::CallMake, u"CALL_MAKE" },
    { KeyCode::CallEnd, u"CALL_END" },
    { KeyCode::Star, u"*" },
    { KeyCode::Pound, u"#" },
    { KeyCode::Slide, u"SLIDE" },
    { KeyCode::SoftLeft, u"SOFT_LEFT" },
    { KeyCode::SoftRight, u"SOFT_RIGHT" },
    { KeyCode::VolumeUp, u"VOLUME_UP" },
    { KeyCode::VolumeDown, u"VOLUME_DOWN" },
    { KeyCode::None, nullptr },
};

}

std::span<const KeyName> key_names()
{
    // The span includes the closing record, so callers that walk it must test the name for null
    // before using it.
    return s_key_names;
}

KeyCode key_code_of_virtual_key(uint32_t virtual_key)
{
    // Letters run without gaps in both numberings, so the offset carries over: 0x43 gives 20 + 2 =
    // 22, which the table names "C".
    if (virtual_key >= 0x41 && virtual_key <= 0x5A)
        return KeyCode(int(KeyCode::A) + int(virtual_key - 0x41));
    // Digits work the same way: 0x37 gives 46 + 7 = 53, named "7".
    if (virtual_key >= 0x30 && virtual_key <= 0x39)
        return KeyCode(int(KeyCode::Digit0) + int(virtual_key - 0x30));
    switch (virtual_key) {
    case 0x10:
        return KeyCode::Shift;
    case 0x11:
        return KeyCode::Ctrl;
    case 0x12:
        return KeyCode::Alt;
    case 0x25:
        return KeyCode::Left;
    case 0x27:
        return KeyCode::Right;
    case 0x26:
        return KeyCode::Up;
    case 0x28:
        return KeyCode::Down;
    case 0x0D:
        return KeyCode::Enter;
    case 0x20:
        return KeyCode::Space;
    // Two virtual keys share one result, so KeyCode::Esc never comes out of this function,
    // although its name can still be looked up.
    case 0x08:
    case 0x1B:
        return KeyCode::Backspace;
    case 0x2E:
        return KeyCode::Del;
    case 0x2D:
        return KeyCode::Insert;
    case 0x24:
        return KeyCode::Home;
    case 0x23:
        return KeyCode::End;
    case 0x22:
        return KeyCode::PageDown;
    case 0x21:
        return KeyCode::PageUp;
    case 0x09:
        return KeyCode::Tab;
    case 0x5D:
        return KeyCode::ContextMenu;
    // 0x70 to 0x78 are the function keys F1 to F9 in the Windows numbering, which the phone uses
    // for its own buttons. 0x74 has no case and ends in the default.
    case 0x77:
        return KeyCode::Star;
    case 0x78:
        return KeyCode::Pound;
    case 0x72:
        return KeyCode::CallMake;
    case 0x73:
        return KeyCode::CallEnd;
    case 0x70:
        return KeyCode::SoftLeft;
    case 0x71:
        return KeyCode::SoftRight;
    case 0x75:
        return KeyCode::VolumeUp;
    case 0x76:
        return KeyCode::VolumeDown;
    default:
        return KeyCode::None;
    }
}

const char16_t* key_name(KeyCode code)
{
    for (const KeyName& entry : s_key_names) {
        // The closing record also carries KeyCode::None, so the null test keeps it from matching;
        // None itself is found in the first row.
        if (entry.name && entry.code == code)
            return entry.name;
    }
    return nullptr;
}

std::optional<KeyCode> key_code_of_name(std::u16string_view name)
{
    for (const KeyName& entry : s_key_names) {
        // The null test must come first, because building a string view from a null pointer is
        // undefined. An empty name equals no row and gives nullopt.
        if (entry.name && name == entry.name)
            return entry.code;
    }
    return std::nullopt;
}

LogStream& operator<<(LogStream& stream, KeyCode code)
{
    if (const char16_t* name = key_name(code))
        stream << name;
    return stream;
}
