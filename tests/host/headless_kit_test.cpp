/*
 * Runs the host's windows and displays on a kit whose screen is a surface in memory, so that
 * pixels can be read back and input made up by calls. Stylus, key and text calls queue messages,
 * deliver() dispatches them, and the window procedure records those the tests look at, so results
 * are read only after deliver(). The kit, the window class and the queue are global to the host;
 * the fixture sets them up for each test and removes them afterwards.
 */
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/png_file.h"
#include "host/window.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Written by the window procedure and cleared before each test, so the counts concern one test
// only.
std::vector<host::Message> s_received;

intptr_t recording_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Keeps keyboard and mouse messages and leaves out those numbered below WM_KEYDOWN, such as
    // creation and painting. The tests can therefore expect exact counts.
    if (message >= host::WM_KEYDOWN || message == host::WM_CAPTURECHANGED)
        s_received.push_back(host::Message { window, message, wparam, lparam, 0 });
    return host::default_window_procedure(window, message, wparam, lparam);
}

class HeadlessKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        s_received.clear();
        auto kit = std::make_unique<host::HeadlessKit>();
        // The bare pointer is taken before ownership moves to the host. It stays valid until
        // TearDown installs null in the kit's place.
        m_kit = kit.get();
        host::install_kit(std::move(kit));
        host::register_class(host::WindowClass { u"KitTest", recording_procedure, 0, 0 });
        // Covers columns 0 to 199 and rows 40 to 139 of the screen. The offset of 40 tells screen
        // coordinates from client coordinates in the tests.
        m_window = host::create_window(u"KitTest", u"Kit", host::WS_VISIBLE, 0, 40, 200, 100);
    }
    void TearDown() override
    {
        // The window goes first, while its class and the kit still exist; the queue is emptied
        // last, so nothing left in it reaches the next test.
        host::destroy_window(m_window);
        host::unregister_class(u"KitTest");
        host::install_kit(nullptr);
        host::MessageQueue::the().reset();
    }

    // Takes messages until the queue is empty and never waits for more. A WM_QUIT is removed but
    // not dispatched, and ends the loop with any later messages still queued.
    void deliver()
    {
        host::Message message;
        while (host::peek_message(message, 0, 0, 0, host::PM_REMOVE) && message.message != host::WM_QUIT)
            host::dispatch_message(message);
    }

    // Built with the fixture, hence before SetUp creates the kit, so the screen size is already
    // configured by then.
    TempDevice m_device { [](host::DeviceConfig& config) {
        config.screen_width = 240;
        config.screen_height = 320;
    } };
    host::HeadlessKit* m_kit = nullptr;
    host::WindowHandle m_window = 0;
};

TEST_F(HeadlessKitTest, ADisplayFillsTheScreenAndASwapShowsItsFrame)
{
    EXPECT_EQ(host::screen_kit(), m_kit);
    // Zeros leave the choice to the host, which writes what it chose back into the structure: the
    // screen's size and a swap effect of 1.
    host::DisplayParams params { 0, 0, 0, 0 };
    std::unique_ptr<host::Display> display = host::create_display(m_window, params);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(params.width, 240);
    EXPECT_EQ(params.height, 320);
    EXPECT_EQ(params.swap_effect, 1);
    EXPECT_EQ(display->back_buffer(), nullptr) << "the back buffer belongs to a scene";

    // A frame takes a fixed order: begin the scene, fetch the back buffer, draw, swap. Without a
    // new begin_scene a second swap fails.
    ASSERT_TRUE(display->begin_scene());
    host::PixelSurface* buffer = display->back_buffer();
    ASSERT_NE(buffer, nullptr);
    buffer->fill(0x001F);
    buffer->set_pixel(239, 319, 0xF800);
    EXPECT_EQ(m_kit->screen().pixel(0, 0), 0) << "nothing shows before the swap";
    ASSERT_TRUE(display->swap(0));
    EXPECT_EQ(m_kit->frames_shown(), 1);
    EXPECT_EQ(m_kit->screen().pixel(0, 0), 0x001F);
    EXPECT_EQ(m_kit->screen().pixel(239, 319), 0xF800);
    EXPECT_FALSE(display->swap(0)) << "a swap ends the scene";
}

TEST_F(HeadlessKitTest, WindowPaintsLandAtTheWindowAndTheScreenReadsBack)
{
    auto paint = host::PixelSurface::create(200, 100);
    paint->fill(0x07E0);
    ASSERT_TRUE(host::copy_to_window(m_window, *paint, 200, 100));
    // Around the window the phone shows its own bars.
    EXPECT_EQ(m_kit->screen().pixel(0, 39), host::system_bars_colour);
    EXPECT_EQ(m_kit->screen().pixel(0, 40), 0x07E0);
    EXPECT_EQ(m_kit->screen().pixel(199, 139), 0x07E0);
    EXPECT_EQ(m_kit->screen().pixel(200, 139), host::system_bars_colour);

    auto copy = host::PixelSurface::create(50, 50);
    copy->fill(0xFFFF);
    // Pixel 0, 0 of the copy is 190, 130 on the screen. So 9, 9 is the window's last pixel at 199,
    // 139, and 10, 9 is the first one beside it.
    ASSERT_TRUE(host::copy_from_screen(*copy, 190, 130));
    EXPECT_EQ(copy->pixel(0, 0), 0x07E0);
    EXPECT_EQ(copy->pixel(9, 9), 0x07E0);
    EXPECT_EQ(copy->pixel(10, 9), host::system_bars_colour) << "beside the window";
    EXPECT_EQ(copy->pixel(49, 49), host::system_bars_colour);

    std::string error;
    std::filesystem::path file = m_device.root() / "shot.png";
    ASSERT_TRUE(m_kit->save_screenshot(file, error)) << error;
    std::unique_ptr<host::PixelSurface> read = host::read_png(file, error);
    ASSERT_NE(read, nullptr) << error;
    EXPECT_EQ(read->width(), 240);
    // A pixel inside the window, which must keep its 16-bit value through writing and reading the
    // PNG.
    EXPECT_EQ(read->pixel(5, 45), 0x07E0);
}

