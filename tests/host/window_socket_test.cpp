/*
 * Checks that a window can be reached through a socket file named after its class, both from other
 * processes and with raw bytes. The fixture creates the window, and the tests then write to its
 * socket and pump the message queue until the expected effect shows. The window procedure and the
 * log hook record into two shared vectors, cleared before each test, and the assertions read
 * those. Messages are dispatched only while a test pumps, so a check for delivery has to come
 * after pump_until().
 */
#include "host/message_queue.h"
#include "host/window.h"
#include "host/window_socket.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace host;

namespace {

// A message as the window procedure saw it. Copy data is stored by value with lparam left at 0,
// because the pointer passed in is good only during the call.
struct Received {
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    uintptr_t tag = 0;
    std::string bytes;
};

// At namespace scope because the procedure and the log hook are plain functions that have no
// access to the fixture.
std::vector<Received> s_received;
std::vector<std::string> s_log;

// The answer 77 lets a sender tell that this procedure handled its copy data. Other messages below
// WM_USER go unrecorded, so ordinary window traffic does not disturb the counts.
intptr_t receiving_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WM_COPYDATA) {
        const CopyData* data = reinterpret_cast<const CopyData*>(lparam);
        s_received.push_back(
            Received { message, wparam, 0, data->tag, std::string(static_cast<const char*>(data->data), data->size) });
        return 77;
    }
    if (message >= WM_USER)
        s_received.push_back(Received { message, wparam, lparam, 0, {} });
    return default_window_procedure(window, message, wparam, lparam);
}

void record_log(std::string_view line)
{
    s_log.emplace_back(line);
}

// A top-level window of class "SkinnerClass_Test" listening on its socket.
class WindowSocketTest : public ::testing::Test {
protected:
    // The log hook is set before the window exists, so lines written during its creation are
    // caught as well. The class has to be registered before a window can be made from it.
    void SetUp() override
    {
        s_received.clear();
        s_log.clear();
        set_window_log_hook(record_log);
        ASSERT_TRUE(register_class(WindowClass { u"SkinnerClass_Test", receiving_procedure, 0, 0 }));
        m_window = create_window(u"SkinnerClass_Test", u"Pellora", WS_VISIBLE, 0, 0, 10, 10);
        ASSERT_NE(m_window, 0u);
    }
    // The window goes before its class, and the queue is emptied last so that no message is left
    // for the next test.
    void TearDown() override
    {
        destroy_window(m_window);
        unregister_class(u"SkinnerClass_Test");
        set_window_log_hook(nullptr);
        MessageQueue::the().reset();
    }

    // Handles messages until `done`, for half a minute at most.
    template<typename Done> bool pump_until(Done done)
    {
        // 3000 rounds of up to 10 ms make the half minute. The condition is tested before each
        // round, so nothing is pumped once it holds.
        for (int round = 0; round < 3000 && !done(); ++round) {
            MessageQueue::the().wait(10);
            Message message;
            // A quit message is taken off the queue without being dispatched and ends only this
            // inner loop.
            while (peek_message(message, 0, 0, 0, PM_REMOVE) && message.message != WM_QUIT)
                dispatch_message(message);
        }
        return done();
    }

    // Looks for a part of a line, so the tests do not depend on the full wording.
    bool logged(std::string_view part) const
    {
        for (const std::string& line : s_log) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    // Constructed before SetUp() and destroyed after TearDown(), so the device exists for the
    // whole life of the window.
    TempDevice m_device;
    WindowHandle m_window = 0;
};

}

TEST_F(WindowSocketTest, TheWindowListensOnItsClassSocket)
{
    EXPECT_TRUE(std::filesystem::exists(m_device.root() / "run" / "SkinnerClass_Test.sock"));
    destroy_window(m_window);
    EXPECT_FALSE(std::filesystem::exists(m_device.root() / "run" / "SkinnerClass_Test.sock"));
    // Keeps TearDown() from passing on a handle that is already destroyed.
    m_window = 0;
}

TEST_F(WindowSocketTest, AnotherProcessFindsTheWindowSendsCopyDataAndPosts)
{
    // Each step returns its own code, so a failure tells which one went wrong.
    int child = start_child([] {
        WindowHandle window = find_window(u"SkinnerClass_Test");
        if (!window || !is_remote_window(window) || window_text(window) != u"Pellora")
            return 1;
        std::u16string text = u"open:+79161234567";
        // The size is in bytes and leaves out the terminator: 17 units make 34.
        CopyData data { 0, uint32_t(text.size() * 2), text.data() };
        // The answer comes only after the window handled it.
        if (send_message(window, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data)) != 77)
            return 2;
        if (!post_message(window, WM_USER + 34, 5, -6))
            return 3;
        return 0;
    });
    // Pumping has to come before waiting for the child, which is blocked in send_message() until
    // this process answers.
    ASSERT_TRUE(pump_until([] { return s_received.size() >= 2; }));
    EXPECT_TRUE(wait_child(child).ok());

    ASSERT_EQ(s_received.size(), 2u);
    EXPECT_EQ(s_received[0].message, WM_COPYDATA);
    EXPECT_EQ(s_received[0].tag, 0u);
    std::u16string expected = u"open:+79161234567";
    EXPECT_EQ(s_received[0].bytes, std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
    EXPECT_EQ(s_received[1].message, WM_USER + 34);
    EXPECT_EQ(s_received[1].wparam, 5u);
    EXPECT_EQ(s_received[1].lparam, -6);
}

