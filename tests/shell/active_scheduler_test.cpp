/*
 * Drives CActiveScheduler and Timer on a virtual clock, which moves when a test advances it or
 * waits for a message. A test typically arms timers or queues objects, moves the clock and then
 * drains the message queue with run_loop, which gives the scheduler its turn to run what is due.
 * The fixture resets the queue before it builds the scheduler and again after destroying it, so no
 * message passes from one test to the next. The misuse cases run in child processes because each
 * ends its process; they are judged by the exit status and the line left in the log.
 */
#include "host/clock.h"
#include "host/message_queue.h"
#include "host/registry.h"
#include "host/text.h"
#include "shell/active_scheduler.h"
#include "shell/timer.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// Keeps the order in which timers fired.
class FiringLog : public TimerListener {
public:
    void timer_fired(Timer& timer) override { fired.push_back(&timer); }
    std::vector<Timer*> fired;
};

class Immediate : public CActive {
public:
    void run() override { ++runs; }
    void cancel() override { }
    int runs = 0;
};

// Handles every message that is there now, as the message loop would.
void run_loop()
{
    host::Message message;
    // PM_REMOVE takes a WM_QUIT off the queue as well; the loop then stops without dispatching it
    // and leaves later messages queued.
    while (host::peek_message(message, 0, 0, 0, host::PM_REMOVE) && message.message != host::WM_QUIT)
        host::dispatch_message(message);
}

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        m_scheduler = std::make_unique<CActiveScheduler>(u"SkinnerClass_Test");
    }
    void TearDown() override
    {
        // The timers and objects of a test are its locals, so they are gone by now. That order
        // matters: a scheduler destroyed while objects are still active ends the process, as the
        // last misuse case shows.
        m_scheduler.reset();
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    TempDevice m_device;
    std::unique_ptr<CActiveScheduler> m_scheduler;
    FiringLog m_listener;
};

}

TEST_F(SchedulerTest, ATimerArmedForNothingRunsFromTheLoopNotInsideAfter)
{
    Timer timer(&m_listener);
    // A delay of zero still goes through the queue, so a caller can finish its own work before the
    // listener is called.
    timer.after(0);
    EXPECT_TRUE(m_listener.fired.empty());
    EXPECT_TRUE(timer.is_armed());
    run_loop();
    ASSERT_EQ(m_listener.fired.size(), 1u);
    EXPECT_FALSE(timer.is_armed());
}

TEST_F(SchedulerTest, ATimerFiresAtItsDueTimeOnly)
{
    Timer timer(&m_listener);
    timer.after(0.5);
    // 0.5 s is 500 ms: at 499 the timer must stay silent, and the one further millisecond makes it
    // due.
    host::advance_clock(499);
    run_loop();
    EXPECT_TRUE(m_listener.fired.empty());
    host::advance_clock(1);
    run_loop();
    EXPECT_EQ(m_listener.fired.size(), 1u);
    host::advance_clock(5000);
    run_loop();
    EXPECT_EQ(m_listener.fired.size(), 1u) << "a timer is one-shot";
}

TEST_F(SchedulerTest, ReArmingFiresOnceForTheNewDueTime)
{
    Timer timer(&m_listener);
    timer.after(0.1);
    // The second call replaces the first due time. Nothing fires at 100 ms, and the 900 ms after
    // that reach the new due time of 1000.
    timer.after(1.0);
    host::advance_clock(100);
    run_loop();
    EXPECT_TRUE(m_listener.fired.empty());
    host::advance_clock(900);
    run_loop();
    EXPECT_EQ(m_listener.fired.size(), 1u);
    host::advance_clock(2000);
    run_loop();
    EXPECT_EQ(m_listener.fired.size(), 1u);
    // Arming twice must count as one activation; a leftover count would end the process when the
    // scheduler is destroyed.
    EXPECT_EQ(m_scheduler->active_count(), 0);
}

