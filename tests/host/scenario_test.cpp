/*
 * Checks the scenario language and the scenario runner. The parse tests feed script text to
 * parse_scenario and compare the resulting actions, or the error text, with what is expected. The
 * run tests build a Scenario from a script and drive it by calling on_idle by hand, each call
 * passing the milliseconds until the program would next wake, with -1 standing for no timers. The
 * clock is virtual there, so waits and drags take no real time and exact tick counts can be
 * compared. The end of a run is seen through finished(), error() and the WM_QUIT left in the
 * message queue.
 */
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/scenario.h"
#include "host/store_admin.h"
#include "host/window.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ScenarioParse, EveryActionReadsItsArguments)
{
    std::vector<host::ScenarioAction> actions;
    std::string error;
    const char* script = "# a comment\n"
                         "\n"
                         "tap 10 20\n"
                         "press 1 2\r\n"
                         "move 3 4\n"
                         "release\n"
                         "drag 0 0 100 200 0.25\n"
                         "key SOFT_LEFT\n"
                         "key F3\n"
                         "type Привет, мир  \n"
                         "  wait 1.5\n"
                         "screenshot out/first.png\n"
                         "sms +79161234567 Hello there\n"
                         "quit\n";
    // The comment line and the blank line yield no action, so 14 script lines give 12 actions.
    ASSERT_TRUE(host::parse_scenario(script, actions, error)) << error;
    ASSERT_EQ(actions.size(), 12u);
    EXPECT_EQ(actions[0].kind, host::ActionKind::Tap);
    EXPECT_EQ(actions[0].line, 3);
    EXPECT_EQ(actions[0].x, 10);
    EXPECT_EQ(actions[0].y, 20);
    EXPECT_EQ(actions[1].y, 2) << "a carriage return ends the line";
    EXPECT_EQ(actions[4].kind, host::ActionKind::Drag);
    EXPECT_EQ(actions[4].to_y, 200);
    // Scripts give seconds and actions hold milliseconds: 0.25 becomes 250, and the wait of 1.5
    // below becomes 1500.
    EXPECT_EQ(actions[4].milliseconds, 250u);
    EXPECT_EQ(actions[5].virtual_key, 0x70u);
    EXPECT_EQ(actions[6].virtual_key, 0x72u);
    // The two spaces before the line end are dropped, while the one inside the text stays.
    EXPECT_EQ(actions[7].text, u"Привет, мир");
    EXPECT_EQ(actions[8].milliseconds, 1500u);
    EXPECT_EQ(actions[9].file, std::filesystem::path("out/first.png"));
    EXPECT_EQ(actions[10].from, "+79161234567");
    EXPECT_EQ(actions[10].text, u"Hello there");
    EXPECT_EQ(actions[11].kind, host::ActionKind::Quit);
    EXPECT_EQ(actions[11].line, 14);
}

TEST(ScenarioParse, ElementPathsAndChecksAreRead)
{
    struct Case {
        const char* line;
        host::ActionKind kind;
        const char16_t* path;
        host::CheckKind check;
    };
    // The check column is compared for Check rows alone; the Top in the tap, press, drag and
    // locate rows is just a filler. No row ends in a newline, so these also show that a last line
    // without one is read.
    const Case cases[] = {
        { "tap FormMain/btnMenu", host::ActionKind::Tap, u"FormMain/btnMenu", host::CheckKind::Top },
        { "press FormMain/list[12]/title", host::ActionKind::Press, u"FormMain/list[12]/title", host::CheckKind::Top },
        { "drag FormMain/list 0 -200 0.1", host::ActionKind::Drag, u"FormMain/list", host::CheckKind::Top },
        { "check top FormChat", host::ActionKind::Check, u"FormChat", host::CheckKind::Top },
        { "check text FormChat/counter 5/160", host::ActionKind::Check, u"FormChat/counter", host::CheckKind::Text },
        { "check visible Menu/panel", host::ActionKind::Check, u"Menu/panel", host::CheckKind::Visible },
        { "check hidden FormMain/list[0]/unread", host::ActionKind::Check, u"FormMain/list[0]/unread",
            host::CheckKind::Hidden },
        { "check rows Menu/vlist 6", host::ActionKind::Check, u"Menu/vlist", host::CheckKind::Rows },
        { "locate FormChat/btnSend", host::ActionKind::Locate, u"FormChat/btnSend", host::CheckKind::Top },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<host::ScenarioAction> actions;
        std::string error;
        ASSERT_TRUE(host::parse_scenario(c.line, actions, error)) << error;
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].kind, c.kind);
        EXPECT_EQ(actions[0].path, c.path);
        if (c.kind == host::ActionKind::Check) {
            EXPECT_EQ(actions[0].check, c.check);
        }
    }
    std::vector<host::ScenarioAction> actions;
    std::string error;
    ASSERT_TRUE(host::parse_scenario("drag FormMain/list -5 -200 0.25\n"
                                     "check text FormMain/list[0]/title Анна Смирнова  \n"
                                     "check rows FormMain/list 0\n",
        actions, error))
        << error;
    // After an element path a drag takes two numbers that may be negative, then the seconds. They
    // land in the same to_x and to_y fields that the form with two positions uses.
    EXPECT_EQ(actions[0].to_x, -5);
    EXPECT_EQ(actions[0].to_y, -200);
    EXPECT_EQ(actions[0].milliseconds, 250u);
    EXPECT_EQ(actions[1].text, u"Анна Смирнова") << "the text is the rest of the line";
    // Zero is a valid row count, so a script can check for an empty list; -1 is refused in the
    // table of bad lines below.
    EXPECT_EQ(actions[2].rows, 0);
}

