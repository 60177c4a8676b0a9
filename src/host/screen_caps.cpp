/*
 * Answers questions about the screen from the current device's configuration, with fixed values
 * when there is no device. Nothing is cached, so each call reflects the device of that moment.
 */
#include "host/screen_caps.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/text.h"

namespace host {

ScreenCaps screen_caps()
{
    Device* device = Device::current();
    if (!device)
        return ScreenCaps { 240, 320, 96 };
    const DeviceConfig& config = device->config();
    return ScreenCaps { config.screen_width, config.screen_height, config.dpi };
}

std::optional<int> display_rotation()
{
    // Tested before the device, so the fault also takes effect without one.
    if (should_fail("screen.orientation"))
        return std::nullopt;
    Device* device = Device::current();
    if (!device)
        return 0;
    int degrees = device->config().orientation;
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return std::nullopt;
    return degrees;
}

std::u16string platform_type()
{
    if (should_fail("screen.platform_type"))
        return {};
    Device* device = Device::current();
    if (!device)
        return u"PocketPC";
    return to_utf16(device->config().platform);
}

int system_bar_height(int screen_width, int dpi, bool smartphone)
{
    if (!smartphone)
        return dpi <= 96 ? 26 : 52;
    switch (screen_width) {
    case 176:
        return 20;
    case 240:
    case 320:
    case 400:
        return 27;
    case 352:
        return 40;
    case 480:
    case 640:
    case 800:
        return 54;
    default:
        // A smartphone width outside the list counts as having no bar.
        return 0;
    }
}

int system_bar_height()
{
    ScreenCaps caps = screen_caps();
    Device* device = Device::current();
    // Without a device this gives 26, from 96 dpi and no smartphone.
    return system_bar_height(caps.width, caps.dpi, device && device->config().smartphone());
}

}
