// The contacts screen as the other screens use it: a new message from the
// chat list, copies for the open chat, and a forwarded text, through the
// main screen, the chat screen and the menus on the real forms stack.
#include "chats/types/number_key.h"
#include "lang/language_choice.h"
#include "screens/contact_item.h"
#include "screens/form_main.h"
#include "screens/menu.h"
#include "screens/screens_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class PickingRecipients : public ScreensTest {
protected:
    PickingRecipients()
    {
        make_device([](host::DeviceConfig& config) { config.time_zone = "UTC"; });
    }
    void SetUp() override
    {
        ScreensTest::SetUp();
        deliver(u"+79161234567", u"Meet at noon?", 100, true, u"Ivan");
        deliver(u"+79035550000", u"See you", 200, true, u"Boris");
    }
    void TearDown() override
    {
        m_main.reset();
        m_skin.reset();
        ScreensTest::TearDown();
    }

    // The program after its start: the chats of the store, the contacts'
    // numbers, and the chat list on top.
    FormMain& show_main()
    {
        model().start(nullptr);
        add_number(u"Anna Berg", u"+49 171 5550001", u"mobile", 1);
        add_number(u"Joanna", u"+49 89 7770003", u"mobile", 2);
        add_number(u"Carl Becker", u"+49 40 8880004", u"business", 3);
        m_skin = std::make_unique<Properties>();
        choose_language(*m_skin, u"Pellora");
        load_main_skin(*m_skin);
        m_main = std::make_unique<FormMain>(*m_skin, model());
        m_application->push_form(m_main.get(), false);
        run_frames(2);
        return *m_main;
    }
    void add_number(std::u16string name, std::u16string number, std::u16string label, int32_t contact)
    {
        model().numbers().add({ std::move(name), number, std::move(label), number_key(number), contact, 0 });
    }

    FormContacts& picker() { return m_main->contacts_screen(); }
    FormChat& chat_screen() { return m_main->chat_screen(); }
    Form* top() { return m_application->top_form(); }
    void type(TextEdit& edit, std::u16string_view text)
    {
        tap(edit);
        m_application->on_char(text);
        run_frames(2);
    }
    ContactItem& contact_row(int32_t index) { return row<ContactItem>(picker().list(), index); }
    // Taps the entry of that command in the menu on top.
    void choose(Menu& menu, std::u16string_view command)
    {
        run_frames(10);
        for (size_t index = 0; index < menu.entries().size(); ++index) {
            if (menu.entries()[index].command == command) {
                tap_row(menu.list(), int32_t(index));
                run_frames(10);
                return;
            }
        }
        ADD_FAILURE() << "no entry " << host::to_utf8(command);
    }
    // The forms on the stack, bottom first, by their node names.
    std::string stack()
    {
        std::string names;
        for (int i = 0; i < m_application->form_count(); ++i)
            names += (names.empty() ? "" : " ") + host::to_utf8(m_application->form_at(i)->form->node_name());
        return names;
    }

    std::unique_ptr<Properties> m_skin;
    std::unique_ptr<FormMain> m_main;
};

TEST_F(PickingRecipients, ANewMessageGoesToTheContactPickedByTheFilter)
{
    FormMain& main = show_main();
    tap(main.new_button());
    run_frames(10);
    ASSERT_EQ(top(), &picker());
    EXPECT_FALSE(picker().multi_mode());

    type(picker().edit(), u"an");
    ASSERT_EQ(picker().list().count(), 1);
    EXPECT_EQ(text_of(contact_row(0).title()), "Anna Berg");
    tap_row(picker().list(), 0);
    run_frames(10);

    // The picker made way for the new conversation, which heads the list.
    EXPECT_EQ(stack(), "FormMain FormChat");
    ASSERT_NE(chat_screen().chat(), nullptr);
    EXPECT_EQ(text_of(chat_screen().title()), "Anna Berg");
    EXPECT_EQ(model().chat(0)->number, u"+49 171 5550001");
    EXPECT_EQ(model().chat(0)->contact_id, 1);
    EXPECT_EQ(main.list().count(), 3);
    EXPECT_EQ(model().selection_key(), u"5550001");
    EXPECT_EQ(model().numbers().selected_numbers(), (std::vector<std::u16string> { u"+49 171 5550001" }));
}