TEST(ScenarioParse, ABadLineIsReportedWithItsNumber)
{
    struct Case {
        const char* script;
        const char* error;
    };
    // Each error here is a prefix of the full message, so the usage texts can go on after the part
    // given. The limits shown include seconds that are negative, not a number or too large: 1e9 s
    // would be 10^12 ms, far more than the uint32_t used for ticks in these tests can hold.
    const Case cases[] = {
        { "wait 1\nfly 3\n", "line 2: unknown action fly" },
        { "tap 10\n", "line 1: usage: tap X Y" },
        { "tap 10 y\n", "line 1: not a screen position: 10 y" },
        { "tap 10 99999\n", "line 1: not a screen position" },
        { "\n\nwait -1\n", "line 3: not a number of seconds" },
        { "wait nan\n", "line 1: not a number of seconds" },
        { "wait 1e9\n", "line 1: not a number of seconds" },
        { "key a\n", "line 1: no key named a" },
        { "key None\n", "line 1: no key named None" },
        { "release now\n", "line 1: usage: release" },
        { "type   \n", "line 1: usage: type TEXT" },
        { "sms +7916\n", "line 1: usage: sms FROM TEXT" },
        { "screenshot\n", "line 1: usage: screenshot FILE.png" },
        { "type \xff\xfe\n", "line 1: the text is not UTF-8" },
        { "drag 1 2 3 4\n", "line 1: usage: drag X1 Y1 X2 Y2 SECONDS" },
        { "tap FormMain//btnMenu\n", "line 1: not an element path" },
        { "tap FormMain[0]/title\n", "line 1: not an element path" },
        { "tap FormMain/list[x]\n", "line 1: not an element path" },
        { "tap FormMain/list[]\n", "line 1: not an element path" },
        { "press FormMain/list[1\n", "line 1: not an element path" },
        { "move FormMain/list\n", "line 1: usage: move X Y" },
        { "drag FormMain/list 0 x 1\n", "line 1: not a number: x" },
        { "check\n", "line 1: usage: check top FORM" },
        { "check size FormMain\n", "line 1: usage: check top FORM" },
        { "check top FormMain/list\n", "line 1: usage: check top FORM" },
        { "check visible FormMain/list now\n", "line 1: usage: check top FORM" },
        { "check rows FormMain/list -1\n", "line 1: not a number of rows: -1" },
        { "check rows FormMain/list\n", "line 1: usage: check top FORM" },
        { "locate\n", "line 1: usage: locate PATH" },
        { "locate 10 20\n", "line 1: usage: locate PATH" },
        { "locate FormMain//list\n", "line 1: not an element path" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<host::ScenarioAction> actions;
        std::string error;
        EXPECT_FALSE(host::parse_scenario(c.script, actions, error));
        // rfind with position 0 can match at the very start alone, which makes this a "starts
        // with" test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_TRUE(actions.empty());
    }
}

// Gives each run test an empty message queue, a virtual clock, a temporary device and a headless
// kit. The queue and the clock are shared by the whole process, so TearDown puts them back for the
// tests that follow. The device is declared before the kit, and so outlives it.
class ScenarioRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        m_kit = std::make_unique<host::HeadlessKit>();
    }
    void TearDown() override
    {
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns one. A script that fails to parse is therefore reported, and the test goes on with a
    // scenario that has no actions.
    std::unique_ptr<host::Scenario> scenario(const char* script)
    {
        std::vector<host::ScenarioAction> actions;
        std::string error;
        EXPECT_TRUE(host::parse_scenario(script, actions, error)) << error;
        return std::make_unique<host::Scenario>(*m_kit, std::move(actions));
    }

    // Asking changes the queue: the first waiting message is taken out whatever it is, so another
    // message in front of WM_QUIT gives false and is lost. Call it once per expected quit.
    bool quit_posted()
    {
        host::Message message;
        return host::peek_message(message, 0, 0, 0, host::PM_REMOVE) && message.message == host::WM_QUIT;
    }

    TempDevice m_device;
    std::unique_ptr<host::HeadlessKit> m_kit;
};

