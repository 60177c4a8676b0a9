#pragma once
#include <string>
#include <string_view>

// The grouping key of a phone number: its last seven digits, in the order
// they stand (fewer when it has fewer). Other characters are ignored, so
// +7 (916) 123-45-67 and 89161234567 share the key 1234567. No digits, no key.
std::u16string number_key(std::u16string_view number);

// The longest phone number written in a text (a delivery report names the
// number it reports about), blanks, brackets and dashes inside it dropped.
// A single digit is no number; of equally long ones the first wins.
std::u16string extract_number(std::u16string_view text);
