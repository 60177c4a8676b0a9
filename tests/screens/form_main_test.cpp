/*
 * Drives the chat list screen, its menu, the About box and the Help command as a user would, and
 * checks what they leave behind. A test first files messages in the inbox, then show_main starts
 * the model, loads language and skin, builds the form on both and pushes it. After that it taps,
 * presses keys, or changes the model and broadcasts the matching event, runs some frames so the
 * screen can follow, and reads back rows, form stack, registry, cache file and log. The form stack
 * takes plain pointers, so forms must leave it, and the skin must outlast them, in the right
 * order.
 */
#include "chats/chat_cache.h"
#include "chats/types/chat_for_message.h"
#include "core/registry_access.h"
#include "lang/language_choice.h"
#include "screens/chat_item.h"
#include "screens/form_main.h"
#include "screens/menu.h"
#include "screens/screens_fixture.h"
#include "skin/skin_errors.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

// The file time of 12:00 UTC on a day (15:00 in Moscow, the test phone's
// zone: the same day).
int64_t noon(int year, int month, int day)
{
    SystemTime fields;
    fields.year = uint16_t(year);
    fields.month = uint16_t(month);
    fields.day = uint16_t(day);
    fields.hour = 12;
    // The conversion result is used unchecked, so the arguments must form a real date. The value
    // counts units of 100 nanoseconds, which lets callers add a small number to get distinct,
    // ordered times on the same day.
    return int64_t(MessageTime::from_system_time(fields)->value());
}

class FormMainTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        put_language("english", u"Menu=Menu\r\nNew=New\r\nAbout=About\r\nLanguage=Language\r\n");
    }
    void TearDown() override
    {
        // The form was built on the skin and pushed to the application, so it goes first, then the
        // skin, and the base fixture last.
        m_main.reset();
        m_skin.reset();
        ScreensTest::TearDown();
    }

    // An SMS from the network at a time given as file time.
    void deliver_at(
        std::u16string number, std::u16string text, int64_t file_time, bool read = false, std::u16string name = {})
    {
        host::NewMessage message;
        message.record.flags = read ? host::MSGFLAG_READ : 0;
        message.record.subject = std::move(text);
        message.record.modified = file_time;
        // The number stands in for a missing name. This must come before the next line, which
        // moves the number away and would leave the name empty.
        message.record.sender_name = name.empty() ? number : name;
        message.record.sender_address = std::move(number);
        message.record.message_class = u"IPM.SMStext";
        file_in(folder(host::StandardFolder::Inbox), std::move(message));
    }

    // The model brought up to date, as the start sequence does, and the
    // chat list on top of the stack.
    FormMain& show_main()
    {
        // Messages must be filed before this call to be among the chats the list starts with.
        model().start(nullptr);
        // This replaces the skin an earlier form may still refer to, so a test that calls
        // show_main twice must first remove and destroy the old form.
        m_skin = std::make_unique<Properties>();
        choose_language(*m_skin, u"Pellora");
        load_main_skin(*m_skin);
        m_main = std::make_unique<FormMain>(*m_skin, model());
        m_application->push_form(m_main.get(), false);
        // The rows can be read only once the list has had frames to make them, so callers get a
        // screen that is ready to inspect.
        run_frames(2);
        return *m_main;
    }

    ChatItem& chat_row(int32_t index) { return row<ChatItem>(m_main->list(), index); }
    std::vector<std::string> titles()
    {
        std::vector<std::string> shown;
        for (int32_t index = 0; index < m_main->list().count(); ++index) {
            // An index without a ChatItem is skipped, so the result can be shorter than the list's
            // count and its positions then no longer match the row indexes.
            if (ChatItem* item = dynamic_cast<ChatItem*>(m_main->list().item_for(index)))
                shown.push_back(text_of(item->title()));
        }
        return shown;
    }

    // Declared before m_main because members are destroyed in reverse order: even without TearDown
    // the form would go before its skin.
    std::unique_ptr<Properties> m_skin;
    std::unique_ptr<FormMain> m_main;
};

