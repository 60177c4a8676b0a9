/*
 * Checks how a later start passes its command line to the window of the running instance. A child
 * process plays the later start; this process owns the window, whose procedure stores what
 * WM_COPYDATA brings in s_pending and moves it to s_delivered when s_command_line_message arrives.
 * Both variables are global because the procedure has no access to the fixture, and SetUp clears
 * them. A test must pump messages before it waits for the child, since the hand-over is handled
 * here.
 */
#include "host/message_queue.h"
#include "host/named_mutex.h"
#include "host/registry.h"
#include "host/text.h"
#include "host/window.h"
#include "shell/command_line_handover.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

PendingCommandLines s_pending;
std::vector<std::u16string> s_delivered;

// The running instance's window, as far as the hand-over goes.
intptr_t instance_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == host::WM_COPYDATA)
        s_pending.on_copy_data(window, *reinterpret_cast<const host::CopyData*>(lparam));
    // One message takes one command line, so two that wait together need two messages.
    if (message == s_command_line_message) {
        std::u16string command_line;
        if (s_pending.take_latest(command_line))
            s_delivered.push_back(command_line);
    }
    return host::default_window_procedure(window, message, wparam, lparam);
}

class HandoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_pending.clear();
        s_delivered.clear();
        host::MessageQueue::the().reset();
        host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
        ASSERT_TRUE(host::register_class(host::WindowClass { u"SkinnerClass_Test", instance_procedure, 0, 0 }));
        // The title is the name the tests pass to show_running_instance_open_bracket, which is
        // also the name of the mutex.
        m_window = host::create_window(u"SkinnerClass_Test", u"Test", host::WS_VISIBLE, 0, 0, 10, 10);
    }
    void TearDown() override
    {
        host::destroy_window(m_window);
        host::unregister_class(u"SkinnerClass_Test");
        host::MessageQueue::the().reset();
        host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(0));
    }

    template<typename Done> bool pump_until(Done done)
    {
        // The number of rounds is limited, so a command line that never arrives fails the test
        // instead of hanging it.
        for (int round = 0; round < 3000 && !done(); ++round) {
            host::MessageQueue::the().wait(10);
            host::Message message;
            while (host::peek_message(message, 0, 0, 0, host::PM_REMOVE) && message.message != host::WM_QUIT)
                host::dispatch_message(message);
        }
        return done();
    }

    std::u16string log_text() const
    {
        std::string bytes = m_device.read_file(m_device.files() / "Temp" / "Pellora.exe.txt");
        std::u16string text = log_units(bytes);
        return text;
    }

    TempDevice m_device;
    host::WindowHandle m_window = 0;
};

}

TEST_F(HandoverTest, ALaterStartHandsItsCommandLineToTheRunningInstance)
{
    // The child's exit status carries the result: 0 when a running instance was found.
    int child = start_child([] { return show_running_instance_open_bracket(u"open:+79161234567", u"Test") ? 0 : 1; });
    ASSERT_TRUE(pump_until([] { return !s_delivered.empty(); }));
    EXPECT_TRUE(wait_child(child).ok());
    EXPECT_EQ(s_delivered, (std::vector<std::u16string> { u"open:+79161234567" }));
    std::u16string log = log_text();
    // The window handle varies, so the log is matched in two pieces, before and after it.
    EXPECT_NE(log.find(u"Application::show_running_instance_open_bracket cmd_line=open:+79161234567\n"
                       u"Application::EnumProc window found hwnd="),
        std::u16string::npos)
        << host::to_utf8(log);
    EXPECT_NE(log.find(u" 1\nApplication::EnumProc window found 2\n"), std::u16string::npos) << host::to_utf8(log);
}

TEST_F(HandoverTest, AnEmptyCommandLineArrivesEmpty)
{
    int child = start_child([] { return show_running_instance_open_bracket(u"", u"Test") ? 0 : 1; });
    ASSERT_TRUE(pump_until([] { return !s_delivered.empty(); }));
    EXPECT_TRUE(wait_child(child).ok());
    // One empty entry, not an empty list: the running instance is told of the start even when
    // there is nothing to open.
    EXPECT_EQ(s_delivered, (std::vector<std::u16string> { u"" }));
}

TEST_F(HandoverTest, CommandLinesWaitingTogetherArriveLaterFirst)
{
    std::u16string first = u"message";
    std::u16string second = u"open:+7916";
    // The size is in bytes, two for each unit, so the 7 units of "message" give 14. Both lines are
    // stored before any pumping, and the newer one is taken first.
    s_pending.on_copy_data(m_window, host::CopyData { 0, uint32_t(first.size() * 2), first.data() });
    s_pending.on_copy_data(m_window, host::CopyData { 0, uint32_t(second.size() * 2), second.data() });
    ASSERT_TRUE(pump_until([] { return s_delivered.size() == 2; }));
    EXPECT_EQ(s_delivered, (std::vector<std::u16string> { second, first }));
}

TEST_F(HandoverTest, OnlyTagZeroIsACommandLineAndAnOddByteIsDropped)
{
    std::u16string text = u"abc";
    EXPECT_FALSE(s_pending.on_copy_data(m_window, host::CopyData { 1, 6, text.data() }));
    // Five bytes hold two whole units and half of a third, so "ab" arrives. The call with tag 1
    // before it returns false and adds nothing to the list.
    EXPECT_TRUE(s_pending.on_copy_data(m_window, host::CopyData { 0, 5, text.data() }));
    ASSERT_TRUE(pump_until([] { return !s_delivered.empty(); }));
    EXPECT_EQ(s_delivered, (std::vector<std::u16string> { u"ab" }));
}

TEST_F(HandoverTest, WithoutARunningInstanceTheCheckHoldsTheMutex)
{
    host::destroy_window(m_window);
    // Cleared so that TearDown does not use the destroyed handle again.
    m_window = 0;
    // False means that this start is the first one. It then keeps the mutex until
    // release_instance_mutex is called.
    EXPECT_FALSE(show_running_instance_open_bracket(u"", u"Test"));
    // A second start waits on the mutex until the first releases it.
    host::NamedMutex probe;
    ASSERT_TRUE(probe.create(u"Test"));
    EXPECT_FALSE(probe.try_wait());
    release_instance_mutex();
    EXPECT_TRUE(probe.try_wait());
}
