#pragma once
#include "host/window_messages.h"

#include <cstdint>

// The emulated soft keyboard (SIP) of a touch-screen phone: whether it is
// shown, and where it sits. It lies above the menu bar at the bottom of the
// screen; its height is device.ini's sip_height, or 80 pixels per 96 dpi when
// that is 0. Showing or hiding it posts WM_SETTINGCHANGE with SPI_SETSIPINFO
// to the process's top-level windows, as the phone does.
//
// Fault (faults.h): sip.info.
namespace host {

constexpr uint32_t SIPF_ON = 0x00000001;

// SHSipInfo's record (its size on the phone is 48 bytes).
struct SipInfo {
    uint32_t size = 48;
    uint32_t flags = 0;
    Rect visible_desktop; // the screen above the keyboard, below the task bar
    Rect sip_rect; // the keyboard itself
};

class SoftKeyboard {
public:
    static SoftKeyboard& the();

    // False when the query fails (fault injection).
    bool info(SipInfo& out) const;
    bool shown() const { return m_shown; }
    // SHSipPreference with SIP_UP / SIP_DOWN.
    void set_shown(bool shown);
    int height() const;

private:
    SoftKeyboard() = default;
    bool m_shown = false;
};

}