TEST_F(ScenarioRunTest, AWaitMovesTheClockNoFurtherThanTheProgramsNextWakeUp)
{
    std::unique_ptr<host::Scenario> run = scenario("wait 0.1\n");
    uint32_t start = host::tick_count();
    EXPECT_TRUE(run->on_idle(10)); // starts the wait
    EXPECT_EQ(host::tick_count(), start);
    std::vector<uint32_t> steps;
    while (!run->finished()) {
        uint32_t before = host::tick_count();
        ASSERT_TRUE(run->on_idle(40));
        // Calls that leave the clock alone, such as one that only moves on to the end of the
        // script, are not steps. With 100 ms to wait and a wake-up 40 ms away, the steps are 40,
        // 40 and the remaining 20.
        if (host::tick_count() != before)
            steps.push_back(host::tick_count() - before);
    }
    EXPECT_EQ(steps, (std::vector<uint32_t> { 40, 40, 20 }));
    EXPECT_EQ(host::tick_count() - start, 100u);
    EXPECT_TRUE(quit_posted()) << "the end of the scenario ends the program";
    EXPECT_TRUE(run->error().empty());
    // Once the scenario is over, on_idle returns false; up to then, the call that finishes it
    // included, it returned true.
    EXPECT_FALSE(run->on_idle(10));
}

TEST_F(ScenarioRunTest, WithoutTimersAWaitTakesItsWholeTimeAtOnce)
{
    std::unique_ptr<host::Scenario> run = scenario("wait 2\nquit\nwait 5\n");
    uint32_t start = host::tick_count();
    // The first call starts the wait and the second moves the clock by all 2000 ms, since -1 sets
    // no nearer wake-up. The third reaches quit, and the 5 s wait after it is never begun.
    run->on_idle(-1);
    run->on_idle(-1);
    EXPECT_EQ(host::tick_count() - start, 2000u);
    run->on_idle(-1);
    EXPECT_TRUE(run->finished());
    EXPECT_EQ(host::tick_count() - start, 2000u) << "nothing runs after quit";
}

TEST_F(ScenarioRunTest, ADragMovesTheStylusAlongTheWay)
{
    host::register_class(host::WindowClass { u"DragTest", host::default_window_procedure, 0, 0 });
    // The stylus messages need a window to go to. They are read straight from the queue below and
    // never dispatched, so the default procedure is enough.
    host::WindowHandle window = host::create_window(u"DragTest", u"", host::WS_VISIBLE, 0, 0, 240, 320);
    m_kit->set_window(window);
    std::unique_ptr<host::Scenario> run = scenario("drag 0 0 100 200 0.1\nwait 1\n");
    // This call has to put the stylus down, or the loop after it would end at once. Each further
    // call lets up to 50 ms of the 100 ms drag pass.
    run->on_idle(50);
    while (m_kit->stylus_is_down())
        run->on_idle(50);
    std::vector<host::Message> stylus;
    host::Message message;
    while (host::peek_message(message, window, 0, 0, host::PM_REMOVE) && message.message != host::WM_QUIT)
        stylus.push_back(message);
    // Guards the indexing below. Half of the way from (0, 0) to (100, 200) is (50, 100), which the
    // first move must report.
    ASSERT_GE(stylus.size(), 4u);
    EXPECT_EQ(stylus.front().message, host::WM_LBUTTONDOWN);
    EXPECT_EQ(stylus[1].message, host::WM_MOUSEMOVE);
    EXPECT_EQ(host::point_x(stylus[1].lparam), 50) << "half way after 50 ms";
    EXPECT_EQ(host::point_y(stylus[1].lparam), 100);
    EXPECT_EQ(stylus.back().message, host::WM_LBUTTONUP);
    EXPECT_EQ(host::point_y(stylus.back().lparam), 200);
    host::destroy_window(window);
    host::unregister_class(u"DragTest");
}