// Delivery order is February, December, January, while the rows must come out December, February,
// January, so the order shown cannot be that of arrival.
TEST_F(FormMainTest, TheRowsShowTheChatsNewestFirstWithNameTextDayAndUnreadCount)
{
    // Twelve unread messages from one number make one chat with a count of 12. Adding i makes each
    // message one unit newer than the last, so "Hello 11" is the text the row must show.
    for (int i = 0; i < 12; ++i)
        deliver_at(u"+79161234567", u"Hello " + host::to_utf16(std::to_string(i)), noon(2024, 2, 1) + i);
    // The line break becomes two spaces in the row, one for the carriage return and one for the
    // line feed. The sender name given here replaces the number as the title.
    deliver_at(u"+79035550000", u"Merry\r\nChristmas", noon(2024, 12, 25), true, u"Anna");
    deliver_at(u"+79037770000", u"Older", noon(2024, 1, 7), true);
    FormMain& main = show_main();

    EXPECT_EQ(main.list().count(), 3);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Anna", "+79161234567", "+79037770000" }));

    struct Case {
        int32_t index;
        const char* body;
        const char* day;
        bool unread;
        const char* count;
    };
    // The count text is filled in even when nothing is unread: "(0)" is there but hidden, which is
    // why text and visibility are checked apart.
    const Case cases[] = {
        { 0, "Merry  Christmas", "25.12", false, "(0)" },
        { 1, "Hello 11", "01.02", true, "(12)" },
        { 2, "Older", "07.01", false, "(0)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ChatItem& item = chat_row(c.index);
        EXPECT_EQ(text_of(item.body()), c.body);
        EXPECT_EQ(text_of(item.day()), c.day);
        EXPECT_EQ(text_of(item.unread()), c.count);
        // The unread count and unread_exists show together, and no_unread shows exactly when they
        // do not.
        EXPECT_EQ(item.unread().effectively_visible(), c.unread);
        EXPECT_EQ(item.unread_exists().effectively_visible(), c.unread);
        EXPECT_EQ(item.no_unread().effectively_visible(), !c.unread);
    }
}

// A missing top-level block is reported by its own name, a missing node inside one by block and
// node, as in "ChatItem/title". The menu and About nodes count as needed too, although this test
// never opens either screen.
TEST_F(FormMainTest, ASkinWithoutANodeTheScreenNeedsIsRefusedNamingIt)
{
    // Each case renames a node of the test skin, so its block still compiles.
    struct Case {
        const char* node;
        const char* renamed;
        const char* error;
    };
    // Top-level names start with a line break so that they match only at the start of a line. Only
    // the first match in the skin is renamed, so a pattern must first occur in the block its error
    // names.
    const Case cases[] = {
        { "\nFormMain {", "\nFormMainX {", "NodeNotFoundInSkin: FormMain" },
        { "vlist list {", "vlist listX {", "NodeNotFound: FormMain/list" },
        { "button btnNew {", "button btnNewX {", "NodeNotFound: FormMain/btnNew" },
        { "button btnMenu {", "button btnMenuX {", "NodeNotFound: FormMain/btnMenu" },
        { "\nChatItem {", "\nChatItemX {", "NodeNotFoundInSkin: ChatItem" },
        { "text title {", "text titleX {", "NodeNotFound: ChatItem/title" },
        { "text body {", "text bodyX {", "NodeNotFound: ChatItem/body" },
        { "text unread {", "text unreadX {", "NodeNotFound: ChatItem/unread" },
        { "text day {", "text dayX {", "NodeNotFound: ChatItem/day" },
        { "node unread_exists {", "node unread_existsX {", "NodeNotFound: ChatItem/unread_exists" },
        { "node no_unread {", "node no_unreadX {", "NodeNotFound: ChatItem/no_unread" },
        { "\nMenu {", "\nMenuX {", "NodeNotFoundInSkin: Menu" },
        { "node panel {", "node panelX {", "NodeNotFound: Menu/panel" },
        { "vlist vlist {", "vlist vlistX {", "NodeNotFound: Menu/vlist" },
        { "\nFormAbout {", "\nFormAboutX {", "NodeNotFoundInSkin: FormAbout" },
        { "button btnOk {", "button btnOkX {", "NodeNotFound: FormAbout/btnOk" },
        { "text description {", "text descriptionX {", "NodeNotFound: FormAbout/description" },
    };
    const std::string source = skin_source("default");
    // One chat gives the list a row to build, which is what calls for the ChatItem nodes.
    deliver_at(u"+79161234567", u"Hello", noon(2024, 2, 1));
    model().start(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        std::string broken = source;
        size_t at = broken.find(c.node);
        ASSERT_NE(at, std::string::npos);
        broken.replace(at, std::string(c.node).size(), c.renamed);
        install_skin("broken", broken);
        // Declared outside the try block so that it outlives the form built on it, also when an
        // exception unwinds the form.
        Properties skin;
        ASSERT_TRUE(skin.load_skin(u"%app_path%/skins/bin/broken.skin", m_application->screen_metrics()));
        // Stays empty when nothing is thrown, and the comparison below then fails, so a node that
        // is not checked for shows up as a failed case.
        std::string error;
        try {
            // Building, pushing and the first frames all stand inside the try block, so the error
            // may come from any of these steps.
            FormMain main(skin, model());
            m_application->push_form(&main, false);
            run_frames(2);
        } catch (const NodeNotFoundInSkin& e) {
            error = host::to_utf8(e.text());
        } catch (const NodeNotFound& e) {
            error = host::to_utf8(e.text());
        }
        EXPECT_EQ(error, c.error);
        // The form is a local that is gone by now. Whether it failed before or after the push, no
        // pointer to it may remain on the stack, or the next case would run frames on a dead form.
        EXPECT_EQ(m_application->form_count(), 0);
    }
}

}

