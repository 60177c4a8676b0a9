#pragma once
#include "chats/types/number_entry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The numbers the program can write to: every number of a contact and the
// number of every chat that matches no contact, at most one entry per key.
// The recipient picker shows them sorted: selected entries first, then by
// name; equal names by number when the labels agree, else by label.
class NumberList {
public:
    const std::vector<NumberEntry>& entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }
    const NumberEntry& at(int position) const { return m_entries[size_t(position)]; }

    const NumberEntry* find(std::u16string_view key) const;
    // Adds the entry, replacing the one with the same key where it stands.
    void add(NumberEntry entry);
    // The entry with the entry's key, appending the given one when there is
    // none.
    NumberEntry& find_or_add(const NumberEntry& entry);
    // Removes every entry of the contact.
    void remove_contact(int32_t contact_id);
    void clear();

    void set_selected(int position, bool selected);
    // Marks exactly the entries of the key and sorts them first; an empty
    // key clears every mark and sorts in the default order.
    void select_by_key(std::u16string_view key);
    // The selection-key order (entries of the key first, then the default
    // order); the default order for an empty key.
    void sort(std::u16string_view selection_key);

    // Counts the changes of which entries stand where (additions,
    // replacements, removals, sorting; not the selected flags), so a screen
    // that keeps positions into the list can tell that they went stale.
    uint64_t version() const { return m_version; }

    // Copies of the selected entries and their numbers, in list order.
    std::vector<NumberEntry> selected() const;
    std::vector<std::u16string> selected_numbers() const;

private:
    void reindex();

    std::vector<NumberEntry> m_entries;
    // Positions by key: contacts are loaded and chats matched by key, which
    // must not cost a pass over the list each.
    std::unordered_map<std::u16string, size_t> m_positions;
    uint64_t m_version = 0;
};

// The default order of two entries.
bool number_before(const NumberEntry& a, const NumberEntry& b);