TEST_F(ScenarioRunTest, AnSmsArrivesInTheInboxAndAFailureStopsTheRun)
{
    // The device has no message store yet, so the sms action fails. That ends the run within a
    // single idle call, without the wait, and still posts the quit.
    std::unique_ptr<host::Scenario> without_store = scenario("sms +79161234567 Hi\nwait 1\n");
    without_store->on_idle(10);
    EXPECT_TRUE(without_store->finished());
    EXPECT_EQ(without_store->error().rfind("line 1: ", 0), 0u) << without_store->error();
    EXPECT_TRUE(quit_posted());

    std::string error;
    ASSERT_TRUE(host::StoreAdmin::create(m_device.device().store_path(), error)) << error;
    {
        // The inner scope destroys this admin before the scenario runs, so the sms is not
        // delivered while the test holds the store open.
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
        ASSERT_NE(admin, nullptr) << error;
        ASSERT_NE(admin->add_store(u"SMS", error), 0) << error;
    }
    std::unique_ptr<host::Scenario> run = scenario("sms +79161234567 Привет\nscreenshot shot.png\n");
    std::filesystem::path here = std::filesystem::current_path();
    // The script names its screenshot by a relative path, so the process works inside the device's
    // folder during the run. The old folder is restored before the checks.
    std::filesystem::current_path(m_device.root());
    while (!run->finished())
        run->on_idle(10);
    std::filesystem::current_path(here);
    EXPECT_TRUE(run->error().empty()) << run->error();
    EXPECT_TRUE(std::filesystem::exists(m_device.root() / "shot.png"));

    // Opened anew after the run, so the checks see what was stored. Exactly one message is
    // expected: the failed "Hi" must have left nothing behind.
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    std::optional<int64_t> inbox = admin->standard(*admin->sms_store(), host::StandardFolder::Inbox);
    std::vector<host::MessageListing> messages = admin->messages(*inbox);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].record.subject.value_or(u""), u"Привет");
    EXPECT_EQ(messages[0].record.sender_address.value_or(u""), u"+79161234567");
}

TEST_F(ScenarioRunTest, MoreActionsAreAskedForUntilNoneComeAndTheyRunInOrder)
{
    std::unique_ptr<host::Scenario> run = scenario("wait 0.5\n");
    uint32_t start = host::tick_count();
    std::vector<uint32_t> asked_at;
    // The first two calls hand over 1.25 s of waits each and the third an empty list, which ends
    // the scenario. The calls thus come at 500, 500 + 1250 = 1750 and 1750 + 1250 = 3000 ms.
    run->set_more_actions([&] {
        asked_at.push_back(host::tick_count() - start);
        std::vector<host::ScenarioAction> more;
        if (asked_at.size() > 2)
            return more;
        std::string error;
        EXPECT_TRUE(host::parse_scenario("wait 1\nwait 0.25\n", more, error)) << error;
        return more;
    });
    while (!run->finished())
        ASSERT_TRUE(run->on_idle(-1));
    EXPECT_EQ(asked_at, (std::vector<uint32_t> { 500, 1750, 3000 })) << "only once every action given is done";
    // The index keeps counting across the batches: one action from the script and two from each of
    // two calls.
    EXPECT_EQ(run->next_action(), 5u);
    EXPECT_TRUE(quit_posted());
    EXPECT_TRUE(run->error().empty()) << run->error();
}

TEST_F(ScenarioRunTest, LocatingAnElementNeedsAScreenThatShowsIt)
{
    // No window was given to the kit, so there is no screen to search. The first action fails and
    // quit is never reached.
    std::unique_ptr<host::Scenario> run = scenario("locate FormMain/btnMenu\nquit\n");
    run->on_idle(10);
    EXPECT_TRUE(run->finished());
    EXPECT_EQ(run->error(), "line 1: the program shows no screen");
}

TEST_F(ScenarioRunTest, AScreenshotThatCannotBeWrittenStopsTheRunWithItsLine)
{
    std::unique_ptr<host::Scenario> run = scenario("wait 0\nscreenshot /nonexistent/folder/x.png\nquit\n");
    while (!run->finished())
        run->on_idle(10);
    // The error carries the script line of the action that failed, here the second, as the zero
    // wait before it succeeds.
    EXPECT_EQ(run->error().rfind("line 2: ", 0), 0u) << run->error();
}

}
