/*
 * Checks the layout in three stages: reading the device's screen, working out the client area for
 * a mode, and moving a window and its menu bar to match. The middle stage mostly gets hand-made
 * metrics, so sizes and dpi can vary without changing the device. The positioning test runs the
 * last stage on a host window. Keyboard and faults are global state, so tests that touch them put
 * them back.
 */
#include "host/faults.h"
#include "host/registry.h"
#include "host/soft_keyboard.h"
#include "host/text.h"
#include "host/window.h"
#include "host/window_chrome.h"
#include "shell/screen_metrics.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>

namespace {

ScreenMode windowed_with_top_bar()
{
    ScreenMode mode;
    mode.windowed = true;
    mode.top_bar = true;
    return mode;
}

// The client starts out as the whole screen, so whatever is missing from it later was taken off by
// the mode.
ScreenMetrics metrics_of(int width, int height, int dpi)
{
    ScreenMetrics metrics;
    metrics.screen_width = width;
    metrics.screen_height = height;
    metrics.client_width = width;
    metrics.client_height = height;
    metrics.dpi = dpi;
    return metrics;
}

// Cleans up in its destructor, so the keyboard and the faults are also reset when an ASSERT leaves
// the test early. Declared after the device, it runs while the device still exists.
struct KeyboardDown {
    ~KeyboardDown()
    {
        host::SoftKeyboard::the().set_shown(false);
        host::clear_faults();
    }
};

}

TEST(ScreenMetrics, QueryReadsTheDevicesScreen)
{
    TempDevice device([](host::DeviceConfig& config) {
        config.screen_width = 240;
        config.screen_height = 320;
        config.dpi = 96;
        config.orientation = 270;
    });
    ScreenMetrics metrics = query_screen_metrics();
    // The rotation is kept in quarter turns, so 270 degrees become 3. The client area equals the
    // full screen, as no mode has been applied yet.
    EXPECT_EQ(metrics, (ScreenMetrics { 240, 320, 0, 0, 240, 320, 3, 96 }));

    host::inject_fault("screen.orientation", 1);
    EXPECT_EQ(query_screen_metrics().orientation, 0) << "a failed rotation query gives 0";
    host::clear_faults();
}

