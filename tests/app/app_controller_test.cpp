#include "app/app_controller.h"
#include "chats/chats_fixture.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "screen_layer/application.h"
#include "support/cached_identifiers.h"

namespace {

constexpr int s_waiting_messages = 60;

// The controller under the shell on a headless phone and the virtual
// clock, which moves only when the test says so: timers come due exactly
// when the test lets them.
class AppControllerTest : public ChatsTest {
protected:
    void TearDown() override { take_down(); }

    void bring_up()
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        host::install_kit(std::make_unique<host::HeadlessKit>());
        m_application = std::make_unique<Application>(u"Pellora");
        m_application->set_direct_mode(m_application->screen_metrics().orientation);
    }
    void take_down()
    {
        m_controller.reset();
        m_application.reset();
        host::install_kit(nullptr);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    AppController& start(std::u16string_view command_line)
    {
        m_controller = std::make_unique<AppController>(command_line);
        return *m_controller;
    }

    // Lets `ms` pass in one step, then handles what came due.
    void pass(uint32_t ms)
    {
        host::advance_clock(ms);
        m_application->pump();
    }

    void deliver_waiting_messages()
    {
        for (int i = 0; i < s_waiting_messages; ++i)
            deliver(u"+7916555000" + host::to_utf16(std::to_string(i % 7)),
                u"waiting " + host::to_utf16(std::to_string(i)), i);
    }

    std::unique_ptr<Application> m_application;
    std::unique_ptr<AppController> m_controller;
};

// The start's update reports progress, and each report pumps the window
// messages; an update timer due by then must wait for the start, not run
// a second update inside it that files the same messages again.
TEST_F(AppControllerTest, AnUpdateTimerDueDuringTheStartWaitsUntilTheStartIsOver)
{
    struct Case {
        const char* name;
        std::function<void()> before_the_start;
    };
    const Case cases[] = {
        { "a message handed over late in the splash",
            [this] {
                deliver_waiting_messages();
                AppController& controller = start(u"");
                pass(450);
                // Arms the update timer for 0.1 s, due after the start timer.
                controller.on_command_line(u"message");
            } },
        { "the alert's view after a background start",
            [this] {
                AppController& controller = start(u"message");
                // As btnView does while there is no main screen.
                controller.show_splash();
                // The first tick finds nothing; its timer is armed again
                // after the start timer.
                pass(150);
                deliver_waiting_messages();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_device({});
        bring_up();
        c.before_the_start();
        take_log();
        // Both timers are due at once; the start timer was armed first.
        pass(1100);
        std::string during = take_log();
        size_t start = during.find("update_chats true false\n");
        size_t start_end = during.find("start1:");
        ASSERT_NE(start, std::string::npos) << during;
        ASSERT_NE(start_end, std::string::npos) << during;
        EXPECT_EQ(during.find("update_chats ", start + 1), during.find("update_chats ", start_end))
            << "no update inside the start's:\n"
            << during;
        EXPECT_TRUE(m_controller->update_timer().is_armed());

        // The timer cycles on after the start.
        for (int i = 0; i < 30; ++i)
            pass(100);
        EXPECT_NE(take_log().find("update_chats true true\n"), std::string::npos);
        CachedIdentifiers cached = cached_identifiers();
        EXPECT_EQ(cached.repeated, 0u) << "messages filed twice";
        EXPECT_EQ(cached.distinct, size_t(s_waiting_messages));
        take_down();
    }
}

}
