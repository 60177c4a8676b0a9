#include "screens/contact_filter.h"

#include "host/text.h"

ContactFilter::ContactFilter(std::u16string_view typed)
    : m_text(typed)
{
    host::char_lower_buff(m_text.data(), m_text.size());
}

std::u16string_view ContactFilter::lowered(std::u16string_view text) const
{
    m_buffer.assign(text);
    host::char_lower_buff(m_buffer.data(), m_buffer.size());
    return m_buffer;
}

size_t ContactFilter::name_match(std::u16string_view name) const
{
    if (name.empty() || m_text.empty())
        return none;
    std::u16string_view lower = lowered(name);
    // An occurrence inside a word does not count, but a later one at a word
    // start does: "an" in "Joanna Anders" is found at the second word.
    for (size_t at = lower.find(m_text); at != none; at = lower.find(m_text, at + 1)) {
        if (at == 0 || lower[at - 1] == u' ')
            return at;
    }
    return none;
}

size_t ContactFilter::number_match(std::u16string_view number) const
{
    if (number.empty() || m_text.empty())
        return none;
    return lowered(number).find(m_text);
}

bool ContactFilter::passes(const NumberEntry& entry) const
{
    if (m_text.empty())
        return true;
    return name_match(entry.name) != none || number_match(entry.number) != none;
}
