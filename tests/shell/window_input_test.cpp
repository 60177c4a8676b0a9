/*
 * Feeds window messages to a WindowInput and checks the pointer, key and character events that
 * come out. Key and character tests call it directly, with a listener that may consume keys.
 * Pointer tests send messages to a host window whose procedure passes them on, because the end of
 * a capture arrives as a further message to that window. Either way the results collect in a
 * recording target, on a virtual clock that stands still.
 */
#include "core/log.h"
#include "host/clock.h"
#include "host/message_queue.h"
#include "host/registry.h"
#include "host/text.h"
#include "host/window.h"
#include "shell/application_listener.h"
#include "shell/window_input.h"
#include "support/log_capture.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RecordingTarget : public InputTarget {
public:
    void on_pointer_move(const PointerMove& move) override { moves.push_back(move); }
    void on_pointer_button(const PointerEvent& event) override { buttons.push_back(event); }
    void on_key(const KeyEvent& event) override { keys.push_back(event); }
    // Copies the text, since the view need not outlive the call.
    void on_char(std::u16string_view text) override { chars += text; }

    std::vector<PointerMove> moves;
    std::vector<PointerEvent> buttons;
    std::vector<KeyEvent> keys;
    std::u16string chars;
};

class KeyListener : public ApplicationListener {
public:
    void on_command_line(const std::u16string&) override { }
    bool can_close() override { return true; }
    void on_resolution_changed() override { }
    void on_help() override { }
    void on_deactivate() override { }
    void on_activate() override { }
    bool on_key(const KeyEvent& event) override
    {
        // Recorded before the answer is given, so consumed keys are in the list too.
        offered.push_back(event);
        return consume;
    }
    bool consume = false;
    std::vector<KeyEvent> offered;
};

// The window procedure is a plain function without an object, so it finds the current test's input
// and target through these two.
WindowInput* s_input = nullptr;
RecordingTarget* s_target = nullptr;

// Capture changes arrive as window messages of their own.
intptr_t input_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // A false from handle means the message was not used and goes on to default processing.
    // Messages on this route carry the time 1234 and have no listener.
    if (s_input && s_input->handle(window, message, wparam, lparam, 1234, nullptr, *s_target))
        return 0;
    return host::default_window_procedure(window, message, wparam, lparam);
}

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::use_virtual_clock(true);
        // Both pointers are set before the window is created, as creating it can already call the
        // procedure.
        s_input = &m_input;
        s_target = &m_target;
        ASSERT_TRUE(host::register_class(host::WindowClass { u"InputTest", input_procedure, 0, 0 }));
        m_window = host::create_window(u"InputTest", u"", host::WS_VISIBLE, 0, 0, 480, 640);
    }
    void TearDown() override
    {
        // Destroyed while s_input still points to a live object, because destruction sends
        // messages as well. Once s_input is null the procedure no longer touches s_target, so that
        // one can stay.
        host::destroy_window(m_window);
        host::unregister_class(u"InputTest");
        s_input = nullptr;
        host::MessageQueue::the().reset();
        host::use_virtual_clock(false);
    }

    // Skips the queue and the window procedure and calls handle itself, which is how the listener
    // gets involved.
    void key(uint32_t message, uintptr_t wparam, intptr_t lparam)
    {
        m_input.handle(m_window, message, wparam, lparam, 0, &m_listener, m_target);
    }

    TempDevice m_device;
    WindowInput m_input;
    RecordingTarget m_target;
    KeyListener m_listener;
    host::WindowHandle m_window = 0;
};

}

TEST_F(WindowInputTest, AKeyTheListenerConsumesNeverReachesTheForm)
{
    m_listener.consume = true;
    // The first flag of key_lparam says that the key was already down, the second that it is being
    // released. So false, false is a press, true, false a repeat and true, true a release.
    key(host::WM_KEYDOWN, 0x1B, host::key_lparam(false, false));
    key(host::WM_KEYUP, 0x1B, host::key_lparam(true, true));
    EXPECT_EQ(m_listener.offered.size(), 2u);
    EXPECT_TRUE(m_target.keys.empty());

    m_listener.consume = false;
    key(host::WM_KEYDOWN, 0x08, host::key_lparam(false, false));
    key(host::WM_KEYDOWN, 0x08, host::key_lparam(true, false));
    key(host::WM_KEYUP, 0x08, host::key_lparam(true, true));
    ASSERT_EQ(m_target.keys.size(), 3u);
    EXPECT_EQ(m_target.keys[0].code(), KeyCode::Backspace);
    EXPECT_TRUE(m_target.keys[0].first);
    EXPECT_FALSE(m_target.keys[1].first) << "a repeat";
    EXPECT_FALSE(m_target.keys[2].pressed);
    EXPECT_TRUE(m_target.keys[2].first);
}

