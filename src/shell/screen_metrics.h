#pragma once
#include "host/window_messages.h"

// The program's picture of the screen: the whole screen, and the client area
// that the forms are laid out to, which depends on the drawing mode, the
// device family and the phone's bars and soft keyboard.
struct ScreenMetrics {
    int screen_width = 0;
    int screen_height = 0;
    int client_x = 0;
    int client_y = 0;
    int client_width = 0;
    int client_height = 0;
    int orientation = 0; // 0 to 3: rotated by 0, 90, 180 or 270 degrees
    int dpi = 0; // vertical pixels per logical inch

    bool operator==(const ScreenMetrics&) const = default;
};

// Given to the display kit and filled in by it. Width and height 0 let the
// kit take the full screen; a swap effect of 0 becomes 1 (discard).
struct DisplayParams {
    int width = 0;
    int height = 0;
    int orientation = 0;
    int swap_effect = 1;
};

// The window layer's drawing mode, as far as the geometry depends on it.
struct ScreenMode {
    bool windowed = true;
    bool top_bar = true; // windowed mode leaves room for the phone's top bar
    bool input_element = false; // a text field has focus: windowed drawing
    DisplayParams display;
};

// The metrics as the phone reports them: the whole screen is the client area.
ScreenMetrics query_screen_metrics();

// Whether the phone is a smartphone (keypad, no touch screen). Asked once;
// the first answer holds for the rest of the process.
bool is_smartphone();

// The metrics corrected for the mode, starting from the kept ones.
ScreenMetrics screen_metrics_for_mode(const ScreenMetrics& kept, const ScreenMode& mode);
ScreenMetrics screen_metrics_for_mode(const ScreenMetrics& kept, const ScreenMode& mode, bool smartphone);

// Moves the window, the task bar and the menu bar for the mode. `menu_bar`
// may be 0 when the window has none.
void position_window(
    host::WindowHandle window, int menu_bar, int menu_bar_height, const ScreenMetrics& kept, const ScreenMode& mode);
