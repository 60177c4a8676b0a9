/*
 * Keeps menu bars and the task bar and SIP button flags of windows as plain records in one shared
 * state. Bars are reached by the number create_menu_bar hands out, the flags by window handle. The
 * functions hold the state's mutex while they read or change its maps.
 */
#include "host/window_chrome.h"

#include "host/faults.h"
#include "host/screen_caps.h"
#include "host/window.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace host {

namespace {

struct Chrome {
    std::mutex mutex;
    std::map<int, MenuBar> bars;
    std::map<WindowHandle, FullScreenState> full_screen;
    // Starts at 1 because create_menu_bar returns 0 for failure; the number of a destroyed bar is
    // not handed out again.
    int next_bar = 1;
};

Chrome& chrome()
{
    static Chrome s_chrome;
    return s_chrome;
}

}

int create_menu_bar(WindowHandle owner, int resource)
{
    if (should_fail("menubar.create") || !is_window(owner))
        return 0;
    ScreenCaps caps = screen_caps();
    int height = system_bar_height();
    Chrome& state = chrome();
    std::lock_guard lock(state.mutex);
    int bar = state.next_bar++;
    // On a screen 320 high with a bar height of 26, the rect runs from 294 to 320.
    state.bars[bar] = MenuBar { owner, resource, Rect { 0, caps.height - height, caps.width, caps.height }, {} };
    return bar;
}

bool destroy_menu_bar(int bar)
{
    Chrome& state = chrome();
    std::lock_guard lock(state.mutex);
    return state.bars.erase(bar) > 0;
}

const MenuBar* menu_bar(int bar)
{
    Chrome& state = chrome();
    std::lock_guard lock(state.mutex);
    auto it = state.bars.find(bar);
    // The entry stays at its address while other bars are added or erased, until this bar is
    // destroyed.
    return it == state.bars.end() ? nullptr : &it->second;
}

bool move_menu_bar(int bar, int x, int y, int width, int height, bool repaint)
{
    Chrome& state = chrome();
    std::lock_guard lock(state.mutex);
    auto it = state.bars.find(bar);
    if (it == state.bars.end())
        return false;
    it->second.rect = Rect { x, y, x + width, y + height };
    return true;
}

bool override_menu_bar_key(int bar, uint32_t virtual_key, uint32_t mask_and_value)
{
    Chrome& state = chrome();
    std::lock_guard lock(state.mutex);
    auto it = state.bars.find(bar);
    if (it == state.bars.end())
        return false;
    std::vector<uint32_t>& keys = it->second.passed_keys;
    // A key overridden twice is stored once.
    if (std::find(keys.begin(), keys.end(), virtual_key) == keys.end())
        keys.push_back(virtual_key);
    return true;
}

bool full_screen(WindowHandle window, uint32_t flags)
{
    if (!is_window(window))
        return false;
    Chrome& state = chrome();
    std::lock_guard lock(state.mutex);
    // The first call for a window starts from both parts shown. A part without a flag keeps its
    // state, and hide wins over show because it is tested later.
    FullScreenState& shown = state.full_screen[window];
    if (flags & SHFS_SHOWTASKBAR)
        shown.task_bar = true;
    if (flags & SHFS_HIDETASKBAR)
        shown.task_bar = false;
    if (flags & SHFS_SHOWSIPBUTTON)
        shown.sip_button = true;
    if (flags & SHFS_HIDESIPBUTTON)
        shown.sip_button = false;
    return true;
}

FullScreenState full_screen_state(WindowHandle window)
{
    Chrome& state = chrome();
    std::lock_guard lock(state.mutex);
    auto it = state.full_screen.find(window);
    return it == state.full_screen.end() ? FullScreenState {} : it->second;
}

}
