/*
 * Scans text for digits: number_key from the end for a grouping key, extract_number from the start
 * for the longest run.
 */
#include "chats/types/number_key.h"

#include <algorithm>

namespace {

constexpr size_t key_length = 7;

bool is_digit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

// Characters that may stand inside a written number without ending it.
bool is_number_separator(char16_t unit)
{
    return unit == u' ' || unit == u'(' || unit == u')' || unit == u'+' || unit == u'-';
}

}

std::u16string number_key(std::u16string_view number)
{
    std::u16string key;
    for (auto unit = number.rbegin(); unit != number.rend() && key.size() < key_length; ++unit) {
        if (is_digit(*unit))
            key.push_back(*unit);
    }
    // The digits were collected backwards, so 1234567 stands as 7654321 until here.
    std::reverse(key.begin(), key.end());
    return key;
}

std::u16string extract_number(std::u16string_view text)
{
    std::u16string run;
    std::u16string best;
    auto end_run = [&] {
        // Strictly longer, so the first of equals stays; the floor of 1 drops a lone digit or
        // plus.
        if (run.size() > std::max<size_t>(best.size(), 1))
            best = run;
        run.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        bool last = i + 1 == text.size();
        if (is_digit(unit)) {
            run.push_back(unit);
            if (last)
                end_run();
            continue;
        }
        if (unit == u'+' && run.empty()) {
            run.push_back(unit);
            continue;
        }
        // A separator as the last character must end the run, or the number before it would be
        // lost.
        if (!run.empty() && is_number_separator(unit) && !last)
            continue;
        end_run();
    }
    return best;
}