TEST_F(HeadlessKitTest, AMinimisedWindowLeavesThePhoneShowingItsOwnScreen)
{
    auto paint = host::PixelSurface::create(200, 100);
    paint->fill(0x07E0);
    ASSERT_TRUE(host::copy_to_window(m_window, *paint, 200, 100));
    deliver();
    EXPECT_EQ(m_kit->screen().pixel(10, 50), 0x07E0) << "the window shows while it is up";
    host::show_window(m_window, host::SW_MINIMIZE);
    // The change of state is checked only once the messages it caused have been handled.
    deliver();
    EXPECT_EQ(m_kit->screen().pixel(10, 50), host::system_bars_colour);
    EXPECT_EQ(m_kit->screen().pixel(239, 319), host::system_bars_colour);
    host::show_window(m_window, host::SW_RESTORE);
    deliver();
    // Paints anew, so the test asks whether fresh paint shows after restoring, not whether the old
    // pixels were kept.
    ASSERT_TRUE(host::copy_to_window(m_window, *paint, 200, 100));
    EXPECT_EQ(m_kit->screen().pixel(10, 50), 0x07E0) << "and again once restored";
}

TEST_F(HeadlessKitTest, TheStylusArrivesInClientCoordinatesAndOnlyWhileDown)
{
    m_kit->set_window(m_window);
    m_kit->stylus_move(5, 45); // hovering: a touch screen knows none
    m_kit->stylus_down(10, 50);
    m_kit->stylus_move(12, 55);
    m_kit->stylus_up(14, 60);
    // The stylus is already up, so this adds nothing: five calls, three messages.
    m_kit->stylus_up(14, 60);
    deliver();
    ASSERT_EQ(s_received.size(), 3u);
    EXPECT_EQ(s_received[0].message, host::WM_LBUTTONDOWN);
    EXPECT_EQ(s_received[0].wparam, host::MK_LBUTTON);
    EXPECT_EQ(host::point_x(s_received[0].lparam), 10);
    // Screen row 50 less the window's top of 40. The columns are the same in both systems, because
    // the window starts at column 0.
    EXPECT_EQ(host::point_y(s_received[0].lparam), 10) << "the window starts at y 40";
    EXPECT_EQ(s_received[1].message, host::WM_MOUSEMOVE);
    EXPECT_EQ(host::point_y(s_received[1].lparam), 15);
    EXPECT_EQ(s_received[2].message, host::WM_LBUTTONUP);
    EXPECT_EQ(host::point_x(s_received[2].lparam), 14);
    EXPECT_EQ(m_kit->stylus_x(), 14);
}

TEST_F(HeadlessKitTest, ALostFocusWhileTouchingEndsTheCapture)
{
    m_kit->set_window(m_window);
    m_kit->stylus_down(10, 50);
    m_kit->stylus_lost();
    // The first loss has already ended the touch, so the second sends nothing. The two messages
    // are the press and the capture change, with no button release between them.
    m_kit->stylus_lost();
    deliver();
    ASSERT_EQ(s_received.size(), 2u);
    EXPECT_EQ(s_received[1].message, host::WM_CAPTURECHANGED);
    EXPECT_FALSE(m_kit->stylus_is_down());
}

TEST_F(HeadlessKitTest, KeysAndTextGoToTheActiveWindow)
{
    // No set_window here: keys find the active window by themselves. The arguments are the key,
    // whether it goes down, and whether it repeats.
    m_kit->key(0x25, true, false);
    m_kit->key(0x25, true, true);
    m_kit->key(0x25, false, false);
    m_kit->type(u"Я1");
    deliver();
    ASSERT_EQ(s_received.size(), 5u);
    EXPECT_EQ(s_received[0].window, m_window);
    EXPECT_EQ(s_received[0].message, host::WM_KEYDOWN);
    EXPECT_EQ(s_received[0].wparam, 0x25u);
    // The arguments tell whether the key was down before and whether it is going up. Both sides
    // are cut to 32 bits, so a set top bit can't make them differ by sign extension.
    EXPECT_EQ(uint32_t(s_received[0].lparam), uint32_t(host::key_lparam(false, false)));
    EXPECT_EQ(uint32_t(s_received[1].lparam), uint32_t(host::key_lparam(true, false))) << "a repeat";
    EXPECT_EQ(s_received[2].message, host::WM_KEYUP);
    EXPECT_EQ(uint32_t(s_received[2].lparam), uint32_t(host::key_lparam(true, true)));
    // Typed text arrives as one WM_CHAR per character, with no key messages around it: three key
    // events and two characters make five.
    EXPECT_EQ(s_received[3].message, host::WM_CHAR);
    EXPECT_EQ(s_received[3].wparam, uintptr_t(u'Я'));
    EXPECT_EQ(s_received[4].wparam, uintptr_t(u'1'));
}

TEST(HeadlessKitWithout, NoKitMeansNoScreenToCopy)
{
    // Runs outside the fixture, so it removes the kit itself. Both copies must then report failure
    // to the caller.
    host::install_kit(nullptr);
    auto surface = host::PixelSurface::create(4, 4);
    EXPECT_FALSE(host::copy_from_screen(*surface, 0, 0));
    EXPECT_FALSE(host::copy_to_window(1, *surface, 4, 4));
    EXPECT_EQ(host::screen_kit(), nullptr);
}

}