TEST_F(PickingRecipients, CopiesChosenForTheOpenChatShowInItsCopyLine)
{
    FormMain& main = show_main();
    main.open_chat(*model().chat(model().find_chat(u"1234567")));
    run_frames(10);
    EXPECT_FALSE(chat_screen().copy_button().visible());

    tap(chat_screen().menu_button());
    choose(chat_screen().chat_menu(), u"AddRecipients");
    ASSERT_EQ(top(), &picker());
    EXPECT_TRUE(picker().multi_mode());
    // The open chat's own number first, marked and fixed.
    EXPECT_EQ(text_of(contact_row(0).title()), "Ivan");
    EXPECT_TRUE(contact_row(0).active().visible());
    tap_row(picker().list(), 0);
    EXPECT_TRUE(contact_row(0).active().visible());

    type(picker().edit(), u"car");
    tap_row(picker().list(), 0);
    EXPECT_TRUE(contact_row(0).checkbox().visible());
    KeyEvent backspace { int(KeyCode::Backspace), true, true };
    for (int i = 0; i < 3; ++i)
        m_application->on_key(backspace);
    type(picker().edit(), u"+49 160 1112223");
    tap(picker().add_button());
    tap(picker().close_button());
    run_frames(10);

    EXPECT_EQ(stack(), "FormMain FormChat");
    EXPECT_TRUE(chat_screen().copy_button().visible());
    EXPECT_EQ(text_of(chat_screen().copy_list()), "Carl Becker business; +49 160 1112223");
    EXPECT_EQ(model().numbers().selected_numbers().size(), 3u);

    // btnCopy opens the picker again with the copies still marked.
    tap(chat_screen().copy_button());
    run_frames(10);
    ASSERT_EQ(top(), &picker());
    EXPECT_TRUE(picker().multi_mode());
    EXPECT_EQ(text_of(contact_row(1).title()), "+49 160 1112223");
    EXPECT_EQ(text_of(contact_row(2).title()), "Carl Becker");
    EXPECT_TRUE(contact_row(1).checkbox().visible());
    EXPECT_TRUE(contact_row(2).checkbox().visible());
    EXPECT_FALSE(contact_row(3).checkbox().visible());
}

TEST_F(PickingRecipients, AForwardOpensThePickedChatWithTheTextOrIsDroppedOnClose)
{
    FormMain& main = show_main();
    model().chat(model().find_chat(u"5550000"))->unsent_text = u"Half-written";
    main.open_chat(*model().chat(model().find_chat(u"1234567")));
    run_frames(10);

    // Forwarded to nobody: the next chat opened shows its own unsent text.
    tap_row(chat_screen().list(), 0);
    choose(chat_screen().chat_menu(), u"Forward");
    ASSERT_EQ(top(), &picker());
    EXPECT_FALSE(picker().multi_mode());
    EXPECT_EQ(model().forward_text(), u"Meet at noon?");
    tap(picker().close_button());
    run_frames(10);
    EXPECT_EQ(top(), &chat_screen());
    EXPECT_EQ(model().forward_text(), u"");
    main.open_chat(*model().chat(model().find_chat(u"5550000")));
    run_frames(10);
    EXPECT_EQ(chat_screen().edit().text(), u"Half-written");

    // Forwarded to a picked contact: that chat opens with the text.
    tap_row(chat_screen().list(), 0);
    choose(chat_screen().chat_menu(), u"Forward");
    ASSERT_EQ(top(), &picker());
    type(picker().edit(), u"joanna");
    tap_row(picker().list(), 0);
    run_frames(10);
    EXPECT_EQ(stack(), "FormMain FormChat");
    EXPECT_EQ(text_of(chat_screen().title()), "Joanna");
    EXPECT_EQ(chat_screen().edit().text(), u"See you");
    EXPECT_EQ(model().forward_text(), u"");
    EXPECT_EQ(model().selection_key(), u"7770003");
}

}
