#pragma once
#include <optional>
#include <string>

// What the phone tells about its screen, from the device's device.ini: the
// resolution and dpi of the screen's device context, the display rotation
// and the platform type.
//
// Faults (faults.h): screen.orientation, screen.platform_type.
namespace host {

struct ScreenCaps {
    int width = 0; // pixels
    int height = 0;
    int dpi = 0; // vertical pixels per logical inch
};

// Without a device: a 240 x 320 screen at 96 dpi.
ScreenCaps screen_caps();

// The display rotation in degrees (0, 90, 180, 270); nullopt when the query
// fails or the device names another angle.
std::optional<int> display_rotation();

// The platform type text: "PocketPC" or "SmartPhone" (as device.ini says);
// empty when the query fails.
std::u16string platform_type();

// The height of the phone's own bars (the task bar at the top, the menu bar
// at the bottom): on a smartphone by screen width, else 26 pixels up to
// 96 dpi and 52 above.
int system_bar_height();
// The same for a given screen and device family.
int system_bar_height(int screen_width, int dpi, bool smartphone);

}
