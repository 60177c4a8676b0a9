/*
 * Works out which part of the screen the forms may use and moves the window to fit. The metrics
 * reported by the phone are the starting point, and screen_metrics_for_mode derives a corrected
 * copy from them without changing the kept ones. position_window goes through that same
 * derivation, so the window's place and the form layout agree as long as both are given the same
 * metrics and mode.
 */
#include "shell/screen_metrics.h"

#include "core/log.h"
#include "host/screen_caps.h"
#include "host/soft_keyboard.h"
#include "host/text.h"
#include "host/window.h"
#include "host/window_chrome.h"

#include <optional>

namespace {

constexpr size_t s_platform_type_limit = 200;

// A missing rotation, or one that is not a quarter turn, counts as unrotated.
int orientation_of_rotation(std::optional<int> degrees)
{
    if (!degrees)
        return 0;
    switch (*degrees) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

// A focused text field overrides direct mode. top_bar_wanted looks at `windowed` alone, so a field
// focused in direct mode gets windowed geometry without the top bar.
bool direct_drawing(const ScreenMode& mode)
{
    return !mode.windowed && !mode.input_element;
}

bool top_bar_wanted(const ScreenMode& mode)
{
    return mode.windowed && mode.top_bar;
}

}

ScreenMetrics query_screen_metrics()
{
    host::ScreenCaps caps = host::screen_caps();
    ScreenMetrics metrics;
    metrics.dpi = caps.dpi;
    metrics.screen_width = caps.width;
    metrics.screen_height = caps.height;
    metrics.client_width = caps.width;
    metrics.client_height = caps.height;
    metrics.orientation = orientation_of_rotation(host::display_rotation());
    return metrics;
}

bool is_smartphone()
{
    // The static's initialiser runs on the first call, so the platform is asked and the log line
    // written once.
    static const bool s_smartphone = [] {
        std::u16string type = host::platform_type().substr(0, s_platform_type_limit);
        log() << "static_capability_is_smartphone=" << type << "\n";
        return host::lower(type) == u"smartphone";
    }();
    return s_smartphone;
}

ScreenMetrics screen_metrics_for_mode(const ScreenMetrics& kept, const ScreenMode& mode)
{
    return screen_metrics_for_mode(kept, mode, is_smartphone());
}

ScreenMetrics screen_metrics_for_mode(const ScreenMetrics& kept, const ScreenMode& mode, bool smartphone)
{
    ScreenMetrics metrics = kept;
    // The size comes from the display parameters, so the display kit must have filled them in
    // first: a width of 0 would be copied as it stands. The dpi carries over from the kept
    // metrics.
    if (direct_drawing(mode)) {
        metrics.screen_width = mode.display.width;
        metrics.screen_height = mode.display.height;
        metrics.client_x = 0;
        metrics.client_y = 0;
        metrics.client_width = mode.display.width;
        metrics.client_height = mode.display.height;
        metrics.orientation = mode.display.orientation;
        return metrics;
    }

    int top = host::system_bar_height(kept.screen_width, kept.dpi, smartphone);
    // Without a raised keyboard, the bottom strip is as high as the top bar. On a 320 pixel high
    // screen with 26 pixel bars, the client height is 320 - 26 - 26 = 268, or 294 without the top
    // bar.
    int bottom = top;
    if (!smartphone) {
        // A raised keyboard replaces the bottom strip with everything below the visible desktop:
        // if that ends at 214, bottom is 320 - 214 = 106. If the query fails, the bar height
        // stands.
        host::SipInfo sip;
        if (host::SoftKeyboard::the().info(sip) && (sip.flags & host::SIPF_ON))
            bottom = kept.screen_height - sip.visible_desktop.bottom;
    }
    metrics.client_x = 0;
    metrics.client_y = 0;
    if (top_bar_wanted(mode))
        metrics.client_y = top;
    metrics.client_width = metrics.screen_width - metrics.client_x;
    metrics.client_height = metrics.screen_height - bottom - metrics.client_y;
    return metrics;
}

void position_window(
    host::WindowHandle window, int menu_bar, int menu_bar_height, const ScreenMetrics& kept, const ScreenMode& mode)
{
    ScreenMetrics metrics = screen_metrics_for_mode(kept, mode);
    if (!direct_drawing(mode)) {
        host::move_window(
            window, metrics.client_x, metrics.client_y, metrics.client_width, metrics.client_height, true);
        uint32_t flags = top_bar_wanted(mode) ? host::SHFS_SHOWTASKBAR | host::SHFS_SHOWSIPBUTTON
                                              : host::SHFS_HIDETASKBAR | host::SHFS_SHOWSIPBUTTON;
        host::full_screen(window, flags);
        host::move_menu_bar(
            menu_bar, 0, metrics.screen_height - menu_bar_height, metrics.screen_width, menu_bar_height, true);
        return;
    }
    host::move_window(window, 0, 0, metrics.screen_width, metrics.screen_height, true);
    host::full_screen(window, host::SHFS_HIDETASKBAR | host::SHFS_HIDESIPBUTTON);
    // Placed at y = screen height, the menu bar starts just below the last visible row and is out
    // of sight.
    host::move_menu_bar(menu_bar, 0, metrics.screen_height, metrics.screen_width, menu_bar_height, false);
}
