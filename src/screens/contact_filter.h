#pragma once
#include "chats/types/number_entry.h"

#include <cstddef>
#include <string>
#include <string_view>

// What the user typed into the contacts screen's filter, lower-cased as the
// phone lower-cases, and where it matches a name or a number. Names match
// only at the start of a word, so "an" finds Anna Berg but not Joanna;
// numbers match anywhere, so "17" finds +49 171 and 0171. The filter, the
// names and the numbers are all compared lower-cased.
class ContactFilter {
public:
    static constexpr size_t none = std::u16string_view::npos;

    ContactFilter() = default;
    explicit ContactFilter(std::u16string_view typed);

    // The lower-cased text; empty lets every entry pass.
    const std::u16string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }

    // Where the filter starts in the name at position 0 or right after a
    // space: the first such occurrence, `none` when there is none (or the
    // name or the filter is empty).
    size_t name_match(std::u16string_view name) const;
    // The first occurrence of the filter in the number, or `none`.
    size_t number_match(std::u16string_view number) const;
    // The entry's name matches at a word start or its number holds the
    // filter; every entry passes an empty filter.
    bool passes(const NumberEntry& entry) const;

private:
    // The text lower-cased into the reused buffer.
    std::u16string_view lowered(std::u16string_view text) const;

    std::u16string m_text;
    // Filtering a long number list lower-cases every name and number: one
    // buffer serves them all.
    mutable std::u16string m_buffer;
};
