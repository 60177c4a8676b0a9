#pragma once
#include "host/window_messages.h"

#include <cstdint>
#include <vector>

// The phone's own bars around a program's window: the menu bar with the soft
// keys at the bottom (SHCreateMenuBar) and the task bar at the top, which a
// program hides or shows with SHFullScreen. Nothing is drawn here; the
// display kits may show the state.
//
// Fault (faults.h): menubar.create.
namespace host {

// SHFullScreen flags.
constexpr uint32_t SHFS_SHOWTASKBAR = 0x0001;
constexpr uint32_t SHFS_HIDETASKBAR = 0x0002;
constexpr uint32_t SHFS_SHOWSIPBUTTON = 0x0004;
constexpr uint32_t SHFS_HIDESIPBUTTON = 0x0008;

struct MenuBar {
    WindowHandle owner = 0;
    int resource = 0;
    Rect rect;
    // Virtual keys the bar passes through to its owner (the soft keys).
    std::vector<uint32_t> passed_keys;
};

// A menu bar for `owner` (at the bottom of the screen, system_bar_height()
// tall). 0 on failure.
int create_menu_bar(WindowHandle owner, int resource);
bool destroy_menu_bar(int bar);
const MenuBar* menu_bar(int bar);
bool move_menu_bar(int bar, int x, int y, int width, int height, bool repaint);
// SHCMBM_OVERRIDEKEY: from now on the bar gives `virtual_key` to its owner.
bool override_menu_bar_key(int bar, uint32_t virtual_key, uint32_t mask_and_value);

struct FullScreenState {
    bool task_bar = true;
    bool sip_button = true;
};
bool full_screen(WindowHandle window, uint32_t flags);
FullScreenState full_screen_state(WindowHandle window);

}
