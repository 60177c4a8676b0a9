#pragma once
#include "chats/chats_fixture.h"
#include "chats/types/chat.h"
#include "chats/types/number_key.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/soft_keyboard.h"
#include "screen_layer/application.h"
#include "screens/contact_item.h"
#include "screens/contacts_owner.h"
#include "screens/form_contacts.h"
#include "skin/properties.h"
#include "support/child_process.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The source of the contacts screen's test skin (data/contacts.skin.txt).
inline std::string contacts_skin_source()
{
    std::ifstream file(PELLORA_SOURCE_DIR "/tests/screens/data/contacts.skin.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty()) << "no test skin";
    return text;
}

// What the contacts screen asked of its owner.
class OwnerRecorder : public ContactsOwner {
public:
    void open_chat(const Chat& chat) override { opened.push_back(chat); }
    void copies_changed() override { ++copies; }

    std::vector<Chat> opened;
    int copies = 0;
};

// The chats' device with the screen layer on the headless phone's virtual
// clock, a skin compiled by skinc from source, and the contacts screen over
// a stand-in for the main screen.
class ContactsTest : public ChatsTest {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        host::install_kit(std::make_unique<host::HeadlessKit>());
        m_application = std::make_unique<Application>(u"Pellora");
        m_application->set_direct_mode(m_application->screen_metrics().orientation);
        compile_skin(contacts_skin_source());
        ScreenMetrics metrics = m_application->screen_metrics();
        m_surface.recreate({ metrics.client_width, metrics.client_height });
    }
    void TearDown() override
    {
        m_form.reset();
        m_application.reset();
        host::install_kit(nullptr);
        host::SoftKeyboard::the().set_shown(false);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    // The source compiled into \Temp\skins\<name>.skin and loaded.
    void compile_skin(const std::string& source_text, const std::string& name = "test")
    {
        std::filesystem::path source = device().root() / (name + ".skin.txt");
        device().write_file(source, source_text);
        std::filesystem::path bin = device().native("\\Temp\\skins");
        std::filesystem::create_directories(bin);
        ProgramResult built = run_program(
            { PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", source.string(), bin.string(), "--name", name });
        ASSERT_TRUE(built.end.ok()) << built.err;
        ASSERT_TRUE(m_properties.load_skin(host::to_utf16("\\Temp\\skins\\" + name + ".skin"), metrics()));
    }
    ScreenMetrics metrics() const { return m_application->screen_metrics(); }

    // Lets the screen layer run for that long in frames of 20 ms.
    void run(double seconds)
    {
        for (int frame = 0; frame < int(seconds / 0.02 + 0.5); ++frame) {
            m_application->advance(0.02);
            m_application->paint(m_surface);
        }
    }

    FormContacts& form()
    {
        if (!m_form)
            m_form = std::make_unique<FormContacts>(m_properties, model(), m_owner);
        return *m_form;
    }

    // A number the picker offers; selected when asked.
    void add_number(std::u16string name, std::u16string number, std::u16string label = {}, bool selected = false,
        int32_t contact = -1)
    {
        NumberEntry entry { std::move(name), number, std::move(label), number_key(number), contact, 0 };
        entry.selected = selected ? 1 : 0;
        model().numbers().add(entry);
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
        run(0.1);
    }
    // What the main screen does to open a chat: its number selected and
    // first.
    void open_chat(std::u16string name, std::u16string number)
    {
        add_number(std::move(name), number);
        model().select_by_key(number_key(number));
    }

    void type(std::u16string_view text)
    {
        form().edit().focus();
        m_application->on_char(text);
        run(0.04);
    }
    void erase(int count)
    {
        form().edit().focus();
        KeyEvent backspace { int(KeyCode::Backspace), true, true };
        for (int i = 0; i < count; ++i)
            m_application->on_key(backspace);
        run(0.04);
    }
    // A press and a release at a point of the screen, then a few frames.
    void tap_at(int32_t x, int32_t y)
    {
        PointerEvent press;
        press.x = x;
        press.y = y;
        press.pressed = true;
        PointerEvent release = press;
        release.pressed = false;
        m_application->on_pointer_button(press);
        m_application->on_pointer_button(release);
        run(0.04);
    }
    void click(Button& button) { tap_at(button.x() + button.width() / 2, button.y() + button.height() / 2); }
    // A tap in the middle of a row on screen.
    void tap_row(int32_t index)
    {
        ContactItem* item = row(index);
        ASSERT_NE(item, nullptr) << "row " << index << " is not on screen";
        VList& list = form().list();
        for (int32_t position = 0; position < list.item_count(); ++position) {
            if (list.item_at(position) == item)
                tap_at(list.x() + list.width() / 2, list.item_top(position) + item->height() / 2);
        }
    }

    ContactItem* row(int32_t index) { return dynamic_cast<ContactItem*>(form().list().item_for(index)); }
    // The title of every row on screen, "|" between them.
    std::string titles()
    {
        std::string text;
        for (int32_t index = 0; index < form().list().count(); ++index) {
            ContactItem* item = row(index);
            text += (text.empty() ? "" : "|") + (item ? host::to_utf8(item->title().text()) : std::string("-"));
        }
        return text;
    }

    Properties m_properties;
    std::unique_ptr<Application> m_application;
    RenderSurface m_surface;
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
