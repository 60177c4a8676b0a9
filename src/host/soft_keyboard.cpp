/*
 * Keeps whether the soft keyboard is shown, works out its place from the screen's size and dpi,
 * and tells the top-level windows when it changes.
 */
#include "host/soft_keyboard.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/message_queue.h"
#include "host/screen_caps.h"
#include "host/window.h"

namespace host {

SoftKeyboard& SoftKeyboard::the()
{
    static SoftKeyboard s_keyboard;
    return s_keyboard;
}

int SoftKeyboard::height() const
{
    Device* device = Device::current();
    if (device && device->config().sip_height > 0)
        return device->config().sip_height;
    // Multiplying first keeps the fraction: 131 dpi gives 109, not 80.
    return 80 * screen_caps().dpi / 96;
}

bool SoftKeyboard::info(SipInfo& out) const
{
    if (should_fail("sip.info"))
        return false;
    ScreenCaps caps = screen_caps();
    int bar = system_bar_height();
    int keyboard_bottom = caps.height - bar;
    int keyboard_top = keyboard_bottom - height();
    out.flags = m_shown ? SIPF_ON : 0;
    out.sip_rect = Rect { 0, keyboard_top, caps.width, keyboard_bottom };
    // On a 640 pixel high screen with a bar of 52 and a keyboard of 160, the desktop runs from 52
    // to 428, or to 588 when hidden.
    out.visible_desktop = Rect { 0, bar, caps.width, m_shown ? keyboard_top : keyboard_bottom };
    return true;
}

void SoftKeyboard::set_shown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    for (WindowHandle window : top_level_windows(false))
        post_message(window, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
}

}
