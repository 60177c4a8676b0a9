/*
 * Runs an Application with no forms on a headless kit and a virtual clock, to check when it draws,
 * that it takes input off the queue and that a process can hold just one. The kit is installed
 * before start() builds the Application and removed after the test's own Application has gone.
 * Frames are counted at the kit while pump() runs, and construction and destruction are read back
 * from the log file.
 */
#include "core/log.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/registry.h"
#include "host/text.h"
#include "host/window.h"
#include "shell/application.h"
#include "support/child_process.h"
#include "support/temp_device.h"
#include "widgets/colour.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

void enable_log()
{
    // log() is called once while the value is 0, and only then is it set to 1, so the logging that
    // follows starts from a known state.
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(0));
    log();
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
}

std::string log_text(const TempDevice& device)
{
    std::string bytes = device.read_file(device.native("\\Temp\\Pellora.exe.txt"));
    std::u16string text;
    // Starts after the two-byte mark and joins the low byte with the high one. The casts to
    // uint8_t keep bytes above 0x7F from being sign-extended, and a single byte left at the end is
    // ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return host::to_utf8(text);
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        auto kit = std::make_unique<host::HeadlessKit>();
        // Ownership moves to install_kit below, so this pointer is good only until TearDown
        // installs nullptr.
        m_kit = kit.get();
        host::install_kit(std::move(kit));
    }
    void TearDown() override
    {
        host::install_kit(nullptr);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    // As the entry routine starts it: direct mode on the whole screen.
    std::unique_ptr<Application> start()
    {
        auto application = std::make_unique<Application>(u"Pellora");
        application->set_game_keys(false);
        application->set_windowed_mode(false);
        application->set_direct_mode(application->screen_metrics().orientation);
        return application;
    }

    int frames_after_pumps(Application& application, int pumps)
    {
        // Counted from here, so frames drawn earlier in a test don't matter.
        int before = m_kit->frames_shown();
        for (int i = 0; i < pumps; ++i) {
            host::advance_clock(10);
            application.pump();
        }
        return m_kit->frames_shown() - before;
    }

    TempDevice m_device;
    host::HeadlessKit* m_kit = nullptr;
};

TEST_F(ApplicationTest, AnEmptyStackPaintsTheBackgroundOnlyWhenSomethingChanged)
{
    std::unique_ptr<Application> application = start();
    EXPECT_EQ(application->form_count(), 0);
    EXPECT_EQ(application->top_form(), nullptr);
    ScreenMetrics metrics = application->screen_metrics();
    EXPECT_EQ(metrics.client_width, m_kit->screen_width());
    EXPECT_EQ(metrics.client_height, m_kit->screen_height());

    // The first frame, and one more because the first had changes; then none.
    EXPECT_EQ(frames_after_pumps(*application, 6), 2);
    EXPECT_FALSE(application->needs_redraw(true));

    application->set_background_colour(Colour { 255, 0, 0, 255 });
    // A new colour makes the screen dirty again and costs the same two frames as the start. The
    // opposite corners checked below show that the fill covers the whole screen.
    EXPECT_EQ(frames_after_pumps(*application, 6), 2);
    EXPECT_EQ(m_kit->screen().pixel(0, 0), rgb_to_565(255, 0, 0));
    EXPECT_EQ(m_kit->screen().pixel(m_kit->screen_width() - 1, m_kit->screen_height() - 1), rgb_to_565(255, 0, 0));
    EXPECT_EQ(application->dim_level(), Application::s_full_brightness);
}

TEST_F(ApplicationTest, AnEmptyStackSwallowsInput)
{
    std::unique_ptr<Application> application = start();
    m_kit->stylus_down(10, 10);
    m_kit->stylus_up(10, 10);
    m_kit->key(0x25, true, false);
    m_kit->type(u"ab");
    frames_after_pumps(*application, 2);
    host::Message message;
    EXPECT_FALSE(host::peek_message(message, 0, 0, 0, host::PM_NOREMOVE)) << "everything was taken";
}

TEST_F(ApplicationTest, BuildingAndDestroyingAreLogged)
{
    enable_log();
    // Built and destroyed in one statement, so that both lines are in the log before it is read.
    start().reset();
    std::string text = log_text(m_device);
    EXPECT_NE(text.find("Application::Application() this="), std::string::npos) << text;
    EXPECT_NE(text.find("Application::~Application()\n"), std::string::npos) << text;
    EXPECT_EQ(Application::instance(), nullptr);
    EXPECT_EQ(GameBase::instance(), nullptr);
}

TEST(ApplicationInstance, ASecondApplicationEndsTheProcess)
{
    TempDevice device;
    enable_log();
    ChildResult result = run_in_child([] {
        Application first(u"One");
        Application second(u"Two");
        // Reached only if the second constructor returns; status 0 would therefore mean that two
        // instances were allowed.
        return 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(log_text(device).find("Gluck: Singleton is already instantiated @ Singleton::Singleton()\n"),
        std::string::npos);
}

}
