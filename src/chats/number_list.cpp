/*
 * Keeps entries in a vector for display order and a map from key to vector position for lookup.
 * Adding writes both; removing and sorting move existing entries and must rebuild the map through
 * reindex, or lookups would land on the wrong entry. The version rises with such changes, while
 * setting a selection flag alone leaves it as it is.
 */
#include "chats/number_list.h"

#include <algorithm>

bool number_before(const NumberEntry& a, const NumberEntry& b)
{
    if (a.selected != b.selected)
        return a.selected > b.selected;
    if (a.name != b.name)
        return a.name < b.name;
    if (a.label == b.label)
        return a.number < b.number;
    return a.label < b.label;
}

const NumberEntry* NumberList::find(std::u16string_view key) const
{
    auto found = m_positions.find(std::u16string(key));
    return found == m_positions.end() ? nullptr : &m_entries[found->second];
}

void NumberList::add(NumberEntry entry)
{
    ++m_version;
    auto found = m_positions.find(entry.key);
    if (found != m_positions.end()) {
        m_entries[found->second] = std::move(entry);
        return;
    }
    // The map takes its copy of the key before the move below takes the entry's strings; the size
    // before the push is the new position.
    m_positions.emplace(entry.key, m_entries.size());
    m_entries.push_back(std::move(entry));
}

// The reference lasts until the list next grows, shrinks or is sorted. The key in it must stay
// unchanged, since the map finds the entry by it.
NumberEntry& NumberList::find_or_add(const NumberEntry& entry)
{
    auto found = m_positions.find(entry.key);
    if (found != m_positions.end())
        return m_entries[found->second];
    ++m_version;
    m_positions.emplace(entry.key, m_entries.size());
    m_entries.push_back(entry);
    return m_entries.back();
}

void NumberList::remove_contact(int32_t contact_id)
{
    size_t before = m_entries.size();
    // An id of -1 would take out the entries without a contact.
    std::erase_if(m_entries, [contact_id](const NumberEntry& entry) { return entry.contact_id == contact_id; });
    if (m_entries.size() != before) {
        ++m_version;
        reindex();
    }
}

void NumberList::clear()
{
    ++m_version;
    m_entries.clear();
    m_positions.clear();
}

void NumberList::set_selected(int position, bool selected)
{
    // Positions out of range are ignored, and the list is not sorted again, so the entry stays
    // where it is.
    if (position >= 0 && position < size())
        m_entries[size_t(position)].selected = selected ? 1 : 0;
}

void NumberList::select_by_key(std::u16string_view key)
{
    for (NumberEntry& entry : m_entries)
        entry.selected = !key.empty() && entry.key == key ? 1 : 0;
    sort(key);
}

void NumberList::sort(std::u16string_view selection_key)
{
    ++m_version;
    if (selection_key.empty()) {
        std::stable_sort(m_entries.begin(), m_entries.end(), number_before);
    } else {
        std::stable_sort(
            m_entries.begin(), m_entries.end(), [selection_key](const NumberEntry& a, const NumberEntry& b) {
                // The key outranks the selected flag here, so its entry leads even when others are
                // marked.
                bool a_first = a.key == selection_key;
                bool b_first = b.key == selection_key;
                if (a_first != b_first)
                    return a_first;
                return number_before(a, b);
            });
    }
    reindex();
}

std::vector<NumberEntry> NumberList::selected() const
{
    std::vector<NumberEntry> entries;
    for (const NumberEntry& entry : m_entries) {
        if (entry.selected)
            entries.push_back(entry);
    }
    return entries;
}

std::vector<std::u16string> NumberList::selected_numbers() const
{
    std::vector<std::u16string> numbers;
    for (const NumberEntry& entry : m_entries) {
        if (entry.selected)
            numbers.push_back(entry.number);
    }
    return numbers;
}

void NumberList::reindex()
{
    m_positions.clear();
    for (size_t position = 0; position < m_entries.size(); ++position)
        m_positions.emplace(m_entries[position].key, position);
}
