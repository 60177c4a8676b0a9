/*
 * Finds the length limit of a text by looking up its characters in a sorted table.
 */
#include "screens/gsm_alphabet.h"

#include <algorithm>

namespace {

constexpr int s_gsm_limit = 160;
constexpr int s_unicode_limit = 70;

static_assert(std::is_sorted(GSM_ALPHABET.begin(), GSM_ALPHABET.end()), "the search needs the table in order");
static_assert(std::adjacent_find(GSM_ALPHABET.begin(), GSM_ALPHABET.end()) == GSM_ALPHABET.end());

}

bool is_gsm_character(char16_t character)
{
    return std::binary_search(GSM_ALPHABET.begin(), GSM_ALPHABET.end(), character);
}

// One character outside the table lowers the limit for the whole text from 160 to 70; an empty
// text gets 160.
int sms_character_limit(std::u16string_view text)
{
    for (char16_t character : text) {
        if (!is_gsm_character(character))
            return s_unicode_limit;
    }
    return s_gsm_limit;
}