TEST_F(SchedulerTest, DelaysRoundToWholeMilliseconds)
{
    struct Case {
        double seconds;
        uint32_t milliseconds;
    };
    // Halves round up: 0.0004 s is 0.4 ms and becomes 0, while 0.0005 s is 0.5 ms and becomes 1.
    const Case cases[] = { { 1.0, 1000 }, { 0.0004, 0 }, { 0.0005, 1 }, { 0.1, 100 }, { 0.5, 500 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Timer timer(&m_listener);
        uint32_t now = host::tick_count();
        timer.after(c.seconds);
        // due() is an absolute tick, comparable with now because the virtual clock stands still
        // between the two calls.
        EXPECT_EQ(timer.due(), now + c.milliseconds);
    }
}

TEST_F(SchedulerTest, TimersDueTogetherFireInArmingOrder)
{
    Timer first(&m_listener);
    Timer second(&m_listener);
    Timer third(&m_listener);
    // Armed in a different order from their construction, so that the result can only come from
    // the arming order. The third, armed last but due at 200 ms, shows that the due time counts
    // first.
    second.after(0.3);
    first.after(0.3);
    third.after(0.2);
    host::advance_clock(200);
    run_loop();
    EXPECT_EQ(m_listener.fired, (std::vector<Timer*> { &third }));
    host::advance_clock(100);
    run_loop();
    EXPECT_EQ(m_listener.fired, (std::vector<Timer*> { &third, &second, &first }));
}

TEST_F(SchedulerTest, WaitingForTheNextTimerMovesTheVirtualClockToIt)
{
    Timer timer(&m_listener);
    timer.after(1.0);
    uint32_t start = host::tick_count();
    host::Message message;
    // No test code advances the clock here. Waiting in get_message does it, jumping to the timer's
    // due time, so the difference is exactly 1000.
    while (m_listener.fired.empty() && host::get_message(message, 0, 0, 0))
        host::dispatch_message(message);
    EXPECT_EQ(host::tick_count() - start, 1000u);
}

TEST_F(SchedulerTest, DestroyingAnArmedTimerNeverCallsItsListener)
{
    auto timer = std::make_unique<Timer>(&m_listener);
    timer->after(1.0);
    timer.reset();
    EXPECT_EQ(m_scheduler->active_count(), 0);
    host::advance_clock(2000);
    run_loop();
    EXPECT_TRUE(m_listener.fired.empty());

    // Also once it is due and queued, but not yet run.
    timer = std::make_unique<Timer>(&m_listener);
    // The timer is due at once, so destroying it must also withdraw a run that is already on its
    // way, not just a future one.
    timer->after(0);
    timer.reset();
    run_loop();
    EXPECT_TRUE(m_listener.fired.empty());
    EXPECT_EQ(m_scheduler->active_count(), 0);
}

TEST_F(SchedulerTest, CancelWhileOthersAreQueuedLetsThemRunLater)
{
    Immediate other;
    Timer timer(&m_listener);
    timer.after(5);
    m_scheduler->set_active(other);
    m_scheduler->notify(other);
    // The object is active and notified but has not run yet; cancelling takes it out before the
    // loop can reach it.
    m_scheduler->cancel(other);
    EXPECT_EQ(other.runs, 0) << "a cancelled object is not run";

    Immediate later;
    m_scheduler->set_active(later);
    m_scheduler->notify(later);
    // Re-arming from 5 s to 1 s while another object is queued must not lose that object. The
    // clock does not move, so the loop runs it and not the timer.
    timer.after(1);
    run_loop();
    EXPECT_EQ(later.runs, 1);
    timer.after(0);
    run_loop();
    // Armed three times, with 5, 1 and 0 seconds, the timer fires once, for the last arming.
    EXPECT_EQ(m_listener.fired.size(), 1u);
}

TEST_F(SchedulerTest, ObjectsQueuedWhileRunningRunInTheSamePass)
{
    struct Chain : CActive {
        CActiveScheduler* scheduler = nullptr;
        Immediate* next = nullptr;
        void run() override
        {
            scheduler->set_active(*next);
            scheduler->notify(*next);
        }
        void cancel() override { }
    };
    Immediate second;
    Chain first;
    first.scheduler = m_scheduler.get();
    first.next = &second;
    m_scheduler->set_active(first);
    m_scheduler->notify(first);
    // Called directly, without the message loop, to show that one pass also picks up an object
    // that was queued by the object it is running.
    m_scheduler->process_actives();
    EXPECT_EQ(second.runs, 1);
    // Draining the queue afterwards must not run the second object again.
    run_loop();
    EXPECT_EQ(second.runs, 1);
}

namespace {

std::string log_text(const TempDevice& device)
{
    std::string bytes = device.read_file(device.files() / "Temp" / "Pellora.exe.txt");
    std::u16string text = log_units(bytes);
    return host::to_utf8(text);
}

}

TEST(SchedulerMisuse, EndsTheProcessWithItsLine)
{
    struct Case {
        const char* what;
        std::function<void()> misuse;
        // A regular expression, since the object's number differs from run to run; the parentheses
        // of method names are therefore escaped.
        const char* line;
    };
    const Case cases[] = {
        { "second activation",
            [] {
                CActiveScheduler scheduler(u"SkinnerClass_Test");
                Immediate object;
                scheduler.set_active(object);
                scheduler.set_active(object);
            },
            "Gluck: Object [0-9]+ is already active @ CActiveScheduler::set_active\\(\\)\n" },
        { "notifying an idle object",
            [] {
                CActiveScheduler scheduler(u"SkinnerClass_Test");
                Immediate object;
                scheduler.notify(object);
            },
            "Gluck: Active object [0-9]+ is not active @ CActiveScheduler::notify\\(\\)\n" },
        { "an idle object in the ready list",
            [] {
                CActiveScheduler scheduler(u"SkinnerClass_Test");
                Immediate object;
                scheduler.set_active(object);
                scheduler.notify(object);
                // Two notifications put the object in the ready list twice. Its first run clears
                // the active mark, so the second entry is found idle.
                scheduler.notify(object);
                scheduler.process_actives();
            },
            "Gluck: Active object [0-9]+ is not marked active @ CActiveScheduler::process_actives\\(\\)\n" },
        { "destroying an active object",
            [] {
                // Static, so that at the closing brace only the object's destructor runs, while
                // the object is still active.
                static CActiveScheduler scheduler(u"SkinnerClass_Test");
                Immediate object;
                scheduler.set_active(object);
            },
            "Gluck: Active object [0-9]+ is already active @ CActive::~CActive\\(\\)\n" },
        { "destroying the scheduler with active objects",
            [] {
                // Static, so that the object outlives the scheduler, whose destructor then finds
                // one object still active.
                static Immediate object;
                CActiveScheduler scheduler(u"SkinnerClass_Test");
                scheduler.set_active(object);
            },
            "Gluck: Some active objects still live while scheduler is terminating active_counter=1 @ \n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDevice device;
        // Set before the child starts, so that its fatal line is written. Each case has its own
        // TempDevice, so the log holds no lines of an earlier case.
        host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
        ChildResult result = run_in_child([&] {
            c.misuse();
            return 99; // not reached: the misuse ends the process
        });
        EXPECT_TRUE(result.exited);
        EXPECT_NE(result.status, 99);
        std::string text = log_text(device);
        EXPECT_TRUE(std::regex_search(text, std::regex(c.line))) << text;
    }
}
