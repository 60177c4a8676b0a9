/*
 * Drives the windowing layer and its message queue through a fixture whose window procedure
 * records what reaches it. A test makes windows, calls the API or fills the queue, retrieves
 * messages with peek or get, and then checks the recording, the queue or both. Sent messages reach
 * the procedure during the call, whereas posted ones reach it only once a test retrieves and
 * dispatches them. The recording, the queue, the clock mode and the injected faults outlive a
 * single test, so SetUp and TearDown put them back.
 */
#include "host/clock.h"
#include "host/faults.h"
#include "host/message_queue.h"
#include "host/window.h"
#include "support/temp_device.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace host;

namespace {

// Emptied in SetUp. Tests clear it again after making windows, so that the creation messages do
// not enter their counts.
std::vector<Message> s_seen;
// The thread the procedure ran on for the last sent message.
std::thread::id s_send_thread;

// Records first and then passes the message on, so default effects such as destruction on WM_CLOSE
// and validation on WM_PAINT still take place. The last field is stored as 0 and says nothing
// about the real message.
intptr_t recording_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Kept out of the recording: the cross-thread test needs only the thread id and an answer. 42
    // differs from the 0 its result starts with, so it shows that the return value travelled back
    // to the sender.
    if (message == WM_USER + 99) {
        s_send_thread = std::this_thread::get_id();
        return 42;
    }
    s_seen.push_back(Message { window, message, wparam, lparam, 0 });
    return default_window_procedure(window, message, wparam, lparam);
}

// A class with a recording procedure, its windows destroyed at the end.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_seen.clear();
        MessageQueue::the().reset();
        // A fatal failure here makes googletest skip the test body but still run TearDown.
        ASSERT_TRUE(register_class(WindowClass { u"TestClass", recording_procedure, 0, 0 }));
    }
    void TearDown() override
    {
        // Windows go before the class they were made from. A window that the test already
        // destroyed is still listed, so destroy_window also gets handles that are no longer
        // windows.
        for (WindowHandle window : m_windows)
            destroy_window(window);
        unregister_class(u"TestClass");
        MessageQueue::the().reset();
        use_virtual_clock(false);
        clear_faults();
    }

    // The default style gives a visible top-level window, which takes the activation as it is
    // created; pass a style without WS_VISIBLE to leave the activation alone. The handle is
    // remembered even when creation failed and it is 0.
    WindowHandle make(uint32_t style = WS_VISIBLE, WindowHandle parent = 0)
    {
        WindowHandle window = create_window(u"TestClass", u"title", style, 0, 0, 100, 100, parent);
        m_windows.push_back(window);
        return window;
    }

    // The messages the procedure saw of one kind, in order.
    static std::vector<Message> seen(uint32_t message)
    {
        // Copies the messages, so the result stays usable after s_seen is cleared.
        std::vector<Message> found;
        for (const Message& m : s_seen) {
            if (m.message == message)
                found.push_back(m);
        }
        return found;
    }

    static void pump()
    {
        Message message;
        // The zeros filter nothing out. The loop ends without blocking when the queue has nothing
        // ready, or at a WM_QUIT, which is removed but not dispatched.
        while (peek_message(message, 0, 0, 0, PM_REMOVE) && message.message != WM_QUIT)
            dispatch_message(message);
    }

    TempDevice m_device;
    std::vector<WindowHandle> m_windows;
};

}

TEST_F(WindowTest, CreationSendsCreateAndActivatesAVisibleTopLevelWindow)
{
    WindowHandle hidden = make(WS_POPUP);
    EXPECT_EQ(foreground_window(), 0u);
    WindowHandle window = make();
    ASSERT_NE(window, 0u);
    // One WM_CREATE from the hidden window, which is not activated, then WM_CREATE and WM_ACTIVATE
    // from the visible one.
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[0].message, WM_CREATE);
    EXPECT_EQ(s_seen[0].window, hidden);
    EXPECT_EQ(s_seen[1].message, WM_CREATE);
    EXPECT_EQ(s_seen[2].message, WM_ACTIVATE);
    // The activation state is in the low word of wparam; the high word tells whether the window is
    // minimised, so it is masked off.
    EXPECT_EQ(s_seen[2].wparam & 0xFFFF, WA_ACTIVE);
    EXPECT_EQ(foreground_window(), window);
    EXPECT_EQ(class_name(window), u"TestClass");
    EXPECT_EQ(window_text(window), u"title");
    EXPECT_EQ(create_window(u"NoSuchClass", u"", WS_VISIBLE, 0, 0, 1, 1), 0u);
}

TEST_F(WindowTest, MinimiseAndRestoreMoveTheActivation)
{
    WindowHandle window = make();
    s_seen.clear();

    show_window(window, SW_MINIMIZE);
    EXPECT_TRUE(is_iconic(window));
    EXPECT_EQ(foreground_window(), 0u);
    show_window(window, SW_RESTORE);
    EXPECT_FALSE(is_iconic(window));
    EXPECT_EQ(foreground_window(), window);

    std::vector<Message> activations = seen(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].wparam & 0xFFFF, WA_INACTIVE);
    EXPECT_EQ(activations[1].wparam & 0xFFFF, WA_ACTIVE);
}