TEST(ScreenMetrics, SmartphoneReservesGoByScreenWidth)
{
    TempDevice device;
    struct Case {
        int width;
        int reserve;
    };
    // The widths are matched one by one and not as ranges: 352 gives 40 although 320 and 400 on
    // either side give 27, and 200 is not known and gives 0. The reserve is taken at the top and
    // at the bottom, so width 240 leaves 320 - 27 - 27 = 266 rows.
    const Case cases[] = { { 176, 20 }, { 240, 27 }, { 320, 27 }, { 400, 27 }, { 352, 40 }, { 480, 54 }, { 640, 54 },
        { 800, 54 }, { 200, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ScreenMetrics metrics = screen_metrics_for_mode(metrics_of(c.width, 320, 131), windowed_with_top_bar(), true);
        EXPECT_EQ(metrics.client_y, c.reserve);
        EXPECT_EQ(metrics.client_y + metrics.client_height, 320 - c.reserve);
        EXPECT_EQ(metrics.client_width, c.width);
    }
}

TEST(ScreenMetrics, TouchScreenReservesGoByDpi)
{
    TempDevice device;
    KeyboardDown keyboard;
    // The reserve follows the dpi, 52 at 192 and 26 at 96. The top and bottom bars each take one,
    // which leaves 640 - 104 = 536 rows.
    ScreenMetrics at_192 = screen_metrics_for_mode(metrics_of(480, 640, 192), windowed_with_top_bar(), false);
    EXPECT_EQ(at_192.client_y, 52);
    EXPECT_EQ(at_192.client_height, 640 - 52 - 52);
    ScreenMetrics at_96 = screen_metrics_for_mode(metrics_of(240, 320, 96), windowed_with_top_bar(), false);
    EXPECT_EQ(at_96.client_y, 26);
    EXPECT_EQ(at_96.client_height, 320 - 26 - 26);

    // Without the top bar the client starts at row 0, while the bottom reserve stays.
    ScreenMode without_top_bar = windowed_with_top_bar();
    without_top_bar.top_bar = false;
    ScreenMetrics bottom_only = screen_metrics_for_mode(metrics_of(480, 640, 192), without_top_bar, false);
    EXPECT_EQ(bottom_only.client_y, 0);
    EXPECT_EQ(bottom_only.client_height, 640 - 52);
}

TEST(ScreenMetrics, WithTheKeyboardShownTheClientEndsAtItsTop)
{
    TempDevice device([](host::DeviceConfig& config) { config.sip_height = 160; });
    KeyboardDown keyboard;
    host::SoftKeyboard::the().set_shown(true);
    host::SipInfo sip;
    ASSERT_TRUE(host::SoftKeyboard::the().info(sip));
    ASSERT_TRUE(sip.flags & host::SIPF_ON);
    // The keyboard stands on the bottom bar: 640 - 52 - 160 puts its top at row 428 and its lower
    // edge at 588.
    EXPECT_EQ(sip.sip_rect, (host::Rect { 0, 640 - 52 - 160, 480, 640 - 52 }));

    // windowed is off here, so it is the focused field that makes the layout give way to the
    // keyboard. The client then ends at row 428.
    ScreenMode editing;
    editing.windowed = false;
    editing.input_element = true;
    ScreenMetrics metrics = screen_metrics_for_mode(metrics_of(480, 640, 192), editing, false);
    EXPECT_EQ(metrics.client_y, 0);
    EXPECT_EQ(metrics.client_y + metrics.client_height, sip.sip_rect.top);

    // When the keyboard cannot be asked, the bottom reserve is the top one.
    host::inject_fault("sip.info");
    metrics = screen_metrics_for_mode(metrics_of(480, 640, 192), editing, false);
    EXPECT_EQ(metrics.client_height, 640 - 52);
}

TEST(ScreenMetrics, DirectModeTakesTheDisplaysSize)
{
    TempDevice device;
    ScreenMode direct;
    direct.windowed = false;
    // The display is landscape while the metrics passed in are portrait. Size and orientation come
    // from the display, and only the dpi of 192 is carried over.
    direct.display = DisplayParams { 640, 480, 1, 1 };
    ScreenMetrics metrics = screen_metrics_for_mode(metrics_of(480, 640, 192), direct, false);
    EXPECT_EQ(metrics, (ScreenMetrics { 640, 480, 0, 0, 640, 480, 1, 192 }));
}

TEST(ScreenMetrics, TheSmartphoneAnswerIsLoggedAndKept)
{
    TempDevice device([](host::DeviceConfig& config) { config.platform = "SmartPhone"; });
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
    // The answer is kept for the life of the process, so it is asked for in a child and cannot
    // leak into other tests. Status 1 means the first answer was wrong, and 2 that it changed
    // along with the platform.
    ChildResult result = run_in_child([&] {
        if (!is_smartphone())
            return 1;
        host::DeviceConfig config = device.device().config();
        config.platform = "PocketPC";
        std::string error;
        device.device().set_config(config, error);
        device.reopen();
        return is_smartphone() ? 0 : 2;
    });
    EXPECT_TRUE(result.ok()) << result.status;
    std::string bytes = device.read_file(device.files() / "Temp" / "Pellora.exe.txt");
    std::u16string text = log_units(bytes);
    // Compared as a whole: the second call must not add a line of its own.
    EXPECT_EQ(text, u"static_capability_is_smartphone=SmartPhone\n");
}

namespace {

intptr_t quiet_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return host::default_window_procedure(window, message, wparam, lparam);
}

}

TEST(ScreenMetrics, PositioningFollowsTheMode)
{
    TempDevice device;
    ASSERT_TRUE(host::register_class(host::WindowClass { u"PositionTest", quiet_procedure, 0, 0 }));
    host::WindowHandle window = host::create_window(u"PositionTest", u"", host::WS_VISIBLE, 0, 0, 480, 640);
    int bar = host::create_menu_bar(window, 1117);
    ASSERT_NE(bar, 0);
    int bar_height = host::menu_bar(bar)->rect.height();
    EXPECT_EQ(bar_height, 52);
    // Taken before the window is moved and used for both calls, so the second layout starts from
    // the full screen and not from the first result.
    ScreenMetrics kept = query_screen_metrics();

    // The window lies between the bars, from row 52 to 640 - 52 = 588, and the menu bar fills the
    // remaining 52 rows.
    position_window(window, bar, bar_height, kept, windowed_with_top_bar());
    EXPECT_EQ(host::window_rect(window), (host::Rect { 0, 52, 480, 588 }));
    EXPECT_TRUE(host::full_screen_state(window).task_bar);
    EXPECT_TRUE(host::full_screen_state(window).sip_button);
    EXPECT_EQ(host::menu_bar(bar)->rect, (host::Rect { 0, 588, 480, 640 }));

    ScreenMode direct;
    direct.windowed = false;
    direct.display = DisplayParams { 480, 640, 0, 1 };
    // The same window changes over without being created anew: it takes the whole screen, the task
    // bar and keyboard button flags go off, and the menu bar moves out of view.
    position_window(window, bar, bar_height, kept, direct);
    EXPECT_EQ(host::window_rect(window), (host::Rect { 0, 0, 480, 640 }));
    EXPECT_FALSE(host::full_screen_state(window).task_bar);
    EXPECT_FALSE(host::full_screen_state(window).sip_button);
    EXPECT_EQ(host::menu_bar(bar)->rect.top, 640) << "the menu bar goes just below the screen";

    // The window has to be gone before its class can be unregistered.
    host::destroy_menu_bar(bar);
    host::destroy_window(window);
    host::unregister_class(u"PositionTest");
}
