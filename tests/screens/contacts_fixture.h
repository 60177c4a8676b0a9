#pragma once
#include "chats/types/chat.h"
#include "chats/types/number_key.h"
#include "screens/contact_item.h"
#include "screens/contacts_owner.h"
#include "screens/form_contacts.h"
#include "screens/screens_fixture.h"
#include "skin/properties.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

#include <memory>
#include <string>
#include <vector>

// What the contacts screen asked of its owner.
class OwnerRecorder : public ContactsOwner {
public:
    void open_chat(const Chat& chat) override { opened.push_back(chat); }
    void copies_changed() override { ++copies; }

    std::vector<Chat> opened;
    int copies = 0;
};

// The contacts screen on the screens' test skin over a stand-in for the
// main screen, shown the way the main screen shows it.
class ContactsTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        load_main_skin(m_properties);
    }
    void TearDown() override
    {
        m_form.reset();
        ScreensTest::TearDown();
    }

    // The main skin again from a changed source.
    void reinstall_skin(const std::string& source)
    {
        install_skin("default", source);
        load_main_skin(m_properties);
    }

    FormContacts& form()
    {
        if (!m_form)
            m_form = std::make_unique<FormContacts>(m_properties, model(), m_owner);
        return *m_form;
    }

    // A number the picker offers.
    void add_number(std::u16string name, std::u16string number, std::u16string label = {}, int32_t contact = -1)
    {
        model().numbers().add({ std::move(name), number, std::move(label), number_key(number), contact, 0 });
    }

    // What the main screen does to show the picker: the mode, the numbers
    // sorted with the open chat's first, an empty filter, pushed over the
    // main screen (and the chat screen, when a chat is open).
    void show_picker(bool multi)
    {
        model().sort_numbers();
        form().set_multi_mode(multi);
        form().reset(true);
        if (m_application->form_count() == 0)
            m_application->push_form(&m_main, false);
        m_application->push_form(&form(), false);
        run_frames(5);
    }
    // What the main screen does to open a chat: its number selected and
    // first.
    void open_chat(std::u16string name, std::u16string number)
    {
        add_number(std::move(name), number);
        model().select_by_key(number_key(number));
    }
    bool picker_on_stack() const
    {
        for (int i = 0; i < m_application->form_count(); ++i) {
            if (m_application->form_at(i)->form == m_form.get())
                return true;
        }
        return false;
    }

    void type(std::u16string_view text)
    {
        form().edit().focus();
        m_application->on_char(text);
        run_frames(2);
    }
    // Backspace until the filter is empty.
    void clear_filter()
    {
        form().edit().focus();
        KeyEvent backspace { int(KeyCode::Backspace), true, true };
        while (!form().edit().text().empty())
            m_application->on_key(backspace);
        run_frames(2);
    }
    void tap_row(int32_t index) { ScreensTest::tap_row(form().list(), index); }

    ContactItem* row(int32_t index) { return dynamic_cast<ContactItem*>(form().list().item_for(index)); }
    // The title of every row on screen, "|" between them.
    std::string titles()
    {
        std::string text;
        for (int32_t index = 0; index < form().list().count(); ++index) {
            ContactItem* item = row(index);
            text += (text.empty() ? "" : "|") + (item ? text_of(item->title()) : std::string("-"));
        }
        return text;
    }

    Properties m_properties;
    OwnerRecorder m_owner;
    Form m_main;
    std::unique_ptr<FormContacts> m_form;
};

// A text box's words with the parts in the colour given in brackets:
// "Anna [Be]rg".
inline std::string marked(const TextBox& box, Colour colour)
{
    std::string text;
    for (const TextWord& word : box.text_layout().words()) {
        std::string part = host::to_utf8(word.text);
        text += word.colour == colour ? "[" + part + "]" : part;
        text += std::string(size_t(word.spaces), ' ');
    }
    // Adjacent brackets of one colour read as one part.
    for (size_t at = text.find("]["); at != std::string::npos; at = text.find("]["))
        text.erase(at, 2);
    return text;
}
