#pragma once
#include "host/display_kit.h"
#include "host/message_queue.h"
#include "host/pixel_surface.h"
#include "host/window_messages.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// The phone's screen and its input hardware kept in memory. Whatever the
// program shows (frames presented by a display in direct mode, window paints
// copied in windowed mode) lands in one RGB565 screen surface of the device's
// size, which can be saved as PNG; stylus and key input is posted to the
// message queue exactly as the real hardware's would be. The SDL kit is this
// kit with the screen shown in a desktop window.
//
// A run driven by a scenario installs an IdleDriver: while the virtual clock
// is on, the time between polls belongs to it, so it decides when the clock
// moves and when the next input arrives.
namespace host {

class IdleDriver {
public:
    virtual ~IdleDriver() = default;
    // The message queue has nothing to do and would wait `timeout_ms` for
    // its nearest timer (-1: none). True when the driver advanced the clock
    // or gave the program something to do.
    virtual bool on_idle(int timeout_ms) = 0;
};

// What the phone shows around a window that does not cover the screen (its
// task bar, menu bar and soft keyboard): a dark grey, RGB565.
constexpr uint16_t system_bars_colour = 0x2124;

// Stylus buttons in the wParam of the stylus messages.
constexpr uintptr_t MK_LBUTTON = 0x0001;

class HeadlessKit : public DisplayKit, public InputSource {
public:
    // A screen of the current device's size (240 x 320 without a device).
    HeadlessKit();
    ~HeadlessKit() override;
    HeadlessKit(const HeadlessKit&) = delete;
    HeadlessKit& operator=(const HeadlessKit&) = delete;

    std::unique_ptr<Display> create_display(WindowHandle window, DisplayParams& params) override;

    int wait_descriptor() const override { return -1; }
    void deliver_input() override { show_home_while_minimised(); }
    bool idle_on_virtual_clock(int timeout_ms) override;

    void set_idle_driver(IdleDriver* driver) { m_driver = driver; }

    // What the screen shows now.
    const PixelSurface& screen() const { return *m_screen; }
    int screen_width() const { return m_screen->width(); }
    int screen_height() const { return m_screen->height(); }
    // Copies `width` x `height` of `source` to the screen at x, y (clipped).
    void show(const PixelSurface& source, int x, int y, int width, int height);
    // A window's paint: the window's part of the screen shows `width` x
    // `height` of `source`, and what lies outside the window shows the
    // phone's own bars.
    void show_painted_window(const PixelSurface& source, const Rect& window, int width, int height);
    int frames_shown() const { return m_frames_shown; }
    bool save_screenshot(const std::filesystem::path& file, std::string& error) const;

    // The window the screen belongs to: the last one a display was made for
    // or that painted itself.
    WindowHandle window() const { return m_window; }
    void set_window(WindowHandle window) { m_window = window; }

    // The stylus on the screen (screen coordinates) and the keys, as the
    // hardware reports them. Stylus messages carry the target window's
    // client coordinates; keys go to the active window.
    void stylus_down(int x, int y);
    void stylus_move(int x, int y);
    void stylus_up(int x, int y);
    // The capture ends while the stylus is still down (the focus went away).
    void stylus_lost();
    bool stylus_is_down() const { return m_stylus_down; }
    // Where the stylus last touched or was lifted.
    int stylus_x() const { return m_stylus_x; }
    int stylus_y() const { return m_stylus_y; }
    void key(uint32_t virtual_key, bool down, bool repeat);
    // Characters typed, one WM_CHAR per UTF-16 unit.
    void type(std::u16string_view text);

protected:
    // After the screen changed: the SDL kit shows it.
    virtual void on_screen_changed() { }
    // While the window is minimised the phone shows its own screen, not the
    // program's last frame (an alert drawn over a capture of the screen then
    // lies over the phone's screen, not over the program's menu).
    void show_home_while_minimised();

private:
    void post_stylus(uint32_t message, uintptr_t buttons, int x, int y);
    WindowHandle stylus_window() const;

    std::unique_ptr<PixelSurface> m_screen;
    WindowHandle m_window = 0;
    IdleDriver* m_driver = nullptr;
    int m_frames_shown = 0;
    bool m_home_shown = false;
    bool m_stylus_down = false;
    int m_stylus_x = 0;
    int m_stylus_y = 0;
};

// Installs the kit as the display kit and as the message queue's input
// source; nullptr takes both away.
void install_kit(std::unique_ptr<HeadlessKit> kit);
// The installed kit, when it is one of these.
HeadlessKit* screen_kit();

// BitBlt from a surface into a window's device context: the window's part of
// the screen (at the window's position) shows `width` x `height` of it.
bool copy_to_window(WindowHandle window, const PixelSurface& source, int width, int height);
// The screen's device context read back: what the screen shows from x, y on,
// as much as fits `into`. False (and `into` left alone) without a kit.
bool copy_from_screen(PixelSurface& into, int x, int y);

}
