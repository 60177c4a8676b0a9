#include "screens/form_contacts.h"

#include "chats/chat_model.h"
#include "chats/types/chat.h"
#include "chats/types/chat_for_message.h"
#include "chats/types/number_entry.h"
#include "screen_layer/application.h"
#include "screens/contact_item.h"
#include "screens/contacts_owner.h"
#include "screens/screen_node.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

#include <string>

namespace {

constexpr Colour s_default_colour { 0, 0, 0, 255 };

// The colour of a top-level value node of the skin (`cursor_color`,
// `filtered_color`), opaque black when the skin has none.
Colour node_colour(const Properties& properties, std::u16string_view name)
{
    SkinRecord node = properties.find_named_node(name);
    return node ? properties.get_colour(node, u"color", s_default_colour) : s_default_colour;
}

// Text the action button can take: digits, blanks, plus and minus signs,
// and at least one digit. A text of signs and blanks alone names nobody: as
// a recipient it would be a chat without a number, to which nothing can be
// sent.
bool looks_like_number(std::u16string_view text)
{
    bool digit = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c != u' ' && c != u'+' && c != u'-')
            return false;
    }
    return digit;
}

}

FormContacts::FormContacts(Properties& properties, ChatModel& model, ContactsOwner& owner)
    : SkinListener(properties)
    , m_model(model)
    , m_owner(owner)
{
    bind();
}

FormContacts::~FormContacts()
{
    // The forms stack does not own its screens: a picker replaced while it
    // is shown must not stay on it.
    if (Application* application = Application::instance())
        application->remove_form(this);
}

void FormContacts::bind()
{
    load_screen_node(*this, properties(), u"FormContacts");
    m_title = &require<TextBox>(u"title");
    m_list = &require<VList>(u"list");
    m_edit = &require<TextEdit>(u"edit");
    m_close = &require<Button>(u"btnClose");
    m_write = &require<Button>(u"btnWrite");
    m_add = &require<Button>(u"btnAdd");
    m_list->set_adapter(this);
    m_edit->set_edit_listener(this);
    for (Button* button : { m_close, m_write, m_add })
        button->set_button_listener(this);

    m_filtered_colour = node_colour(properties(), u"filtered_color");
    m_edit->set_caret_colour(node_colour(properties(), u"cursor_color"));

    reset(true);
}

void FormContacts::reload_skin(Properties&)
{
    bind();
}

void FormContacts::reset(bool clear)
{
    Button& action = action_button();
    (m_multi_mode ? m_write : m_add)->set_visible(false);
    m_title->set_text(properties().translate(m_multi_mode ? u"Recipients" : u"Recipient"));
    if (clear) {
        m_resetting = true;
        m_edit->set_text(u"");
        m_resetting = false;
        action.set_visible(false);
    }
    apply_filter();
    m_list->reset(int32_t(m_filtered.size()));
}

void FormContacts::apply_filter()
{
    m_filter = ContactFilter(m_edit->text());
    m_filtered.clear();
    m_filtered_version = m_model.numbers().version();
    const std::vector<NumberEntry>& entries = m_model.numbers().entries();
    m_filtered.reserve(entries.size());
    for (size_t position = 0; position < entries.size(); ++position) {
        if (m_filter.passes(entries[position]))
            m_filtered.push_back(int32_t(position));
    }
}

bool FormContacts::filter_stale() const
{
    return m_filtered_version != m_model.numbers().version();
}

void FormContacts::tick(double seconds)
{
    if (filter_stale())
        reset(false);
    Form::tick(seconds);
}

const NumberEntry* FormContacts::entry_at(int32_t row) const
{
    if (row < 0 || row >= int32_t(m_filtered.size()) || filter_stale())
        return nullptr;
    return &m_model.numbers().at(m_filtered[size_t(row)]);
}

const std::u16string& FormContacts::selection_key() const
{
    return m_model.selection_key();
}

std::unique_ptr<ListItem> FormContacts::create_item(VList&, int32_t index)
{
    if (!entry_at(index))
        return nullptr;
    return std::make_unique<ContactItem>(properties(), *this);
}

void FormContacts::on_item_click(VList& list, int32_t index)
{
    // A row of a list that changed since it was drawn names nobody for sure.
    const NumberEntry* entry = entry_at(index);
    if (!entry)
        return;
    if (!m_multi_mode) {
        open(*entry);
        return;
    }
    if (toggle(m_filtered[size_t(index)]))
        list.item_changed(index);
}

bool FormContacts::toggle(int32_t position)
{
    const NumberEntry& entry = m_model.numbers().at(position);
    // The open chat's own number is always a recipient.
    if (entry.key == m_model.selection_key())
        return false;
    m_model.numbers().set_selected(position, !entry.selected);
    return true;
}

void FormContacts::on_text_changed(TextEdit& edit)
{
    if (m_resetting)
        return;
    reset(false);
    action_button().show_animated(looks_like_number(m_edit->text()));
}

void FormContacts::on_click(Button& button, Point)
{
    if (&button == m_close)
        close();
    else if (&button == &action_button())
        take_typed_number();
}

void FormContacts::take_typed_number()
{
    std::u16string text = m_edit->text();
    if (!looks_like_number(text))
        return;
    NumberEntry typed = number_entry_from_text(text);
    if (typed.key.empty())
        return;
    if (!m_multi_mode) {
        open(typed);
        return;
    }
    NumberEntry& entry = m_model.numbers().find_or_add(typed);
    // Typing the open chat's own number does not take it off the recipients.
    if (entry.key != m_model.selection_key())
        entry.selected = entry.selected ? 0 : 1;
    reset(true);
}

void FormContacts::open(const NumberEntry& entry)
{
    // A copy: opening the chat re-sorts the number list the entry lives in.
    Chat chat = chat_for_entry(entry);
    m_owner.open_chat(chat);
    if (Application* application = Application::instance())
        application->remove_form(this);
}

void FormContacts::close()
{
    // A forward that was not given a recipient is abandoned.
    m_model.set_forward_text({});
    if (m_multi_mode)
        m_owner.copies_changed();
    if (Application* application = Application::instance())
        application->remove_form(this);
}
