#include "chats/chat_cache.h"
#include "core/registry_access.h"
#include "lang/language_choice.h"
#include "screens/chat_item.h"
#include "screens/form_main.h"
#include "screens/menu.h"
#include "screens/screens_fixture.h"
#include "skin/skin_errors.h"

#include <functional>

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
        m_main.reset();
        m_skin.reset();
        ScreensTest::TearDown();
    }

    // An SMS from the network at a time given as file time.
    void deliver_at(std::u16string number, std::u16string text, int64_t file_time, bool read = false,
        std::u16string name = {})
    {
        host::NewMessage message;
        message.record.flags = read ? host::MSGFLAG_READ : 0;
        message.record.subject = std::move(text);
        message.record.modified = file_time;
        message.record.sender_name = name.empty() ? number : name;
        message.record.sender_address = std::move(number);
        message.record.message_class = u"IPM.SMStext";
        file_in(folder(host::StandardFolder::Inbox), std::move(message));
    }

    // The model brought up to date, as the start sequence does, and the
    // chat list on top of the stack.
    FormMain& show_main()
    {
        model().start(nullptr);
        m_skin = std::make_unique<Properties>();
        choose_language(*m_skin, u"Pellora");
        load_main_skin(*m_skin);
        m_main = std::make_unique<FormMain>(*m_skin, model());
        m_application->push_form(m_main.get(), false);
        run_frames(2);
        return *m_main;
    }

    ChatItem& chat_row(int32_t index) { return row<ChatItem>(m_main->list(), index); }
    std::vector<std::string> titles()
    {
        std::vector<std::string> shown;
        for (int32_t index = 0; index < m_main->list().count(); ++index) {
            if (ChatItem* item = dynamic_cast<ChatItem*>(m_main->list().item_for(index)))
                shown.push_back(text_of(item->title()));
        }
        return shown;
    }

    std::unique_ptr<Properties> m_skin;
    std::unique_ptr<FormMain> m_main;
};

TEST_F(FormMainTest, TheRowsShowTheChatsNewestFirstWithNameTextDayAndUnreadCount)
{
    for (int i = 0; i < 12; ++i)
        deliver_at(u"+79161234567", u"Hello " + host::to_utf16(std::to_string(i)), noon(2024, 2, 1) + i);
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
        EXPECT_EQ(item.unread().effectively_visible(), c.unread);
        EXPECT_EQ(item.unread_exists().effectively_visible(), c.unread);
        EXPECT_EQ(item.no_unread().effectively_visible(), !c.unread);
    }
}

TEST_F(FormMainTest, ASkinWithoutANodeTheScreenNeedsIsRefusedNamingIt)
{
    // Each case renames a node of the test skin, so its block still compiles.
    struct Case {
        const char* node;
        const char* renamed;
        const char* error;
    };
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
        { "button btnBack {", "button btnBackX {", "NodeNotFound: FormAbout/btnBack" },
    };
    const std::string source = skin_source("default");
    deliver_at(u"+79161234567", u"Hello", noon(2024, 2, 1));
    model().start(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        std::string broken = source;
        size_t at = broken.find(c.node);
        ASSERT_NE(at, std::string::npos);
        broken.replace(at, std::string(c.node).size(), c.renamed);
        install_skin("broken", broken);
        Properties skin;
        ASSERT_TRUE(skin.load_skin(u"%app_path%/skins/bin/broken.skin", m_application->screen_metrics()));
        std::string error;
        try {
            FormMain main(skin, model());
            m_application->push_form(&main, false);
            run_frames(2);
        } catch (const NodeNotFoundInSkin& e) {
            error = host::to_utf8(e.text());
        } catch (const NodeNotFound& e) {
            error = host::to_utf8(e.text());
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(m_application->form_count(), 0);
    }
}

}
