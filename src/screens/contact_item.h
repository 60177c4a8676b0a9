#pragma once
#include "chats/types/number_entry.h"
#include "draw/colour.h"
#include "screens/contact_filter.h"
#include "widgets/list_item.h"

#include <cstddef>
#include <string_view>

class Element;
class FormContacts;
class Properties;
class TextBox;

// One row of the contacts screen: the name (or the number, for an entry
// whose name is empty or is the number itself) with the part that matches
// the filter in the filtered colour, the number under it when both are
// shown, the label ("mobile", "home", ...), and in multiple mode the place
// of a check box, which shows checked for a chosen copy, or the marker of
// the open chat's own number instead.
class ContactItem final : public ListItem {
public:
    ContactItem(Properties& properties, const FormContacts& screen);

    void refresh(VList& list, bool first_time) override;

    // What the row shows, as of its last refresh.
    const NumberEntry& entry() const { return m_entry; }
    TextBox& title() const { return *m_title; }
    TextBox& number() const { return *m_number; }
    TextBox& type() const { return *m_type; }
    Element& active() const { return *m_active; }
    Element& checkbox() const { return *m_checkbox; }
    Element& checkbox_place() const { return *m_checkbox_place; }

private:
    // The text with the filter's length from `match` on in the filtered
    // colour, the rest in the box's own; the plain text without a match.
    void show(TextBox& box, std::u16string_view text, size_t match) const;

    const FormContacts& m_screen;
    NumberEntry m_entry;
    bool m_multi_mode = false;
    ContactFilter m_filter;
    Colour m_filtered_colour;
    TextBox* m_title = nullptr; // children belong to the element tree
    TextBox* m_number = nullptr;
    TextBox* m_type = nullptr;
    Element* m_active = nullptr;
    Element* m_checkbox = nullptr;
    Element* m_checkbox_place = nullptr;
};