namespace {

// Each step changes the model first, then broadcasts, then runs frames. The event carries only a
// kind, an index and a chat, so the model must already be in its new state when the list hears of
// it.
TEST_F(FormMainTest, TheListFollowsTheChatEvents)
{
    deliver_at(u"+79161234567", u"First", noon(2024, 2, 1), true);
    deliver_at(u"+79035550000", u"Second", noon(2024, 2, 2), true);
    FormMain& main = show_main();
    ASSERT_EQ(main.list().count(), 2);
    // Empties the log so that the search for the refresh line sees only what follows.
    take_log();

    // A chat that comes in at the top.
    auto third = std::make_unique<Chat>(chat_for_entry(number_entry_from_text(u"+79037770000")));
    Message message;
    message.text = u"Third";
    message.time = MessageTime::from_file_time(uint64_t(noon(2024, 2, 3)));
    third->messages.push_back(message);
    third->unread = 1;
    model().insert_chat(0, std::move(third));
    // The chat pointer is taken from the model, since the local one is empty after the move.
    model().broadcast({ ChatEventKind::ChatInserted, 0, model().chat(0) });
    run_frames(10);
    EXPECT_EQ(main.list().count(), 3);
    EXPECT_EQ(text_of(chat_row(0).body()), "Third");
    EXPECT_EQ(text_of(chat_row(0).unread()), "(1)");

    // A changed chat is shown again and logged.
    model().chat(1)->name = u"Boris";
    // Index 1 is the chat that stood at 0 before the insertion, the one with "Second".
    model().broadcast({ ChatEventKind::ChatChanged, 1, model().chat(1) });
    run_frames(2);
    EXPECT_EQ(text_of(chat_row(1).title()), "Boris");
    EXPECT_NE(take_log().find("FormMain::on_document_refresh:1\n"), std::string::npos);

    // A message removed from a chat: the row shows the new last one.
    Chat* chat = model().chat(0);
    chat->messages.push_back(chat->messages.back());
    chat->messages.back().text = u"Newer";
    chat->messages.back().id = EntryId();
    model().broadcast({ ChatEventKind::ChatChanged, 0, chat });
    run_frames(2);
    EXPECT_EQ(text_of(chat_row(0).body()), "Newer");
    chat->messages.pop_back();
    // For a removed message the index is the message's place in its chat, not a row. Two messages
    // less the last leaves a size of 1, which is the index the removed one had; row 0 is the one
    // that must change.
    model().broadcast({ ChatEventKind::MessageRemoved, int32_t(chat->messages.size()), chat });
    run_frames(2);
    EXPECT_EQ(text_of(chat_row(0).body()), "Third");

    // Events outside the list change nothing.
    for (ChatEventKind kind : { ChatEventKind::ChatInserted, ChatEventKind::ChatChanged, ChatEventKind::ChatRemoved }) {
        model().broadcast({ kind, 7, nullptr });
        model().broadcast({ kind, -1, nullptr });
    }
    run_frames(2);
    EXPECT_EQ(main.list().count(), 3);

    // A chat that leaves the list leaves its row.
    std::unique_ptr<Chat> removed = model().remove_chat(2);
    model().broadcast({ ChatEventKind::ChatRemoved, 2, removed.get() });
    run_frames(30);
    EXPECT_EQ(main.list().count(), 2);
    EXPECT_EQ(titles(), (std::vector<std::string> { "+79037770000", "Boris" }));
}

// Anna's message is newer, so her chat is row 0 and the unread one row 1.
TEST_F(FormMainTest, OpeningAChatClearsItsUnreadCountOnlyWhenThereIsOne)
{
    deliver_at(u"+79161234567", u"Unread", noon(2024, 2, 1));
    deliver_at(u"+79035550000", u"Read", noon(2024, 2, 2), true, u"Anna");
    FormMain& main = show_main();
    ASSERT_EQ(model().chat(1)->unread, 1);

    // Seen: the count goes, the name given comes in, the total and the
    // cache follow.
    std::filesystem::remove(cache_file());
    // A copy with a changed name: what is checked afterwards is the model's own chat, so open_chat
    // has to find that chat from the one given and carry the name over.
    Chat given = *model().chat(1);
    given.name = u"Ivan";
    main.open_chat(given);
    EXPECT_EQ(m_application->top_form(), &main.chat_screen());
    // The list as it stands under the chat screen.
    m_application->remove_form(&main.chat_screen());
    run_frames(2);
    EXPECT_EQ(model().chat(1)->unread, 0);
    EXPECT_EQ(model().chat(1)->name, u"Ivan");
    EXPECT_EQ(text_of(chat_row(1).title()), "Ivan");
    EXPECT_TRUE(chat_row(1).no_unread().effectively_visible());
    // This chat held the only unread message, so the stored total falls from 1 to 0.
    EXPECT_EQ(registry_dword(host::RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Unread"), 0u);
    EXPECT_TRUE(cache_exists());
    // For these numbers the key is the last seven digits: +79161234567 gives 1234567.
    EXPECT_EQ(model().selection_key(), u"1234567");

    // Nothing unread: neither the name nor the cache change.
    std::filesystem::remove(cache_file());
    // The chat at row 0 has no unread messages, so the name given must be dropped and the removed
    // cache file must stay away. The selection moves all the same.
    given = *model().chat(0);
    given.name = u"Someone else";
    main.open_chat(given);
    EXPECT_EQ(model().chat(0)->name, u"Anna");
    EXPECT_FALSE(cache_exists());
    EXPECT_EQ(model().selection_key(), model().chat(0)->key);
    EXPECT_EQ(main.list().count(), 2);
}

TEST_F(FormMainTest, OpeningAChatOfANewNumberPutsAnEmptyFirstRowAtTheTop)
{
    // Starting at 1000 keeps the ending at four digits, so the numbers run from +79035551000 to
    // +79035551029 and give 30 separate chats.
    for (int i = 0; i < 30; ++i)
        deliver_at(u"+7903555" + host::to_utf16(std::to_string(1000 + i)), u"Text", noon(2024, 2, 1) + i, true);
    FormMain& main = show_main();
    // Scrolled down first, so the new row must bring the list back up.
    main.list().scroll_to(20);
    run_frames(5);

    NumberEntry number = number_entry_from_text(u"+79161234567");
    main.open_chat(chat_for_entry(number));
    m_application->remove_form(&main.chat_screen());
    run_frames(60);
    EXPECT_EQ(main.list().count(), 31);
    // Back at the very top, first() reads -1 rather than 0.
    EXPECT_EQ(main.list().first(), -1);
    EXPECT_EQ(model().chat(0)->key, u"1234567");
    EXPECT_EQ(text_of(chat_row(0).title()), "+79161234567");
    EXPECT_EQ(text_of(chat_row(0).body()), "");
    // The chat has no message and so no time of its own. The row then shows 1 January, the day
    // file time counts from.
    EXPECT_EQ(text_of(chat_row(0).day()), "01.01");
    // Opening the chat also enters its number in the model's table under the same key, marked as
    // selected.
    const NumberEntry* entry = model().numbers().find(u"1234567");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->number, u"+79161234567");
    EXPECT_TRUE(entry->selected);
    EXPECT_EQ(model().selection_key(), u"1234567");

    // A chat keyed by a name without digits.
    main.open_chat(chat_for_entry(number_entry_from_text(u"MTS")));
    EXPECT_EQ(model().chat(0)->key, u"MTS");
    EXPECT_EQ(model().chat(0)->name, u"MTS");
}

TEST_F(FormMainTest, TappingARowOpensItsChat)
{
    deliver_at(u"+79161234567", u"Unread", noon(2024, 2, 1));
    FormMain& main = show_main();
    tap_row(main.list(), 0);
    EXPECT_EQ(model().selection_key(), u"1234567");
    EXPECT_EQ(model().chat(0)->unread, 0);
    ASSERT_EQ(m_application->top_form(), &main.chat_screen());
    // Compares addresses: the screen works on the model's own chat, not on a copy, so later
    // changes to the model reach it.
    EXPECT_EQ(main.chat_screen().chat(), model().chat(0));
    EXPECT_EQ(text_of(main.chat_screen().title()), "+79161234567");
}

// Two calls in a row without closing between them. The single chat screen is given the second
// chat, so the stack holds two forms rather than three.
TEST_F(FormMainTest, OpeningAChatWhileAnotherIsOpenReplacesIt)
{
    deliver_at(u"+79161234567", u"One", noon(2024, 2, 1));
    deliver_at(u"+79035550000", u"Two", noon(2024, 2, 2), true, u"Anna");
    FormMain& main = show_main();
    main.open_chat(*model().chat(1));
    main.open_chat(*model().chat(0));
    EXPECT_EQ(m_application->form_count(), 2) << "the list and one chat screen";
    EXPECT_EQ(m_application->top_form(), &main.chat_screen());
    EXPECT_EQ(text_of(main.chat_screen().title()), "Anna");
    EXPECT_EQ(model().selection_key(), u"5550000");

    // Closed, the list is on top again and nothing is selected.
    run_frames(2);
    // Closing by the button also clears the selection, which a bare remove_form does not do.
    tap(main.chat_screen().close_button());
    EXPECT_EQ(m_application->top_form(), &main);
    EXPECT_EQ(model().selection_key(), u"");
}

}

namespace {

// Adds what the menu tests need: two language files, so that a language can be chosen, English set
// in the registry, and two chats, one unread and one read. The form is not shown yet, so a test
// can still change files before it calls show_main.
class MainMenuTest : public FormMainTest {
protected:
    void SetUp() override
    {
        FormMainTest::SetUp();
        // Minimize and MainMenu are missing from both languages on purpose of the checks below,
        // which expect such commands to show their own names.
        put_language("english",
            u"Menu=Menu\r\nLanguage=Choose a language\r\nAbout=About\r\nHelp=Help\r\nExit=Exit\r\n"
            u"Cancel=Cancel\r\nHelp_link=english.htm\r\n");
        put_language("russian",
            u"Menu=Меню\r\nNew=Новое\r\nLanguage=Язык\r\nAbout=О программе\r\nHelp=Справка\r\n"
            u"Exit=Выход\r\nCancel=Отмена\r\nHelp_link=russian.htm\r\n");
        ASSERT_TRUE(reg_write_string(u"HKEY_CURRENT_USER\\Software\\Korvane\\Pellora", u"Language", u"english"));
        deliver_at(u"+79161234567", u"Hello", noon(2024, 2, 1));
        deliver_at(u"+79035550000", u"Hi", noon(2024, 2, 2), true);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a value left set would reach the tests
        // that run afterwards.
        unsetenv("PELLORA_OPEN");
        FormMainTest::TearDown();
    }

