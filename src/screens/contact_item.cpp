/*
 * Fills a list row from the contacts screen's entry at the row's index. Each refresh first copies
 * the entry, mode, filter and colour, so that the texts, highlights and marks set afterwards all
 * come from the same state.
 */
#include "screens/contact_item.h"

#include "screens/form_contacts.h"
#include "screens/screen_node.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

ContactItem::ContactItem(Properties& properties, const FormContacts& screen)
    : m_screen(screen)
    , m_multi_mode(screen.multi_mode())
{
    load_screen_node(*this, properties, u"ContactItem");
    m_title = &require<TextBox>(u"title");
    m_number = &require<TextBox>(u"number");
    m_type = &require<TextBox>(u"type");
    m_active = &require<Element>(u"active");
    m_checkbox = &require<Element>(u"checkbox");
    m_checkbox_place = &require<Element>(u"checkbox_place");
    m_checkbox_place->set_visible(m_multi_mode);
}

void ContactItem::refresh(VList& list, bool)
{
    const NumberEntry* entry = m_screen.entry_at(list.index_of(*this));
    if (!entry)
        return;
    m_entry = *entry;
    m_multi_mode = m_screen.multi_mode();
    m_filter = m_screen.filter();
    m_filtered_colour = m_screen.filtered_colour();

    const NumberEntry& e = m_entry;
    // A number standing in as the title is matched anywhere, as numbers are; name_match would miss
    // "171" in "+49171".
    if (e.name.empty() || e.name == e.number)
        show(*m_title, e.number, m_filter.number_match(e.number));
    else
        show(*m_title, e.name, m_filter.name_match(e.name));

    bool both = !e.name.empty() && !e.number.empty() && e.name != e.number;
    if (both)
        show(*m_number, e.number, m_filter.number_match(e.number));
    m_number->set_visible(both);

    m_type->set_text(e.label);

    m_checkbox_place->set_visible(m_multi_mode);
    // The previous refresh may have left either mark showing, so both are cleared before at most
    // one is shown.
    m_active->set_visible(false);
    m_checkbox->set_visible(false);
    if (!m_multi_mode)
        return;
    if (e.key == m_screen.selection_key())
        m_active->set_visible(true);
    else
        m_checkbox->set_visible(e.selected != 0);
}

void ContactItem::show(TextBox& box, std::u16string_view text, size_t match) const
{
    if (match == ContactFilter::none || m_filter.empty()) {
        box.set_text(text);
        return;
    }
    // The match position comes from the lower-cased copy, which has the same length as the text.
    // For "an" in "Joanna Anders" it is 7, giving "Joanna ", "An" and "ders".
    size_t length = m_filter.text().size();
    box.set_text(text.substr(0, match));
    box.append_text(text.substr(match, length), box.font(), m_filtered_colour);
    box.append_text(text.substr(match + length), box.font(), box.colour());
}
