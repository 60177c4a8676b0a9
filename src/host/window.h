#pragma once
#include "host/window_messages.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Window classes and windows of the phone's window system. A window belongs
// to the process that made it; its procedure runs on that process's user
// interface thread (the thread that made its first window). A top-level
// window also listens on DEVICE/run/<class>.sock, so other processes find it
// by class and send it copy-data or post it messages (window_socket.h).
//
// Faults (faults.h): window.register_class, window.create.
namespace host {

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;

// Window styles.
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr int CW_USEDEFAULT = int(0x80000000);

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 13;

struct WindowClass {
    std::u16string name;
    WindowProcedure procedure = nullptr;
    uint32_t style = 0;
    int icon = 0; // resource number, 0 for none
};

// False when the name is taken (in this process) or the procedure missing.
bool register_class(const WindowClass& window_class);
bool unregister_class(std::u16string_view name);

// Sends WM_CREATE before it returns; a window created with WS_VISIBLE and no
// parent becomes the active window (WM_ACTIVATE). CW_USEDEFAULT for x or
// width places it at 0, 0 or gives it the screen's size. 0 on failure.
WindowHandle create_window(std::u16string_view class_name, std::u16string_view title, uint32_t style, int x, int y,
    int width, int height, WindowHandle parent = 0);
// Sends WM_DESTROY, stops the window's timers and closes its socket.
bool destroy_window(WindowHandle window);

// A window of this process that still exists.
bool is_window(WindowHandle window);
bool is_remote_window(WindowHandle window);

// Windows of other processes answer from their socket: the class from its
// name, the title by asking the owner; they have no parent.
std::u16string class_name(WindowHandle window);
std::u16string window_text(WindowHandle window);
WindowHandle parent_window(WindowHandle window);

// Top-level windows: this process's in creation order, then those of other
// processes of this device that answer on their sockets.
std::vector<WindowHandle> top_level_windows(bool other_processes = true);
// The first top-level window of the class (and title, when given); 0 for none.
WindowHandle find_window(std::u16string_view class_name, std::u16string_view title = {});

// The procedure's own data slot (GWL_USERDATA).
void set_window_data(WindowHandle window, void* data);
void* window_data(WindowHandle window);

intptr_t default_window_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Showing, minimising and activation. Restoring or showing a window makes
// it active; minimising or hiding the active window leaves none active.
// Each change of the active window sends WM_ACTIVATE to the window losing it
// (WA_INACTIVE) and to the one gaining it (WA_ACTIVE).
bool show_window(WindowHandle window, int command);
bool is_window_visible(WindowHandle window);
bool is_iconic(WindowHandle window);
bool enable_window(WindowHandle window, bool enable);
bool is_window_enabled(WindowHandle window);
bool set_foreground_window(WindowHandle window);
WindowHandle foreground_window();
// For the display kits: the desktop window gained or lost the focus, which
// activates or deactivates `window` without changing whether it is shown.
void set_window_active(WindowHandle window, bool active);

bool move_window(WindowHandle window, int x, int y, int width, int height, bool repaint);
Rect window_rect(WindowHandle window);
// The client area in window coordinates (0, 0, width, height).
Rect client_rect(WindowHandle window);

// The stylus capture. Releasing it, or capturing with another window, sends
// WM_CAPTURECHANGED to the window that had it.
WindowHandle set_capture(WindowHandle window);
bool release_capture();
WindowHandle capture_window();

// Painting: an invalidated window receives WM_PAINT once the queue holds
// nothing else for it; begin_paint and end_paint (or default processing of
// WM_PAINT) make it valid again.
bool invalidate_window(WindowHandle window, bool erase);
bool begin_paint(WindowHandle window);
void end_paint(WindowHandle window);
bool needs_paint(WindowHandle window);
// The first window (matching `filter` unless it is 0) waiting for WM_PAINT.
WindowHandle window_to_paint(WindowHandle filter);

// Sends a message straight to the window's procedure (no queue involved).
// Internal to the window system; the program uses send_message.
intptr_t call_window_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The class of a window of another process; empty for any other handle.
std::u16string remote_window_class(WindowHandle window);

}