TEST_F(WindowInputTest, AHotKeyGoesStraightToTheForm)
{
    // The listener would consume any key it was offered, so the key can reach the target only if
    // the listener is not asked.
    m_listener.consume = true;
    key(host::WM_HOTKEY, 3, intptr_t(0x00720000));
    EXPECT_TRUE(m_listener.offered.empty());
    ASSERT_EQ(m_target.keys.size(), 1u);
    EXPECT_EQ(m_target.keys[0].code(), KeyCode::CallMake);
}

TEST_F(WindowInputTest, ControlCharactersAreLoggedButNotDelivered)
{
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
    key(host::WM_CHAR, 13, 1);
    key(host::WM_CHAR, u'ж', 1);
    key(host::WM_KEYDOWN, 0x74, host::key_lparam(true, false));
    key(host::WM_KEYUP, 0x74, host::key_lparam(true, true));
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(0));
    // Lets the log act on the 0 just written and let go of its file before the test reads it.
    log();
    EXPECT_EQ(m_target.chars, u"ж");

    std::string bytes = m_device.read_file(m_device.files() / "Temp" / "Pellora.exe.txt");
    std::u16string text = log_units(bytes);
    // The clock does not move, so one tick text fits all four lines. lParam is printed as a signed
    // number: the repeat's 0x40000001 is 1073741825, and the release's 0xC0000001 is -1073741823.
    // Virtual key 0x74 is 116 and has no key code, hence None.
    std::u16string ticks = host::to_utf16(std::to_string(int32_t(host::tick_count())));
    // The typed carriage return is logged as a visible escape: a control
    // character never breaks a line of the log.
    EXPECT_EQ(text,
        u"WM_CHAR=\\r lParam=1 ticks=" + ticks + u"\nWM_CHAR=ж lParam=1 ticks=" + ticks
            + u"\nWM_KEYDOWN = 116(None) lParam=1073741825 ticks=" + ticks
            + u"\nWM_KEYUP = 116(None) lParam=-1073741823 ticks=" + ticks + u"\n");
}

TEST_F(WindowInputTest, APressAndLiftArriveWhenTheCaptureEnds)
{
    host::send_message(m_window, host::WM_LBUTTONDOWN, 0, host::point_lparam(10, 20));
    EXPECT_EQ(host::capture_window(), m_window);
    host::send_message(m_window, host::WM_MOUSEMOVE, 0, host::point_lparam(15, 25));
    // The lift ends the capture, and the release event comes from that change. It must arrive
    // once, with the lift's own position and not marked as cancelled.
    host::send_message(m_window, host::WM_LBUTTONUP, 0, host::point_lparam(16, 26));
    ASSERT_EQ(m_target.buttons.size(), 2u);
    EXPECT_TRUE(m_target.buttons[0].pressed);
    EXPECT_EQ(m_target.buttons[0].x, 10);
    EXPECT_EQ(m_target.buttons[0].time, 1234u);
    ASSERT_EQ(m_target.moves.size(), 1u);
    EXPECT_EQ(m_target.moves[0].y, 25);
    EXPECT_FALSE(m_target.buttons[1].pressed);
    EXPECT_FALSE(m_target.buttons[1].cancelled);
    EXPECT_EQ(m_target.buttons[1].x, 16);
    EXPECT_EQ(m_target.buttons[1].y, 26);
}

TEST_F(WindowInputTest, ALostCaptureDeliversACancelledRelease)
{
    host::send_message(m_window, host::WM_LBUTTONDOWN, 0, host::point_lparam(10, 20));
    // No button message comes before this, so there is no lift position to report. The release
    // gets -1000000 for both coordinates, far outside the 480 by 640 window, and is marked as
    // cancelled.
    host::release_capture();
    ASSERT_EQ(m_target.buttons.size(), 2u);
    EXPECT_FALSE(m_target.buttons[1].pressed);
    EXPECT_TRUE(m_target.buttons[1].cancelled);
    EXPECT_EQ(m_target.buttons[1].x, -1000000);
    EXPECT_EQ(m_target.buttons[1].y, -1000000);
}
