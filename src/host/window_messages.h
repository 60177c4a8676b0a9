#pragma once
#include <cstdint>

// Message numbers and records of the phone's window system. The numbers are
// the phone's own, so a program written for it reads the same here, and
// other processes (the phone tool) can post them by number.
namespace host {

// A window. Windows of this process count up from 1; windows of other
// processes, found through their sockets, get handles from s_remote_window_base up.
using WindowHandle = uint32_t;
constexpr WindowHandle s_remote_window_base = 0x40000000;

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
constexpr uint32_t WM_WININICHANGE = WM_SETTINGCHANGE;
constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_HELP = 0x0053;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_HOTKEY = 0x0312;
constexpr uint32_t WM_USER = 0x0400;

// WM_ACTIVATE: the low word of wParam.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;

// WM_SETTINGCHANGE: wParam names what changed.
constexpr uint32_t SPI_SETSIPINFO = 224;
constexpr uint32_t SPI_SETWORKAREA = 47;
constexpr uint32_t SETTINGCHANGE_RESET = 0x3002;

// WM_HOTKEY: the modifier flag of a key release (low word of lParam).
constexpr uint32_t MOD_KEYUP = 0x1000;

// Virtual keys the window system itself knows (the rest are plain numbers).
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_ESCAPE = 0x1B;

struct Message {
    WindowHandle window = 0; // 0 for a message to the thread (WM_QUIT)
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    uint32_t time = 0; // tick count when it was queued
};

// lParam of WM_COPYDATA: points at this record for the time of the call.
struct CopyData {
    uintptr_t tag = 0;
    uint32_t size = 0; // bytes
    const void* data = nullptr;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Stylus positions travel in lParam: x in the low word, y in the high word,
// both signed 16-bit.
constexpr intptr_t point_lparam(int x, int y)
{
    return intptr_t((uint32_t(uint16_t(int16_t(x)))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
constexpr int point_x(intptr_t lparam)
{
    return int16_t(uint16_t(uint32_t(lparam) & 0xFFFF));
}
constexpr int point_y(intptr_t lparam)
{
    return int16_t(uint16_t((uint32_t(lparam) >> 16) & 0xFFFF));
}

// Key data in lParam: repeat count in bits 0-15, bit 30 set when the key was
// already down (an automatic repeat), bit 31 set for a release.
constexpr intptr_t key_lparam(bool was_down, bool released)
{
    return intptr_t(1u | (was_down ? 1u << 30 : 0u) | (released ? 1u << 31 : 0u));
}

}
