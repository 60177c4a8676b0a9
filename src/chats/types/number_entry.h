#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// One phone number the program can write to: a number of a contact, or the
// number of a chat that matches no contact. The recipient picker lists them.
struct NumberEntry {
    std::u16string name; // contact display name, or the chat's name
    std::u16string number;
    std::u16string label; // "mobile", "business", "home"; empty for a chat's own number
    // number_key of the number; a chat's key for an entry made from a chat;
    // for a typed text without digits, that text (which is then the name too).
    std::u16string key;
    int32_t contact_id = -1; // -1: no contact
    uint8_t selected = 0; // marked in the recipient picker

    bool operator==(const NumberEntry&) const = default;
};

// The entry of a number typed or handed over as text: the number is the
// text and the key its number_key; a text without digits is a name, so name
// and key are the text and the number stays empty.
NumberEntry number_entry_from_text(std::u16string_view text);
