#include "app/app_controller.h"
#include "chats/chat_model.h"
#include "screens/form_main.h"
#include "screens/screens_fixture.h"
#include "skin/skin_errors.h"
#include "widgets/progress_bar.h"

namespace {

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

}
