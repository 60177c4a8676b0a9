#pragma once
#include "draw/colour.h"
#include "screens/contact_filter.h"
#include "skin/form.h"
#include "skin/properties.h"
#include "widgets/button.h"
#include "widgets/list_item.h"
#include "widgets/text_edit.h"

#include <cstdint>
#include <memory>
#include <vector>

class ChatModel;
class ContactsOwner;
class TextBox;
class VList;
struct NumberEntry;

// The recipient picker: the chat model's number list (every number of
// every contact and the numbers of the chats), narrowed by a filter as the
// user types. In single mode a choice opens the chosen correspondent's
// chat and closes the picker (a new message, or a forwarded text); in
// multiple mode each choice toggles a copy of the open chat, whose own
// number stays chosen. Typed text that looks like a phone number can be
// taken as a recipient through the action button (`btnWrite` in single
// mode, `btnAdd` in multiple mode).
//
// What is chosen lives in the number list's selected flags, not here: the
// copies stay while the chat is open, whatever happens to this screen.
class FormContacts final : public Form,
                           public SkinListener,
                           public ListAdapter,
                           public EditListener,
                           public ButtonListener {
public:
    FormContacts(Properties& properties, ChatModel& model, ContactsOwner& owner);
    ~FormContacts() override;

    bool multi_mode() const { return m_multi_mode; }
    // Takes effect at the next reset.
    void set_multi_mode(bool multi) { m_multi_mode = multi; }
    // The action button and the title for the mode; with `clear` an empty
    // filter; then the list filtered again from the start.
    void reset(bool clear);

    // The entries that pass the filter, as positions in the number list in
    // list order: one row each.
    const std::vector<int32_t>& filtered() const { return m_filtered; }
    // The entry of a row, or none for a row that no longer exists.
    const NumberEntry* entry_at(int32_t row) const;
    const ContactFilter& filter() const { return m_filter; }
    Colour filtered_colour() const { return m_filtered_colour; }
    // The key of the open chat, whose own entry cannot be unselected.
    const std::u16string& selection_key() const;

    TextBox& title() const { return *m_title; }
    VList& list() const { return *m_list; }
    TextEdit& edit() const { return *m_edit; }
    Button& close_button() const { return *m_close; }
    Button& write_button() const { return *m_write; }
    Button& add_button() const { return *m_add; }
    // btnAdd in multiple mode, btnWrite in single mode.
    Button& action_button() const { return m_multi_mode ? *m_add : *m_write; }

    // A number list changed under the picker (a contact edited or removed,
    // a chat of a new number) is filtered again before the frame.
    void tick(double seconds) override;
    void reload_skin(Properties& properties) override;
    void on_item_click(VList& list, int32_t index) override;
    std::unique_ptr<ListItem> create_item(VList& list, int32_t index) override;
    void on_text_changed(TextEdit& edit) override;
    void on_click(Button& button, Point point) override;

private:
    void bind();
    void apply_filter();
    // The positions no longer name the entries the rows show.
    bool filter_stale() const;
    // The typed number as a recipient.
    void take_typed_number();
    // Single mode: the entry's chat opens and the picker goes.
    void open(const NumberEntry& entry);
    void close();
    // The number list's entry at a position toggles its selected flag,
    // unless it is the open chat's own.
    bool toggle(int32_t position);

    ChatModel& m_model;
    ContactsOwner& m_owner;
    bool m_multi_mode = true;
    std::vector<int32_t> m_filtered;
    // The number list's version the positions above were taken from.
    uint64_t m_filtered_version = 0;
    ContactFilter m_filter;
    Colour m_filtered_colour { 0, 0, 0, 255 };
    // Emptying the filter inside reset changes the edit's text, which must
    // not filter a second time.
    bool m_resetting = false;
    TextBox* m_title = nullptr; // children belong to the element tree
    VList* m_list = nullptr;
    TextEdit* m_edit = nullptr;
    Button* m_close = nullptr;
    Button* m_write = nullptr;
    Button* m_add = nullptr;
};
