/*
 * Treats text with a digit in it as a number: "ab 12" gets the key 12 and stays whole as the
 * number.
 */
#include "chats/types/number_entry.h"

#include "chats/types/number_key.h"

NumberEntry number_entry_from_text(std::u16string_view text)
{
    NumberEntry entry;
    entry.key = number_key(text);
    if (entry.key.empty()) {
        entry.name = text;
        entry.key = text;
    } else {
        entry.number = text;
    }
    return entry;
}