    // Needs show_main first. The menu belongs to the form, so the reference lasts as long as
    // m_main does.
    Menu& open_menu()
    {
        tap(m_main->menu_button());
        run_frames(10);
        return m_main->menu();
    }
    std::vector<std::string> entry_texts(Menu& menu)
    {
        std::vector<std::string> texts;
        for (int32_t index = 0; index < menu.list().count(); ++index) {
            auto* row = dynamic_cast<MenuRow*>(menu.list().item_for(index));
            auto* text = row ? dynamic_cast<TextBox*>(row->find_element(u"#text")) : nullptr;
            // A row that is missing or has no text still adds a "?", which keeps positions equal
            // to row indexes and makes the gap visible in a failed comparison.
            texts.push_back(text ? text_of(*text) : "?");
        }
        return texts;
    }
    std::vector<std::string> entry_nodes(Menu& menu)
    {
        std::vector<std::string> nodes;
        for (int32_t index = 0; index < menu.list().count(); ++index) {
            auto* row = dynamic_cast<MenuRow*>(menu.list().item_for(index));
            nodes.push_back(row ? host::to_utf8(row->node_name()) : "?");
        }
        return nodes;
    }
    // Taps the entry of that command.
    void choose(Menu& menu, std::u16string_view command)
    {
        // Searches by command and not by text, so it works in any language. An entry's place in
        // entries() is also its row index.
        for (size_t index = 0; index < menu.entries().size(); ++index) {
            if (menu.entries()[index].command == command) {
                tap_row(menu.list(), int32_t(index));
                return;
            }
        }
        // This does not stop the test: it goes on with nothing tapped, so later checks may fail as
        // well.
        ADD_FAILURE() << "no entry " << host::to_utf8(command);
    }
};

TEST_F(MainMenuTest, BtnMenuOpensTheMainMenuOverTheChatList)
{
    FormMain& main = show_main();
    Menu& menu = open_menu();
    ASSERT_EQ(m_application->form_count(), 2);
    EXPECT_EQ(m_application->top_form(), &menu.form());
    EXPECT_TRUE(m_application->form_at(1)->overlay);
    EXPECT_EQ(entry_texts(menu),
        (std::vector<std::string> { "About", "Help", "Choose a language", "Minimize", "Exit", "Cancel" }));
    // Exit is the red one; a command without a translation shows itself.
    EXPECT_EQ(entry_nodes(menu),
        (std::vector<std::string> {
            "MenuElement", "MenuElement", "MenuElement", "MenuElement", "MenuElementRed", "MenuElement" }));
    auto* caption = dynamic_cast<TextBox*>(menu.caption());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(text_of(*caption), "MainMenu");
    EXPECT_TRUE(menu.panel().effectively_visible());

    // The chat list stands dimmed behind the menu, as it looked.
    const RenderSurface& below = m_application->background_surface();
    ASSERT_FALSE(below.is_empty());
    // The stored picture keeps full brightness. The dimming is applied when it is drawn to the
    // screen.
    EXPECT_EQ(below.surface()->pixel(2, main.list().y() + 4), 0xF79E) << "a row's background";

    // Cancel closes it, and the list is as it was.
    choose(menu, u"Cancel");
    run_frames(2);
    EXPECT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(m_application->top_form(), &main);
    EXPECT_EQ(main.list().count(), 2);
}

// With one file there is nothing to choose between, and the entry is left out altogether, not
// shown disabled.
TEST_F(MainMenuTest, LanguageIsOfferedOnlyWithTwoLanguageFiles)
{
    std::filesystem::remove(app_folder() / "russian.lng");
    show_main();
    Menu& menu = open_menu();
    EXPECT_EQ(entry_texts(menu), (std::vector<std::string> { "About", "Help", "Minimize", "Exit", "Cancel" }));
}

TEST_F(MainMenuTest, BackClosesTheMenu)
{
    FormMain& main = show_main();
    open_menu();
    key(0x1B); // Escape, the phone's Back
    EXPECT_EQ(m_application->top_form(), &main);
    // Opening it a second time also shows that a menu closed by a key can come back.
    open_menu();
    key(0x08);
    EXPECT_EQ(m_application->top_form(), &main);
}

TEST_F(MainMenuTest, ChoosingRussianRebindsEveryScreenWithRussianTextsOneFrameLater)
{
    FormMain& main = show_main();
    EXPECT_EQ(host::to_utf8(main.menu_button().caption()), "Menu");
    Menu& menu = open_menu();

    // The languages replace the entries in the same menu.
    choose(menu, u"Language");
    run_frames(2);
    EXPECT_EQ(m_application->form_count(), 2);
    EXPECT_EQ(m_application->top_form(), &menu.form());
    EXPECT_EQ(entry_texts(menu), (std::vector<std::string> { "english", "russian", "Cancel" }));
    EXPECT_TRUE(menu.entries()[0].checked);
    EXPECT_FALSE(menu.entries()[1].checked);
    EXPECT_EQ(text_of(*dynamic_cast<TextBox*>(menu.caption())), "Choose a language");

    // The part after the # names the language file chosen.
    choose(menu, u"Language#russian");
    std::u16string chosen;
    // The registry is read before any frame runs: the choice is stored at once, while the screens
    // change in the frames that follow.
    ASSERT_TRUE(reg_read_string(u"HKEY_CURRENT_USER\\Software\\Korvane\\Pellora", u"Language", chosen));
    EXPECT_EQ(chosen, u"russian");
    run_frames(3);
    EXPECT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(m_application->top_form(), &main);
    EXPECT_EQ(host::to_utf8(main.menu_button().caption()), "Меню");
    EXPECT_EQ(host::to_utf8(main.new_button().caption()), "Новое");
    EXPECT_EQ(main.list().count(), 2);

    // The menu rebound too: its entries come in Russian.
    open_menu();
    EXPECT_EQ(entry_texts(menu),
        (std::vector<std::string> { "О программе", "Справка", "Язык", "Minimize", "Выход", "Отмена" }));
    // Choosing the loaded language again changes nothing.
    choose(menu, u"Language");
    run_frames(2);
    EXPECT_TRUE(menu.entries()[1].checked);
    // A marker value. Were the loaded language stored again, "russian" would overwrite it.
    ASSERT_TRUE(reg_write_string(u"HKEY_CURRENT_USER\\Software\\Korvane\\Pellora", u"Language", u"unchanged"));
    choose(menu, u"Language#russian");
    run_frames(3);
    ASSERT_TRUE(reg_read_string(u"HKEY_CURRENT_USER\\Software\\Korvane\\Pellora", u"Language", chosen));
    EXPECT_EQ(chosen, u"unchanged");
    EXPECT_EQ(m_application->top_form(), &main);
}

TEST_F(MainMenuTest, AboutShowsTheProgramThePhoneAndTheFigures)
{
    put_language("english",
        u"Version=Version\r\nAboutText=SMS as chats.\r\nAbout_locale=Locale:\r\nAbout_screen=Screen:\r\n"
        u"About_chats=Chats:\r\nAbout_messages=Messages:\r\n");
    FormMain& main = show_main();
    Menu& menu = open_menu();
    choose(menu, u"About");
    run_frames(3);
    FormAbout& about = main.about();
    ASSERT_EQ(m_application->top_form(), &about);
    // Two forms and not three: the menu has left the stack and About stands directly over the
    // list.
    EXPECT_EQ(m_application->form_count(), 2);
    EXPECT_TRUE(m_application->form_at(1)->overlay);
    auto field = [&](const char16_t* id) { return text_of(about.require<TextBox>(id)); };
    EXPECT_EQ(field(u"caption"), "Pellora");
    EXPECT_EQ(field(u"text"), "Version 1.0");
    // The description is the language's text, a blank line, then one line for each label and its
    // value. The fixture's two messages from two numbers give 2 chats and 2 messages.
    EXPECT_EQ(field(u"description"), "SMS as chats.\n\nLocale: ru_RU\nScreen: 480×640, 192 dpi\nChats: 2\nMessages: 2");
    // A skin loaded again while it shows gives it new texts: the figures
    // come back with them.
    m_skin->send_reload_skin();
    run_frames(2);
    EXPECT_EQ(field(u"caption"), "Pellora");
    EXPECT_EQ(field(u"description"), "SMS as chats.\n\nLocale: ru_RU\nScreen: 480×640, 192 dpi\nChats: 2\nMessages: 2");

    // OK, the cross and Back close it.
    tap(about.require<Button>(u"btnOk"));
    run_frames(2);
    EXPECT_EQ(m_application->top_form(), &main);
    EXPECT_EQ(m_application->form_count(), 1);
    // Shown directly, without going through the menu, since only the ways of closing it matter
    // here.
    main.about().show();
    tap(about.require<Button>(u"btnCancel"));
    EXPECT_EQ(m_application->top_form(), &main);
    main.about().show();
    key(0x1B);
    EXPECT_EQ(m_application->top_form(), &main);
}

TEST_F(MainMenuTest, HelpOpensThePageOfTheLanguageInTheHelpFolder)
{
    std::filesystem::path out = device().root() / "opener.out";
    std::filesystem::path script = device().root() / "opener.sh";
    // The script writes its arguments one to a line into a .part file and then renames it. The
    // wait below looks for the final name, so it cannot catch a file that is half written.
    device().write_file(script,
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + ".part'\nmv '" + out.string() + ".part' '"
            + out.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Makes the program named here the one that opens the page, so it must be set before Help is
    // chosen.
    setenv("PELLORA_OPEN", script.c_str(), 1);
    device().write_file(app_folder() / "help" / "english.htm", "<html></html>");

    show_main();
    take_log();
    choose(open_menu(), u"Help");
    run_frames(2);
    EXPECT_EQ(m_application->form_count(), 1);
    EXPECT_NE(take_log().find("execute_file(\\Program Files\\Pellora\\help\\english.htm} {)\n"), std::string::npos);
    // The opener runs as a process of its own, so the test polls for its output, 200 times 50 ms
    // or about ten seconds at most.
    for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string opened = device().read_file(out);
    // The first line is the first argument. Comparing the files themselves, not their names,
    // accepts any spelling of the path to the same page.
    EXPECT_TRUE(std::filesystem::equivalent(opened.substr(0, opened.find('\n')), app_folder() / "help" / "english.htm"))
        << opened;
}

// Help_link comes from the language file and may name a page in the help folder only. A parent
// folder with either slash, a path from the root and a web address must all end without a call to
// execute_file.
TEST_F(MainMenuTest, AHelpLinkThatLeavesTheHelpFolderIsNotOpened)
{
    for (const char16_t* link : { u"../cache", u"..\\Pellora.exe", u"\\Windows\\x.htm", u"http://example/x", u"" }) {
        SCOPED_TRACE(host::to_utf8(link));
        // The file holds no menu texts, which does no harm because choose goes by command. It must
        // be written before show_main, which loads the language.
        put_language("english", u"Help_link=" + std::u16string(link) + u"\r\n");
        show_main();
        take_log();
        choose(open_menu(), u"Help");
        run_frames(2);
        EXPECT_EQ(take_log().find("execute_file("), std::string::npos);
        // The next pass replaces the skin, so this form has to leave the stack and be destroyed
        // first.
        m_application->remove_form(m_main.get());
        m_main.reset();
    }
}

TEST_F(MainMenuTest, ExitEndsTheLoopAndMinimizeKeepsTheProgram)
{
    FormMain& main = show_main();
    std::u16string title;
    std::vector<MenuItem> entries;
    // Calls the listener directly, as the menu would. Entries left empty mean the command was an
    // action and no further level follows.
    main.on_menu(main, u"Minimize", title, entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(quit_posted());
    main.on_menu(main, u"Exit", title, entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(quit_posted());
}

}

namespace {

// The list stays hidden under the menu even when a third form comes and goes, so what surrounds
// the panel must come from a picture of it.
TEST_F(MainMenuTest, AScreenLeavingFromOverTheMenuGivesTheMenuTheChatListBack)
{
    FormMain& main = show_main();
    Menu& menu = open_menu();
    // The stack gets the address of a local, so it must be removed before the test ends.
    Form over;
    m_application->push_form(&over, false);
    run_frames(3);
    ASSERT_TRUE(m_application->remove_form(&over));
    EXPECT_EQ(m_application->top_form(), &menu.form());
    EXPECT_FALSE(main.visible());
    run_frames(12);
    // Around the panel the dimmed chat list, not black: a row's background
    // at half brightness.
    uint16_t pixel = m_kit->screen().pixel(2, main.list().y() + 4);
    // The undimmed background is 0xF79E. Split into 5, 6 and 5 bits its parts are 30, 60 and 30;
    // halved they are 15, 30 and 15, which is 0x7BCF.
    EXPECT_EQ(pixel, 0x7BCF) << std::hex << pixel;
}

}