TEST_F(WindowSocketTest, TheProcessDoesNotListItsOwnWindowTwice)
{
    std::vector<WindowHandle> windows = top_level_windows();
    // The window has a socket file too, yet it must be listed once, under its local handle.
    EXPECT_EQ(std::count(windows.begin(), windows.end(), m_window), 1);
    for (WindowHandle window : windows)
        EXPECT_FALSE(is_remote_window(window));
}

TEST_F(WindowSocketTest, AMalformedFrameIsDroppedWithALogLineAndTheNextOneArrives)
{
    std::string bad = encode_post(WM_USER + 1, 0, 0);
    // The length takes bytes 0 to 3, so byte 4 is the kind. As the length stays correct, the
    // reader can find the next frame.
    bad[4] = char(0x09); // no such kind
    ASSERT_TRUE(remote::write_raw(u"SkinnerClass_Test", bad + encode_post(WM_USER + 2, 0, 0)));
    ASSERT_TRUE(pump_until([] { return !s_received.empty(); }));
    // The first message recorded is already the second one written, so the bad frame never reached
    // the procedure.
    EXPECT_EQ(s_received[0].message, WM_USER + 2);
    EXPECT_TRUE(logged("malformed frame dropped"));
}

TEST_F(WindowSocketTest, AnUnreadableStreamIsClosedWithoutHarm)
{
    // Four \xFF bytes read as a length far above the limit, so there is no next frame to look for
    // on this connection.
    ASSERT_TRUE(remote::write_raw(u"SkinnerClass_Test", std::string("\xFF\xFF\xFF\xFF garbage", 12)));
    ASSERT_TRUE(pump_until([this] { return logged("unreadable stream"); }));
    // A later post must still arrive: closing one stream leaves the window listening.
    ASSERT_TRUE(remote::post(u"SkinnerClass_Test", WM_USER + 3, 0, 0));
    ASSERT_TRUE(pump_until([] { return !s_received.empty(); }));
    EXPECT_EQ(s_received[0].message, WM_USER + 3);
}

TEST_F(WindowSocketTest, CopyDataOfAnOddByteCountLosesItsLastByte)
{
    ASSERT_TRUE(remote::write_raw(u"SkinnerClass_Test", encode_copy_data(0, std::string("a\0b", 3))));
    ASSERT_TRUE(pump_until([] { return !s_received.empty(); }));
    // The length is given explicitly because the bytes kept include a zero.
    EXPECT_EQ(s_received[0].bytes, std::string("a\0", 2));
}

TEST_F(WindowSocketTest, AStaleSocketFileIsReplaced)
{
    // Destroying the window removes its socket file, which frees the path for the plain file
    // written next.
    destroy_window(m_window);
    std::filesystem::path path = m_device.root() / "run" / "SkinnerClass_Test.sock";
    m_device.write_file(path, "left behind");
    // Stored in m_window so that TearDown() destroys the new window.
    m_window = create_window(u"SkinnerClass_Test", u"Pellora", WS_VISIBLE, 0, 0, 10, 10);
    ASSERT_TRUE(remote::post(u"SkinnerClass_Test", WM_USER + 4, 0, 0));
    ASSERT_TRUE(pump_until([] { return !s_received.empty(); }));
}

TEST_F(WindowSocketTest, APeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Let the other user reach the socket at all, so that only the
    // credentials check stands in its way.
    ::chmod(m_device.root().c_str(), 0755);
    ::chmod((m_device.root() / "run").c_str(), 0755);
    ::chmod((m_device.root() / "run" / "SkinnerClass_Test.sock").c_str(), 0777);
    ChildResult other = run_in_child([] {
        // The group has to change first, since a process that has given up root may no longer
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        // Refused on our side too: the listener is not this user's.
        return remote::post(u"SkinnerClass_Test", WM_USER + 5, 0, 0) ? 1 : 0;
    });
    // The child succeeds only if its post was refused; the checks below cover the listener's own
    // refusal and that nothing was delivered.
    EXPECT_TRUE(other.ok()) << other.status;
    EXPECT_TRUE(pump_until([this] { return logged("refused a peer of user 65534"); }));
    EXPECT_TRUE(s_received.empty());
}