TEST_F(WindowTest, ForegroundMovesBetweenWindowsTellingBoth)
{
    WindowHandle first = make();
    WindowHandle second = make();
    EXPECT_EQ(foreground_window(), second);
    s_seen.clear();
    // Both messages are sent during this call, as nothing is pumped before the check. The window
    // that loses the activation hears of it first.
    EXPECT_TRUE(set_foreground_window(first));
    std::vector<Message> activations = seen(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].window, second);
    EXPECT_EQ(activations[0].wparam & 0xFFFF, WA_INACTIVE);
    EXPECT_EQ(activations[1].window, first);
    EXPECT_EQ(activations[1].wparam & 0xFFFF, WA_ACTIVE);

    s_seen.clear();
    // Deactivating the foreground window does not hand the activation to the second one: nobody
    // has it afterwards, and only one message goes out.
    set_window_active(first, false);
    EXPECT_EQ(foreground_window(), 0u);
    EXPECT_EQ(seen(WM_ACTIVATE).size(), 1u);
}

TEST_F(WindowTest, ReleasingTheCaptureTellsTheWindowThatHadIt)
{
    WindowHandle window = make();
    set_capture(window);
    EXPECT_EQ(capture_window(), window);
    s_seen.clear();
    release_capture();
    ASSERT_EQ(seen(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(capture_window(), 0u);
}

TEST_F(WindowTest, CloseByDefaultDestroysTheWindow)
{
    WindowHandle window = make();
    // The default procedure answers WM_CLOSE by destroying the window, so WM_DESTROY has been
    // recorded by the time the send returns.
    send_message(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(is_window(window));
    EXPECT_EQ(seen(WM_DESTROY).size(), 1u);
    EXPECT_EQ(foreground_window(), 0u);
}

TEST_F(WindowTest, MessagesComePostedThenInputThenPaintThenTimer)
{
    use_virtual_clock(true);
    WindowHandle window = make();
    // The four messages are made ready in the reverse of the expected order: timer, paint, key,
    // post. The order they come out in can therefore only be the queue's priority, not their
    // arrival.
    set_timer(window, 1, 10);
    advance_clock(10);
    invalidate_window(window, false);
    MessageQueue::the().post_input(Message { 0, WM_KEYDOWN, 0x41, key_lparam(false, false), 0 });
    post_message(window, WM_USER + 1, 0, 0);

    std::vector<uint32_t> order;
    Message message;
    // The limit of four keeps the loop finite if a paint were never validated and kept coming
    // back. Dispatching inside the loop is what lets the default procedure validate it.
    for (int i = 0; i < 4 && peek_message(message, 0, 0, 0, PM_REMOVE); ++i) {
        order.push_back(message.message);
        dispatch_message(message);
    }
    EXPECT_EQ(order, (std::vector<uint32_t> { WM_USER + 1, WM_KEYDOWN, WM_PAINT, WM_TIMER }));
    EXPECT_EQ(seen(WM_KEYDOWN).at(0).window, window) << "key input goes to the active window";
    EXPECT_FALSE(peek_message(message, 0, 0, 0, PM_REMOVE)) << "paint validated by default, timer not yet due again";
}

TEST_F(WindowTest, TimersFollowTheVirtualClock)
{
    use_virtual_clock(true);
    WindowHandle window = make();
    set_timer(window, 7, 40);
    Message message;
    // The period is 40, so 39 is one short and the next step lands exactly on the due time, which
    // already counts as due.
    advance_clock(39);
    EXPECT_FALSE(peek_message(message, 0, 0, 0, PM_REMOVE));
    advance_clock(1);
    ASSERT_TRUE(peek_message(message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.wparam, 7u);
    EXPECT_FALSE(peek_message(message, 0, 0, 0, PM_REMOVE));

    // A wait with only a timer to wait for moves the virtual clock to it.
    uint32_t before = tick_count();
    ASSERT_TRUE(get_message(message, 0, 0, 0));
    EXPECT_EQ(message.message, WM_TIMER);
    // The first tick was taken at 40 and the timer was due again at 80, with no time passing in
    // between, so the wait moves the clock by one full period.
    EXPECT_EQ(tick_count() - before, 40u);

    EXPECT_TRUE(kill_timer(window, 7));
    EXPECT_FALSE(kill_timer(window, 7));
}

TEST_F(WindowTest, AFilteredWaitReportsQuitWithoutTakingIt)
{
    WindowHandle window = make();
    post_quit_message(3);
    Message message;
    // No message matches this filter, yet the pending quit ends the wait, which would otherwise
    // block. It is reported in the message but stays pending for the unfiltered get below.
    EXPECT_FALSE(get_message(message, window, WM_USER + 5, WM_USER + 5));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_FALSE(get_message(message, 0, 0, 0));
    EXPECT_EQ(message.wparam, 3u);
    EXPECT_FALSE(peek_message(message, 0, 0, 0, PM_REMOVE)) << "taken by the unfiltered get";
}

TEST_F(WindowTest, AFilteredGetLeavesOtherMessagesQueued)
{
    WindowHandle window = make();
    WindowHandle other = make();
    // The wanted message is posted last, behind one for another window and one with another
    // number, so both parts of the filter have to skip something. The skipped two keep their
    // posting order.
    post_message(other, WM_USER + 1, 0, 0);
    post_message(window, WM_USER + 2, 0, 0);
    post_message(window, WM_USER + 5, 0, 0);
    Message message;
    ASSERT_TRUE(get_message(message, window, WM_USER + 5, WM_USER + 5));
    EXPECT_EQ(message.message, WM_USER + 5);
    ASSERT_TRUE(peek_message(message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 1);
    ASSERT_TRUE(peek_message(message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 2);
}

TEST_F(WindowTest, APostFromAnotherThreadWakesTheWait)
{
    WindowHandle window = make();
    // The post may come before or after the wait begins, and both must work. With no timer set,
    // nothing else would end the wait.
    std::thread poster([window] { post_message(window, WM_USER + 3, 1, 2); });
    Message message;
    ASSERT_TRUE(get_message(message, 0, 0, 0));
    poster.join();
    EXPECT_EQ(message.message, WM_USER + 3);
    EXPECT_EQ(message.lparam, 2);
}

TEST_F(WindowTest, ASendFromAnotherThreadRunsOnTheWindowsThread)
{
    WindowHandle window = make();
    s_send_thread = {};
    std::atomic<intptr_t> result { 0 };
    std::atomic<bool> returned { false };
    std::thread sender([&] {
        // The result is stored before the flag is raised, so a reader that sees the flag also sees
        // the answer.
        result = send_message(window, WM_USER + 99, 0, 0);
        returned = true;
    });
    // Generous for a loaded machine; a send that never arrives fails the
    // test instead of hanging the suite.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        // The send completes only while this thread serves its queue. Waiting in slices of at most
        // 100 ms lets the loop look at the flag and the deadline again.
        MessageQueue::the().wait(100);
        pump();
    }
    if (!returned) {
        sender.detach();
        FAIL() << "the send did not return within 30 s";
    }
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(s_send_thread, std::this_thread::get_id()) << "the procedure ran on the sender's thread";
}

TEST_F(WindowTest, TranslatingEnterPostsItsControlCharacterBeforeTheRelease)
{
    WindowHandle window = make();
    MessageQueue::the().post_input(Message { window, WM_KEYDOWN, VK_RETURN, key_lparam(false, false), 0 });
    MessageQueue::the().post_input(Message { window, WM_KEYUP, VK_RETURN, key_lparam(true, true), 0 });
    MessageQueue::the().post_input(Message { window, WM_KEYDOWN, 0x41, key_lparam(false, false), 0 });
    std::vector<uint32_t> order;
    Message message;
    while (peek_message(message, 0, 0, 0, PM_REMOVE)) {
        // Translation posts the WM_CHAR, and posted messages come before input, so it overtakes
        // the WM_KEYUP that was queued earlier. The final key, a letter, posts nothing.
        translate_message(message);
        order.push_back(message.message);
        if (message.message == WM_CHAR) {
            EXPECT_EQ(message.wparam, 13u);
        }
    }
    EXPECT_EQ(order, (std::vector<uint32_t> { WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN }))
        << "letters come as characters from the display kit, not from translation";
}

TEST_F(WindowTest, StylusInputGoesToTheCaptureWindow)
{
    WindowHandle first = make();
    WindowHandle second = make();
    set_capture(first);
    // Addressed to the second window on purpose, so that only the capture can bring it to the
    // first. The negative x checks that unpacking keeps the sign.
    MessageQueue::the().post_input(Message { second, WM_MOUSEMOVE, 0, point_lparam(-3, 700), 0 });
    Message message;
    ASSERT_TRUE(peek_message(message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.window, first);
    EXPECT_EQ(point_x(message.lparam), -3);
    EXPECT_EQ(point_y(message.lparam), 700);
    release_capture();
}

TEST_F(WindowTest, DestroyingAWindowDropsItsQueuedMessagesAndTimers)
{
    WindowHandle window = make();
    post_message(window, WM_USER + 1, 0, 0);
    set_timer(window, 1, 1);
    destroy_window(window);
    Message message;
    EXPECT_FALSE(peek_message(message, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(post_message(window, WM_USER + 1, 0, 0));
    // Empty means that no timer is left for a wait to wake up for.
    EXPECT_FALSE(MessageQueue::the().next_timer_in());
}

TEST_F(WindowTest, InjectedFaultsFailRegistrationAndCreation)
{
    // Each fault is set just before a call that is valid otherwise, so the failure comes from the
    // fault. The empty recording shows that creation failed before WM_CREATE was sent.
    inject_fault("window.register_class", 1);
    EXPECT_FALSE(register_class(WindowClass { u"Other", recording_procedure, 0, 0 }));
    inject_fault("window.create", 1);
    EXPECT_EQ(create_window(u"TestClass", u"", WS_VISIBLE, 0, 0, 1, 1), 0u);
    EXPECT_TRUE(s_seen.empty());
}
