#pragma once
#include <string>

// One end of an SMS: the name the store shows and the number (or, for a
// network sender, its alphanumeric address).
struct Address {
    std::u16string name;
    std::u16string number;

    bool operator==(const Address&) const = default;
};
