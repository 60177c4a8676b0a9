#pragma once
#include "host/display_kit.h"
#include "host/window_messages.h"
#include "shell/command_line_handover.h"
#include "shell/frame_clock.h"
#include "shell/screen_metrics.h"
#include "shell/window_input.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CActiveScheduler;
class Element;
class MessageHook;
class ScreenLayer;

// The window layer: the main window, its message loop and the drawing mode.
// In direct mode the display kit owns the screen and the loop polls, drawing
// a frame whenever the queue is empty; in windowed mode a 40 ms window timer
// advances time and the window repaints through an off-screen surface.
// While a text field has focus the window stays in windowed drawing, sized
// for the soft keyboard. Exactly one exists at a time.
class GameBase {
public:
    // Builds the window for `screens`, the screen layer that owns this object.
    GameBase(std::u16string_view name, ScreenLayer& screens);
    ~GameBase();
    GameBase(const GameBase&) = delete;
    GameBase& operator=(const GameBase&) = delete;

    static GameBase* instance();

    // Blocks until the quit message arrives.
    void run();
    // Handles every waiting message now and draws one frame if needed.
    void pump();
    void quit();
    void minimise();
    void bring_to_front();
    bool is_in_foreground() const { return !m_inactive; }

    // The metrics corrected for the drawing mode: what forms are laid out to.
    ScreenMetrics screen_metrics() const;

    void set_direct_mode(int orientation);
    void set_windowed_mode(bool top_bar);
    void set_game_keys(bool on);
    void set_input_element(Element* element);
    Element* input_element() const { return m_input_element; }
    void set_message_hook(MessageHook* hook);
    MessageHook* message_hook() const { return m_message_hook; }
    // Copies what the screen shows now into the screen layer's background
    // surface.
    void capture_screen();

    host::WindowHandle window() const { return m_window; }
    bool windowed() const { return m_windowed; }
    bool top_bar() const { return m_top_bar; }
    bool game_keys() const { return m_game_keys; }
    bool game_keys_open() const { return m_game_keys_open; }
    bool has_display() const { return m_display != nullptr; }
    const host::DisplayParams& display_params() const { return m_display_params; }
    uint32_t sip_state() const { return m_sip_state; }
    int menu_bar_height() const { return m_menu_bar_height; }
    uint32_t last_frame_tick() const { return m_frame_clock.last_frame_tick(); }
    // The release position of the stylus (s_stylus_down while it is down).
    int release_x() const { return m_input.release_x(); }
    int release_y() const { return m_input.release_y(); }

    // The window's class name: "SkinnerClass_" followed by the name.
    static std::u16string class_name_for(std::u16string_view name);
    static constexpr uintptr_t s_frame_timer = 1;
    static constexpr uint32_t s_frame_period_ms = 40;

private:
    static intptr_t window_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    intptr_t handle(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    bool handle_message(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    void on_create(host::WindowHandle window);
    void on_activate(uintptr_t wparam);
    void on_copy_data(host::WindowHandle window, intptr_t lparam);
    void on_command_line_message();
    void on_close(host::WindowHandle window);
    void on_timer();
    void on_paint(host::WindowHandle window);

    void dispatch(const host::Message& message);
    void direct_frame(bool same_tick_shortcut);
    void idle_between_polls();
    double elapsed();
    void resolution_changed();

    ScreenMode screen_mode() const;
    void position_window();
    void create_display();
    void delete_display();
    void start_frame_timer();
    void stop_frame_timer();
    void close_game_keys_unless_wanted();

    ScreenLayer& m_screens;
    std::u16string m_class_name;
    std::u16string m_name;
    std::unique_ptr<CActiveScheduler> m_active_scheduler;
    host::Message m_last_message;
    host::WindowHandle m_window = 0;
    bool m_inactive = false;
    WindowInput m_input; // keeps the release position
    Element* m_input_element = nullptr;
    uint32_t m_sip_state = 0;
    int m_menu_bar_height = 0;
    int m_menu_bar = 0;
    FrameClock m_frame_clock;
    std::unique_ptr<host::Display> m_display;
    bool m_windowed = true;
    bool m_top_bar = true;
    bool m_game_keys = true;
    bool m_game_keys_open = true;
    host::DisplayParams m_display_params;
    std::unique_ptr<host::DcSurface> m_paint_surface;
    PendingCommandLines m_pending_command_lines;
    ScreenMetrics m_screen_metrics;
    MessageHook* m_message_hook = nullptr;
    bool m_class_registered = false;
};
