#include "app/app_controller.h"
#include "chats/chat_model.h"
#include "host/window_messages.h"
#include "screens/form_alert.h"
#include "screens/form_main.h"
#include "screens/screens_fixture.h"
#include "skin/skin_errors.h"
#include "support/cached_identifiers.h"
#include "support/process_memory.h"
#include "support/sanitized_build.h"
#include "widgets/progress_bar.h"

#include <map>

namespace {

constexpr int s_waiting_messages = 60;

// The controller on the test skins: the splash, the start behind it and the
// chat list, with the log read back.
class AppControllerTest : public ScreensTest {
protected:
    void TearDown() override
    {
        m_controller.reset();
        ScreensTest::TearDown();
    }

    AppController& start(std::u16string_view command_line)
    {
        m_controller = std::make_unique<AppController>(command_line);
        return *m_controller;
    }
    // Past the half second the splash waits before the start.
    void run_start() { run_frames(30); }
    // Until a message delivered now is filed: the first listing of a folder
    // after the update moved messages out of it is stale and makes the
    // update reopen the store, so that can take a second update.
    void run_update() { run_frames(110); }

    bool on_stack(const Form* form) const
    {
        for (int i = 0; i < m_application->form_count(); ++i) {
            if (m_application->form_at(i)->form == form)
                return true;
        }
        return false;
    }
    // The screen as it looks on top, drawn aside.
    bool lies_under_the_overlay(Form& form)
    {
        const host::PixelSurface* under = m_application->background_surface().surface();
        RenderSurface picture;
        picture.recreate(m_application->background_surface().size());
        bool hidden = !form.visible();
        form.set_visible(true);
        form.draw(picture, { 0, 0 });
        if (hidden)
            form.set_visible(false);
        const host::PixelSurface* drawn = picture.surface();
        if (!under || !drawn || under->width() != drawn->width() || under->height() != drawn->height())
            return false;
        for (int y = 0; y < drawn->height(); ++y) {
            for (int x = 0; x < drawn->width(); ++x) {
                if (under->pixel(x, y) != drawn->pixel(x, y))
                    return false;
            }
        }
        return true;
    }
    // The running program in the background, as the user leaves it.
    void minimise()
    {
        m_application->minimise();
        run_frames(1);
        ASSERT_FALSE(m_application->is_in_foreground());
    }
    // The lines of `log` that start with one of the prefixes, in order.
    static std::string lines_of(const std::string& log, std::initializer_list<std::string> prefixes)
    {
        std::string found;
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find('\n', start);
            std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
            for (const std::string& prefix : prefixes) {
                if (line.starts_with(prefix)) {
                    found += line;
                    break;
                }
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return found;
    }

    void deliver_waiting_messages()
    {
        for (int i = 0; i < s_waiting_messages; ++i)
            deliver(u"+7916555000" + host::to_utf16(std::to_string(i % 7)),
                u"waiting " + host::to_utf16(std::to_string(i)), i);
    }

    std::unique_ptr<AppController> m_controller;
};

TEST_F(AppControllerTest, ANormalStartShowsTheSplashThenTheChatListReplacesIt)
{
    deliver(u"+79161234567", u"Hello", 10);
    deliver(u"+79035550000", u"Hi", 20);
    AppController& controller = start(u"");
    ASSERT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(m_application->top_form(), &controller.splash());
    EXPECT_TRUE(m_application->form_at(0)->overlay);
    EXPECT_TRUE(controller.start_timer().is_armed());
    EXPECT_FALSE(controller.update_timer().is_armed());
    EXPECT_EQ(controller.main_screen(), nullptr);
    ASSERT_NE(controller.splash().progress(), nullptr);
    take_log();

    run_start();
    ASSERT_NE(controller.main_screen(), nullptr);
    EXPECT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(m_application->top_form(), controller.main_screen());
    EXPECT_FALSE(m_application->form_at(0)->overlay);
    EXPECT_FALSE(controller.splash().visible());
    EXPECT_TRUE(controller.update_timer().is_armed());
    EXPECT_EQ(controller.main_screen()->list().count(), 2);

    std::string log = take_log();
    size_t progress = log.find("on_progress:");
    size_t start1 = log.find("start1:");
    size_t start2 = log.find("start2:");
    ASSERT_NE(progress, std::string::npos) << log;
    ASSERT_NE(start1, std::string::npos) << log;
    ASSERT_NE(start2, std::string::npos) << log;
    EXPECT_LT(progress, start1);
    EXPECT_LT(start1, start2);
    EXPECT_DOUBLE_EQ(controller.splash().progress()->value(), 1.0);
}

TEST_F(AppControllerTest, ProgressIsLoggedShownAndPumpedOnlyWhileTheSplashIsBound)
{
    // A start in the background has no splash: reports are ignored.
    AppController& background = start(u"message");
    take_log();
    background.on_progress(0.5);
    EXPECT_EQ(take_log().find("on_progress:"), std::string::npos);
    m_controller.reset();

    AppController& controller = start(u"");
    take_log();
    int frames = m_kit->frames_shown();
    host::advance_clock(20);
    controller.on_progress(0.5);
    EXPECT_NE(take_log().find("on_progress:0.500000\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(controller.splash().progress()->value(), 0.5);
    EXPECT_GT(m_kit->frames_shown(), frames) << "the report draws the splash";
}

TEST_F(AppControllerTest, ACommandLineWhileTheSplashIsUpIsPerformedAfterTheStart)
{
    AppController& controller = start(u"");
    controller.on_command_line(u"open:+79161234567");
    EXPECT_EQ(controller.view_action(), u"open:+79161234567");
    EXPECT_EQ(m_application->form_count(), 1);
    // However the splash is asked for again while a start is pending or
    // running, one splash stands on the stack.
    controller.show_splash();
    EXPECT_EQ(m_application->form_count(), 1);

    take_log();
    run_start();
    EXPECT_NE(take_log().find("view_action:open:+79161234567\n"), std::string::npos);
    ASSERT_NE(controller.chat_model(), nullptr);
    EXPECT_EQ(controller.chat_model()->selection_key(), u"1234567");
    EXPECT_EQ(controller.chat_model()->find_chat(u"1234567"), 0);
    // The chat opens over the chat list.
    EXPECT_EQ(m_application->top_form(), &controller.main_screen()->chat_screen());
    EXPECT_EQ(m_application->form_at(0)->form, controller.main_screen());
}

TEST_F(AppControllerTest, ALaterStartInTheBackgroundShowsTheSplashAndStarts)
{
    AppController& controller = start(u"message");
    EXPECT_EQ(m_application->form_count(), 0);
    run_frames(10);
    controller.on_command_line(u"");
    EXPECT_EQ(m_application->top_form(), &controller.splash());
    run_start();
    EXPECT_EQ(m_application->top_form(), controller.main_screen());
    EXPECT_EQ(m_application->form_count(), 1);

    // Running: a later start with a number opens that chat over the list.
    controller.on_command_line(u"open:MTS");
    EXPECT_EQ(controller.chat_model()->selection_key(), u"MTS");
    EXPECT_EQ(m_application->form_count(), 2);
    EXPECT_EQ(m_application->top_form(), &controller.main_screen()->chat_screen());
}

TEST_F(AppControllerTest, AMissingSplashNodeEndsTheStartWithTheSkinsError)
{
    struct Case {
        const char* node;
        const char* renamed;
        const char* error;
    };
    const Case cases[] = {
        { "FormSplash {", "FormSplashX {", "NodeNotFoundInSkin: FormSplash" },
        { "progress progress {", "progress progressX {", "NodeNotFound: FormSplash/progress" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string source = skin_source("splash");
        source.replace(source.find(c.node), std::string(c.node).size(), c.renamed);
        install_skin("splash", source);
        std::string error;
        try {
            start(u"");
        } catch (const NodeNotFoundInSkin& e) {
            error = host::to_utf8(e.text());
        } catch (const NodeNotFound& e) {
            error = host::to_utf8(e.text());
        }
        EXPECT_EQ(error, c.error);
        m_controller.reset();
    }
}

TEST_F(AppControllerTest, TheControllerLeavesNoScreenOfItsOwnOnTheStack)
{
    start(u"");
    run_start();
    ASSERT_EQ(m_application->form_count(), 1);
    m_controller.reset();
    EXPECT_EQ(m_application->form_count(), 0);
    run_frames(2);
}

// The start's update reports progress, and each report pumps the window
// messages: an update timer due by then must wait for the start rather than
// run a second update inside it that files the same messages again.
TEST_F(AppControllerTest, AMessageHandedOverLateInTheSplashRunsNoUpdateInsideTheStart)
{
    deliver_waiting_messages();
    AppController& controller = start(u"");
    run_frames(1, 450);
    // The background start arms the update timer for 0.1 s, due after the
    // start timer.
    controller.on_command_line(u"message");
    // Both come due at once, as when the start timer fires late; the start
    // timer was armed first and runs first.
    take_log();
    run_frames(1, 1100);
    std::string during = take_log();
    size_t start = during.find("update_chats true false\n");
    size_t start_end = during.find("start1:");
    ASSERT_NE(start, std::string::npos) << during;
    ASSERT_NE(start_end, std::string::npos) << during;
    EXPECT_EQ(during.find("update_chats ", start + 1), during.find("update_chats ", start_end))
        << "no update inside the start's:\n"
        << during;
    EXPECT_TRUE(controller.update_timer().is_armed());

    // The timer cycles on after the start.
    run_frames(30, 100);
    EXPECT_NE(take_log().find("update_chats true true\n"), std::string::npos);
    CachedIdentifiers cached = cached_identifiers();
    EXPECT_EQ(cached.repeated, 0u) << "messages filed twice";
    EXPECT_EQ(cached.distinct, size_t(s_waiting_messages));
}

TEST_F(AppControllerTest, AMessageFoundInTheBackgroundIsAnnouncedAndCancelEndsTheProgram)
{
    AppController& controller = start(u"message");
    run_frames(10);
    EXPECT_FALSE(m_application->is_in_foreground());
    EXPECT_EQ(controller.alert_screen(), nullptr) << "the alert skin waits for the first alert";
    deliver(u"+79161234567", u"Привет", 10, false, u"Аня");
    take_log();
    run_update();

    FormAlert* alert = controller.alert_screen();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(m_application->top_form(), alert);
    EXPECT_TRUE(m_application->form_at(0)->overlay);
    EXPECT_TRUE(m_application->is_in_foreground());
    EXPECT_EQ(text_of(alert->title()), "Аня");
    EXPECT_EQ(text_of(alert->message()), "Привет");
    EXPECT_EQ(lines_of(take_log(), { "show_alert", "form_alert" }),
        "show_alert form count:0\n"
        "show_alert view_action: message\n"
        "form_alert message:Привет\n");

    tap(alert->cancel_button());
    EXPECT_TRUE(quit_posted());
    EXPECT_EQ(m_application->form_count(), 0);
    EXPECT_EQ(controller.main_screen(), nullptr);
    EXPECT_TRUE(alert->view_action().empty());
}

TEST_F(AppControllerTest, ViewAfterABackgroundStartStartsTheProgramAndOpensTheChat)
{
    deliver(u"8-916-123-45-67", u"Старое", 5, true, u"Аня");
    AppController& controller = start(u"message");
    run_frames(10);
    deliver(u"+79161234567", u"Привет", 10, false, u"Аня");
    run_update();
    FormAlert* alert = controller.alert_screen();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(m_application->top_form(), alert);
    ASSERT_EQ(controller.chat_model()->chat(0)->unread, 1);

    tap(alert->view_button());
    EXPECT_EQ(m_application->top_form(), &controller.splash());
    EXPECT_FALSE(on_stack(alert));
    EXPECT_EQ(controller.view_action(), u"open:+79161234567");
    EXPECT_TRUE(alert->view_action().empty());
    take_log();
    run_start();

    ASSERT_NE(controller.main_screen(), nullptr);
    EXPECT_FALSE(on_stack(&controller.splash()));
    EXPECT_NE(take_log().find("view_action:open:+79161234567\n"), std::string::npos);
    ChatModel& chats = *controller.chat_model();
    EXPECT_EQ(chats.chat_count(), 1);
    EXPECT_EQ(chats.selection_key(), u"1234567");
    EXPECT_EQ(chats.chat(0)->unread, 0) << "the opened chat is read";
    EXPECT_EQ(chats.chat(0)->messages.size(), 2u);
    EXPECT_EQ(m_application->top_form(), &controller.main_screen()->chat_screen());
    EXPECT_TRUE(m_application->is_in_foreground());
    EXPECT_EQ(controller.view_action(), u"open:+79161234567") << "the view action is kept";
}

TEST_F(AppControllerTest, CancelWhileAStartIsPendingDoesNotEndTheProgram)
{
    AppController& controller = start(u"message");
    run_frames(10); // the first update, at 0.1 s
    deliver(u"+79161234567", u"Привет", 10);
    run_frames(40);
    // A later start asks for the program; the next update comes before the
    // start and finds the window still minimised.
    controller.on_command_line(u"");
    ASSERT_TRUE(controller.start_timer().is_armed());
    for (int frame = 0; frame < 25 && !controller.alert_screen(); ++frame)
        run_frames(1);
    FormAlert* alert = controller.alert_screen();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(m_application->top_form(), alert);
    ASSERT_TRUE(controller.start_timer().is_armed());

    tap(alert->cancel_button());
    EXPECT_FALSE(quit_posted());
    run_start();
    ASSERT_NE(controller.main_screen(), nullptr);
    EXPECT_EQ(m_application->top_form(), controller.main_screen());
    EXPECT_FALSE(quit_posted());
}

TEST_F(AppControllerTest, NoUpdateRunsInsideTheStartThatViewAsksFor)
{
    AppController& controller = start(u"message");
    run_frames(10);
    deliver(u"+79161234567", u"Первое", 10);
    for (int frame = 0; frame < 110 && !controller.alert_screen(); ++frame)
        run_frames(1);
    ASSERT_NE(controller.alert_screen(), nullptr);
    // Just before the next update: it runs while the splash waits (finding
    // the inbox's listing stale after the move) and is armed again behind
    // the start.
    run_frames(40);
    tap(controller.alert_screen()->view_button());
    deliver(u"+79161234567", u"Второе", 20);
    run_frames(10);
    ASSERT_TRUE(controller.start_timer().is_armed());
    ASSERT_TRUE(controller.update_timer().is_armed());
    // Both timers come due in one step, the start first: its update reads
    // the new message and reports its progress, which lets the window's
    // messages and timers run.
    take_log();
    host::advance_clock(1500);
    m_application->pump();
    run_frames(10);

    ASSERT_NE(controller.main_screen(), nullptr);
    std::string log = take_log();
    size_t start = log.find("update_chats true false\n");
    size_t done = log.find("update_chats:", start);
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(done, std::string::npos) << log;
    EXPECT_EQ(log.substr(start, done - start).find("update_chats true true"), std::string::npos) << log;
    ASSERT_EQ(controller.chat_model()->chat_count(), 1);
    EXPECT_EQ(controller.chat_model()->chat(0)->messages.size(), 2u) << "each message filed once";
}

TEST_F(AppControllerTest, WhileTheUserWorksInTheProgramNoAlertShows)
{
    AppController& controller = start(u"");
    run_start();
    FormMain& main = *controller.main_screen();
    enum class Screen { List, About, Chat };
    struct Case {
        const char* what;
        Screen screen; // on top when the message comes
    };
    const Case cases[] = {
        { "the chat list", Screen::List },
        { "the about card", Screen::About },
        { "a chat", Screen::Chat },
    };
    int second = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.screen == Screen::About)
            main.about().show();
        if (c.screen == Screen::Chat) {
            m_application->remove_form(&main.about());
            main.open_chat(*controller.chat_model()->chat(0));
        }
        run_frames(5);
        int count = m_application->form_count();
        deliver(u"+79161234567", u"Привет", second++);
        take_log();
        run_update();
        EXPECT_EQ(controller.alert_screen(), nullptr);
        EXPECT_EQ(m_application->form_count(), count);
        std::string log = take_log();
        EXPECT_EQ(lines_of(log, { "show_alert" }),
            "show_alert form count:" + std::to_string(count)
                + "\nshow_alert: программа вверху и это не алерт, ничего не делаем\n")
            << log;
        EXPECT_EQ(log.find("form_alert"), std::string::npos);
    }
    EXPECT_EQ(main.list().count(), 1) << "the chat list shows the messages instead";
    EXPECT_EQ(controller.chat_model()->chat(0)->messages.size(), 3u);
}

TEST_F(AppControllerTest, InTheBackgroundTheRunningProgramAnnouncesEachNewMessageInOneAlert)
{
    AppController& controller = start(u"");
    run_start();
    FormMain& main = *controller.main_screen();
    minimise();
    deliver(u"+79161234567", u"Первое", 10, false, u"Аня");
    run_update();
    FormAlert* alert = controller.alert_screen();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(m_application->form_count(), 2);
    EXPECT_EQ(m_application->form_at(0)->form, &main);
    EXPECT_EQ(m_application->top_form(), alert);
    EXPECT_TRUE(m_application->form_at(1)->overlay);
    EXPECT_TRUE(m_application->is_in_foreground());
    run_frames(20);
    EXPECT_EQ(m_application->dim_level(), Application::s_half_brightness) << "the list dims below the alert";

    // In the foreground now, a second message re-fills the alert on top.
    deliver(u"+79035550000", u"Второе", 20, false, u"Boris");
    take_log();
    run_update();
    EXPECT_EQ(controller.alert_screen(), alert);
    ASSERT_EQ(m_application->form_count(), 2);
    EXPECT_EQ(m_application->top_form(), alert);
    EXPECT_EQ(text_of(alert->title()), "Boris");
    EXPECT_EQ(text_of(alert->message()), "Второе");
    EXPECT_EQ(alert->view_action(), u"open:+79035550000");
    EXPECT_NE(take_log().find("show_alert view_action: \n"), std::string::npos);
    // Under it lies the chat list, not a picture of the screen that still
    // shows the first alert over its dimmed picture.
    EXPECT_TRUE(lies_under_the_overlay(main));

    // A message older than the one shown, filed by a later update, leaves
    // the newest on the alert; the chat list has it.
    deliver(u"+79161234567", u"Старое", 15, false, u"Аня");
    run_update();
    EXPECT_EQ(text_of(alert->message()), "Второе");
    EXPECT_EQ(controller.chat_model()->chat(0)->messages.back().text, u"Старое");

    // Dismissed while running: back into the background, not the end.
    tap(alert->cancel_button());
    EXPECT_FALSE(quit_posted());
    EXPECT_FALSE(m_application->is_in_foreground());
    ASSERT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(m_application->top_form(), &main);
}

TEST_F(AppControllerTest, ViewWhileRunningTakesTheScreensAboveTheListOffAndOpensTheChat)
{
    deliver(u"+79035550000", u"Hi", 5, true);
    AppController& controller = start(u"");
    run_start();
    FormMain& main = *controller.main_screen();
    main.about().show();
    run_frames(10);
    minimise();
    deliver(u"+79161234567", u"Привет", 10, false, u"Аня");
    run_update();
    FormAlert* alert = controller.alert_screen();
    ASSERT_EQ(m_application->top_form(), alert);
    ASSERT_EQ(m_application->form_count(), 3);

    take_log();
    tap(alert->view_button());
    EXPECT_NE(take_log().find("view_action:open:+79161234567\n"), std::string::npos);
    EXPECT_FALSE(on_stack(alert));
    EXPECT_FALSE(on_stack(&main.about()));
    EXPECT_TRUE(on_stack(&main));
    EXPECT_EQ(m_application->top_form(), &main.chat_screen());
    EXPECT_EQ(controller.chat_model()->selection_key(), u"1234567");
    EXPECT_EQ(controller.chat_model()->chat(0)->unread, 0);
    EXPECT_TRUE(m_application->is_in_foreground());
    EXPECT_FALSE(quit_posted());
}

TEST_F(AppControllerTest, AnEmptyCommandLineBringsTheRunningProgramForward)
{
    AppController& controller = start(u"");
    run_start();
    minimise();
    take_log();
    controller.on_command_line(u"");
    EXPECT_TRUE(m_application->is_in_foreground());
    EXPECT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(controller.view_action(), u"");
    std::string log = take_log();
    EXPECT_NE(log.find("on_other_instance_started:\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("view_action:"), std::string::npos) << log;

    // `message` changes nothing: the update finds the message.
    controller.on_command_line(u"message");
    EXPECT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(controller.main_screen(), m_application->top_form());
}

TEST_F(AppControllerTest, AnOpenCommandLineAtANormalStartOpensItsChatAfterTheStart)
{
    struct Case {
        const char16_t* command_line;
        const char16_t* key;
        int chats; // after the start
    };
    const Case cases[] = {
        // The number's last seven digits find the chat of 8-916-123-45-67.
        { u"open:+79161234567", u"1234567", 1 },
        // Without digits the text is a name: its chat is made.
        { u"open:Мама", u"Мама", 2 },
    };
    deliver(u"8-916-123-45-67", u"Привет", 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.command_line));
        AppController& controller = start(c.command_line);
        run_start();
        ChatModel& chats = *controller.chat_model();
        EXPECT_EQ(chats.selection_key(), c.key);
        ASSERT_EQ(chats.chat_count(), c.chats);
        EXPECT_EQ(chats.find_chat(c.key), 0);
        EXPECT_EQ(chats.chat(0)->unread, 0);
        m_controller.reset();
    }
}

TEST_F(AppControllerTest, AnAlertSkinWithoutItsNodesEndsTheProgramAtTheFirstAlert)
{
    std::string source = skin_source("alert");
    source.replace(source.find("button btnView {"), 16, "button btnViewX {");
    install_skin("alert", source);
    start(u"message");
    run_frames(10);
    deliver(u"+79161234567", u"Привет", 10);
    std::string error;
    try {
        run_update();
    } catch (const NodeNotFound& e) {
        error = host::to_utf8(e.text());
    }
    EXPECT_EQ(error, "NodeNotFound: FormAlert/btnView");
}

TEST_F(AppControllerTest, ABurstOfMessagesWhileTheAlertIsUpEndsInTheirChatsAndTheNewestOnTheAlert)
{
    constexpr int senders = 20;
    constexpr int burst = 200;
    AppController& controller = start(u"");
    run_start();
    minimise();
    deliver(u"+79160000000", u"Первое", 10);
    run_update();
    FormAlert* alert = controller.alert_screen();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(m_application->top_form(), alert);
    run_frames(20);
    long before = resident_bytes();

    std::vector<host::NewMessage> messages;
    for (int i = 0; i < burst; ++i) {
        host::NewMessage message;
        message.record.subject = u"Сообщение " + host::to_utf16(std::to_string(i));
        message.record.modified = at(100 + i);
        message.record.sender_address = u"+7916000000" + host::to_utf16(std::to_string(i % senders % 10))
            + host::to_utf16(std::to_string(i % senders / 10));
        message.record.sender_name = message.record.sender_address;
        message.record.message_class = u"IPM.SMStext";
        messages.push_back(std::move(message));
    }
    std::vector<host::EntryBytes> ids;
    std::string error;
    ASSERT_TRUE(admin().add_messages(folder(host::StandardFolder::Inbox), messages, &ids, error)) << error;
    ASSERT_EQ(ids.size(), size_t(burst));
    run_update();
    run_frames(20);

    ASSERT_EQ(m_application->top_form(), alert);
    EXPECT_EQ(m_application->form_count(), 2) << "one alert, over the chat list";
    EXPECT_EQ(text_of(alert->message()), "Сообщение 199");
    EXPECT_EQ(text_of(alert->title()), host::to_utf8(*messages.back().record.sender_address));

    std::map<std::string, int> filed;
    ChatModel& chats = *controller.chat_model();
    for (int position = 0; position < chats.chat_count(); ++position) {
        for (const Message& message : chats.chat(position)->messages)
            ++filed[std::string(reinterpret_cast<const char*>(message.id.data()), message.id.size())];
    }
    for (const host::EntryBytes& id : ids) {
        SCOPED_TRACE(host::to_utf8(*messages[&id - ids.data()].record.subject));
        EXPECT_EQ(filed[std::string(id.begin(), id.end())], 1);
    }
    EXPECT_EQ(chats.chat_count(), senders);
    for (host::StandardFolder standard : { host::StandardFolder::Inbox, host::StandardFolder::SentItems,
             host::StandardFolder::Drafts, host::StandardFolder::Outbox })
        EXPECT_EQ(count_in(folder(standard)), 0u);

    long after = resident_bytes();
    if (!s_sanitized_build) {
        EXPECT_LE(after - before, 2L * 1024 * 1024) << "before " << before << ", after " << after;
    }
}

}

// The inbox's first listing after the update moved a message out of it names
// the moved message and hides one that came since. The store is reopened and
// looked at again at once, so the newer message is announced within one
// update period of its arrival, not two.
TEST_F(AppControllerTest, AMessageArrivingAfterAMoveIsAnnouncedWithinOneUpdatePeriod)
{
    AppController& controller = start(u"message");
    run_frames(10);
    deliver(u"+79161234567", u"Первое", 10);
    run_update();
    ASSERT_NE(controller.alert_screen(), nullptr);
    ASSERT_EQ(text_of(controller.alert_screen()->message()), "Первое");

    take_log();
    deliver(u"+79035550000", u"Второе", 20);
    int waited_ms = 0;
    while (waited_ms < 3000 && text_of(controller.alert_screen()->message()) != "Второе") {
        run_frames(1);
        waited_ms += 20;
    }
    EXPECT_LE(waited_ms, 1100 + 40);
    std::string log = take_log();
    EXPECT_NE(log.find(" read again0\n"), std::string::npos) << log;

    // The quick look happens once: the next update comes a period later.
    take_log();
    run_frames(1, 500);
    EXPECT_EQ(take_log().find("update_chats "), std::string::npos);
}
