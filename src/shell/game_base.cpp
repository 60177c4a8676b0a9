/*
 * Owns the program's window and moves messages, time and frames between the host and the screen
 * layer. window_procedure hands messages to the one live object, and handle_message spreads them
 * over the handlers and the input part. Without a display, a window timer advances the screens and
 * invalidates the window; with one, run() or pump() draws straight to its back buffer. The
 * windowed flag and the input element decide which way applies, so the methods that change them
 * also switch the display and the timer.
 */
#include "shell/game_base.h"

#include "core/log.h"
#include "core/registry_access.h"
#include "draw/draw_target.h"
#include "draw/render_surface.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/orientation.h"
#include "host/soft_keyboard.h"
#include "host/window.h"
#include "host/window_chrome.h"
#include "shell/active_scheduler.h"
#include "shell/application_listener.h"
#include "shell/message_hook.h"
#include "shell/screen_layer.h"

#include <cstring>

namespace {

GameBase* s_instance = nullptr;
// The object the window procedure works for; cleared before the object goes.
GameBase* s_procedure_target = nullptr;

constexpr std::u16string_view s_sip_key = u"HKEY_CURRENT_USER\\Software\\Korvane\\";
constexpr std::u16string_view s_sip_value = u"SIPPreference";

constexpr int s_icon_resource = 116;
constexpr int s_menu_bar_resource = 117;
constexpr int s_menu_bar_resource_v5 = 1117;
// The emulated phone runs Windows Mobile 5 or later.
constexpr int s_os_major_version = 5;
constexpr uint32_t s_soft_key_override = 0x30003;
constexpr uint32_t s_soft_key_left = 0x70;
constexpr uint32_t s_soft_key_right = 0x71;
constexpr uint32_t s_idle_poll_ms = 10;

void log_step(const char* tag)
{
    log() << host::tick_count() << tag;
}

}

std::u16string GameBase::class_name_for(std::u16string_view name)
{
    return u"SkinnerClass_" + std::u16string(name);
}

GameBase* GameBase::instance()
{
    return s_instance;
}

GameBase::GameBase(std::u16string_view name, ScreenLayer& screens)
    : m_screens(screens)
    , m_frame_clock(host::tick_count())
{
    if (s_instance)
        report_fatal(u"Application::Application", u"instance != 0");
    s_instance = this;
    m_class_name = class_name_for(name);
    m_name = name;
    m_active_scheduler = std::make_unique<CActiveScheduler>(m_class_name);

    m_screen_metrics.orientation = 4;
    reg_read_dword(s_sip_key, s_sip_value, m_sip_state);

    // Must be set before create_window, which sends WM_CREATE while it runs; on_create then stores
    // the window handle that the rest of the constructor relies on.
    s_procedure_target = this;
    log_step(" GameBase 0\n");
    log_step(" GameBase 1\n");

    host::WindowClass window_class;
    window_class.name = m_class_name;
    window_class.procedure = &GameBase::window_procedure;
    window_class.style = host::CS_HREDRAW | host::CS_VREDRAW;
    window_class.icon = s_icon_resource;
    log_step(" GameBase 2\n");
    // On failure the object stays without a window, and an instance mutex taken earlier is held
    // until the destructor releases it.
    if (!host::register_class(window_class))
        return;
    m_class_registered = true;

    log_step(" GameBase 3\n");
    m_screen_metrics = query_screen_metrics();
    log_step(" GameBase 4\n");
    host::create_window(
        m_class_name, m_name, host::WS_VISIBLE, 0, 0, m_screen_metrics.screen_width, m_screen_metrics.screen_height);
    log_step(" GameBase 5\n");

    // The window can now be found by its class, so a later start waiting for the mutex may go on
    // and hand over its command line.
    release_instance_mutex();
    start_frame_timer();
}

GameBase::~GameBase()
{
    stop_frame_timer();
    // From here messages go to the default handling, so destroying the window below does not reach
    // the WM_DESTROY case and posts no quit message.
    s_procedure_target = nullptr;
    m_pending_command_lines.clear();
    m_paint_surface.reset();
    m_display.reset();
    if (m_menu_bar)
        host::destroy_menu_bar(m_menu_bar);
    // The phone takes the window and its class away when the process ends;
    // doing it here lets one process build the window layer again (tests).
    if (m_window)
        host::destroy_window(m_window);
    if (m_class_registered)
        host::unregister_class(m_class_name);
    m_active_scheduler.reset();
    release_instance_mutex();
    s_instance = nullptr;
}

intptr_t GameBase::window_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (!s_procedure_target)
        return host::default_window_procedure(window, message, wparam, lparam);
    return s_procedure_target->handle(window, message, wparam, lparam);
}

intptr_t GameBase::handle(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Kept from the default handling, which would destroy the window even when on_close has
    // refused.
    if (message == host::WM_CLOSE) {
        on_close(window);
        return 0;
    }
    handle_message(window, message, wparam, lparam);
    // Messages other than WM_CLOSE reach the hook after the handling here and before the default
    // one.
    if (m_message_hook)
        m_message_hook->on_window_message(message, wparam, lparam);
    return host::default_window_procedure(window, message, wparam, lparam);
}

bool GameBase::handle_message(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case host::WM_CREATE:
        on_create(window);
        return true;
    case host::WM_ACTIVATE:
        on_activate(wparam);
        return true;
    case host::WM_WININICHANGE:
        if (wparam == host::SETTINGCHANGE_RESET || wparam == host::SPI_SETWORKAREA || wparam == host::SPI_SETSIPINFO)
            resolution_changed();
        return true;
    case host::WM_COPYDATA:
        on_copy_data(window, lparam);
        return true;
    case s_command_line_message:
        on_command_line_message();
        return true;
    case host::WM_DESTROY:
        host::post_quit_message(0);
        return true;
    case host::WM_HELP:
        if (ApplicationListener* listener = m_screens.application_listener())
            listener->on_help();
        return true;
    case host::WM_TIMER:
        on_timer();
        return true;
    case host::WM_PAINT:
        on_paint(window);
        return true;
    default:
        // The time is that of the message the loop fetched last, since the window procedure is not
        // given one.
        return m_input.handle(
            window, message, wparam, lparam, m_last_message.time, m_screens.application_listener(), m_screens);
    }
}

void GameBase::on_create(host::WindowHandle window)
{
    // create_window has not returned yet, so the handle is taken from the message; position_window
    // below does nothing without it.
    m_window = window;
    bool v5 = is_smartphone() || s_os_major_version >= 5;
    m_menu_bar = host::create_menu_bar(window, v5 ? s_menu_bar_resource_v5 : s_menu_bar_resource);
    if (m_menu_bar) {
        host::override_menu_bar_key(m_menu_bar, s_soft_key_left, s_soft_key_override);
        host::override_menu_bar_key(m_menu_bar, s_soft_key_right, s_soft_key_override);
        if (const host::MenuBar* bar = host::menu_bar(m_menu_bar))
            m_menu_bar_height = bar->rect.height();
    }
    position_window();
}

void GameBase::on_activate(uintptr_t wparam)
{
    ApplicationListener* listener = m_screens.application_listener();
    // Only the low word tells the activation; the high word tells whether the window is minimised
    // and must not count.
    if ((wparam & 0xFFFF) != host::WA_INACTIVE) {
        position_window();
        m_inactive = false;
        if (listener)
            listener->on_activate();
        return;
    }
    // Stops the frames of on_timer and makes run() wait for messages even when there is a display.
    m_inactive = true;
    if (listener)
        listener->on_deactivate();
}

void GameBase::on_copy_data(host::WindowHandle window, intptr_t lparam)
{
    const host::CopyData* data = reinterpret_cast<const host::CopyData*>(lparam);
    // The sender's data is valid only during this call, so its text is copied; the listener hears
    // of it later, from the posted message.
    if (data)
        m_pending_command_lines.on_copy_data(window, *data);
}

void GameBase::on_command_line_message()
{
    std::u16string command_line;
    if (!m_pending_command_lines.take_latest(command_line))
        return;
    if (ApplicationListener* listener = m_screens.application_listener())
        listener->on_command_line(command_line);
}

void GameBase::on_close(host::WindowHandle window)
{
    ApplicationListener* listener = m_screens.application_listener();
    // With no listener nothing can object and the window closes. Its WM_DESTROY then ends the
    // message loop.
    if (listener && !listener->can_close())
        return;
    host::destroy_window(window);
}

void GameBase::on_timer()
{
    // With a display the frames come from direct_frame, so a timer message still in the queue must
    // not advance the screens too.
    if (m_display || m_inactive)
        return;
    m_screens.advance(elapsed());
    host::invalidate_window(m_window, false);
}

void GameBase::on_paint(host::WindowHandle window)
{
    host::begin_paint(window);
    ScreenMetrics metrics = screen_metrics();
    int width = metrics.client_width;
    int height = metrics.client_height;
    if (!m_paint_surface || m_paint_surface->width() != width || m_paint_surface->height() != height)
        m_paint_surface = host::create_dc_surface(width, height);
    if (m_paint_surface) {
        DrawTarget target(m_paint_surface.get());
        m_screens.paint(target);
        host::copy_to_window(window, *m_paint_surface, width, height);
    }
    // Reached without a surface too: until the window is validated, WM_PAINT would keep coming.
    host::end_paint(window);
}

double GameBase::elapsed()
{
    return m_frame_clock.elapsed();
}

void GameBase::dispatch(const host::Message& message)
{
    host::translate_message(message);
    host::dispatch_message(message);
}

void GameBase::run()
{
    for (;;) {
        // Chosen anew each round, as a dispatched message may create or delete the display or
        // change the activation. Here the loop blocks until a message comes; while the window is
        // active without a display, the frame timer's messages keep the screens moving.
        if (m_inactive || !m_display) {
            if (!host::get_message(m_last_message, 0, 0, 0))
                return;
            dispatch(m_last_message);
            continue;
        }
        // peek_message returns WM_QUIT like other messages, hence the test below. Waiting messages
        // all go before the next frame.
        if (host::peek_message(m_last_message, 0, 0, 0, host::PM_REMOVE)) {
            if (m_last_message.message == host::WM_QUIT)
                return;
            dispatch(m_last_message);
            continue;
        }
        direct_frame(false);
        idle_between_polls();
    }
}

// On the virtual clock time moves only when the scenario moves it, so the
// pause between polls is a wait the scenario may take over; on the real
// clock it is a plain sleep.
void GameBase::idle_between_polls()
{
    if (host::virtual_clock())
        host::MessageQueue::the().wait(int(s_idle_poll_ms));
    else
        host::sleep_ms(s_idle_poll_ms);
}

void GameBase::pump()
{
    while (host::peek_message(m_last_message, 0, 0, 0, host::PM_REMOVE)) {
        if (m_last_message.message == host::WM_QUIT) {
            // The pump ends here, but the program must still end: the main
            // loop has to see the quit message too.
            host::post_quit_message(int(m_last_message.wparam));
            return;
        }
        dispatch(m_last_message);
    }
    direct_frame(true);
}

void GameBase::direct_frame(bool same_tick_shortcut)
{
    // elapsed() gives at least 0.001 s, so 50 pumps within one millisecond would otherwise move
    // the screens on by 0.05 s.
    if (same_tick_shortcut && m_frame_clock.same_tick())
        return;
    m_screens.advance(elapsed());
    // The screens have advanced even if nothing is drawn. begin_scene comes last, so no scene is
    // opened for a frame that needs no redraw, and one that does open is followed by the swap.
    if (!m_screens.needs_redraw(true) || !m_display || !m_display->begin_scene())
        return;
    host::PixelSurface* buffer = m_display->back_buffer();
    if (buffer) {
        DrawTarget target(buffer);
        m_screens.paint(target);
    }
    m_display->swap(0);
}

void GameBase::quit()
{
    host::post_quit_message(0);
}

void GameBase::minimise()
{
    host::show_window(m_window, host::SW_MINIMIZE);
}

void GameBase::bring_to_front()
{
    if (!host::is_window_enabled(m_window))
        return;
    host::show_window(m_window, host::SW_RESTORE);
    host::set_foreground_window(m_window);
}

ScreenMode GameBase::screen_mode() const
{
    ScreenMode mode;
    mode.windowed = m_windowed;
    mode.top_bar = m_top_bar;
    mode.input_element = m_input_element != nullptr;
    mode.display = DisplayParams { m_display_params.width, m_display_params.height, m_display_params.orientation,
        m_display_params.swap_effect };
    return mode;
}

ScreenMetrics GameBase::screen_metrics() const
{
    return screen_metrics_for_mode(m_screen_metrics, screen_mode());
}

void GameBase::position_window()
{
    // The leading :: picks the free function, which the method of the same name would otherwise
    // hide.
    if (m_window)
        ::position_window(m_window, m_menu_bar, m_menu_bar_height, m_screen_metrics, screen_mode());
}

void GameBase::create_display()
{
    m_display = host::create_display(m_window, m_display_params);
}

void GameBase::delete_display()
{
    m_display.reset();
}

void GameBase::start_frame_timer()
{
    if (m_window)
        host::set_timer(m_window, s_frame_timer, s_frame_period_ms);
}

void GameBase::stop_frame_timer()
{
    if (m_window)
        host::kill_timer(m_window, s_frame_timer);
}

// The emulated phone hands every key to the window whether or not its game
// keys are open, so opening and closing them only changes what is recorded.
void GameBase::close_game_keys_unless_wanted()
{
    if (!m_game_keys)
        m_game_keys_open = false;
}

void GameBase::set_game_keys(bool on)
{
    if (on == m_game_keys)
        return;
    m_game_keys = on;
    // m_game_keys is the wish and m_game_keys_open the recorded state; without a display only the
    // wish changes.
    if (m_display)
        m_game_keys_open = on;
}

void GameBase::set_input_element(Element* element)
{
    bool had = m_input_element != nullptr;
    bool has = element != nullptr;
    m_input_element = element;
    // Only the change between none and some matters: going from one element to another leaves the
    // display and the keyboard as they are.
    if (had == has)
        return;
    m_screens.set_redraw_requested();
    // An input element puts drawing on the frame timer even in direct mode; when it goes, the
    // display comes back only if m_windowed is off.
    if (has) {
        delete_display();
        start_frame_timer();
    } else if (!m_windowed) {
        create_display();
        stop_frame_timer();
        close_game_keys_unless_wanted();
    }
    position_window();

    host::SoftKeyboard& keyboard = host::SoftKeyboard::the();
    if (has) {
        if (m_sip_state != 0)
            keyboard.set_shown(true);
        return;
    }
    // Read before the keyboard is hidden, or the state would be stored as off each time. If info()
    // fails, the last known state is written again.
    host::SipInfo info;
    if (keyboard.info(info))
        m_sip_state = info.flags & host::SIPF_ON;
    reg_write_dword(s_sip_key, s_sip_value, m_sip_state);
    keyboard.set_shown(false);
}

void GameBase::set_direct_mode(int orientation)
{
    if (orientation == m_display_params.orientation && !m_windowed)
        return;
    m_display_params.orientation = orientation;
    m_windowed = false;
    // The display is built from the stored parameters, so the old one goes first. While there is
    // an input element the new one has to wait: set_input_element(nullptr) creates it later.
    delete_display();
    if (m_input_element)
        return;
    m_screens.set_redraw_requested();
    create_display();
    // The snapshot is what paint shows below an overlay. With two or more forms the earlier one
    // stays as it is.
    if (m_screens.form_count() < 2)
        capture_screen();
    stop_frame_timer();
    close_game_keys_unless_wanted();
    position_window();
}

void GameBase::set_windowed_mode(bool top_bar)
{
    if (m_windowed && m_top_bar == top_bar)
        return;
    m_windowed = true;
    m_top_bar = top_bar;
    if (m_input_element)
        return;
    m_screens.set_redraw_requested();
    delete_display();
    start_frame_timer();
    position_window();
}

void GameBase::set_message_hook(MessageHook* hook)
{
    m_message_hook = hook;
    if (hook)
        hook->attach(m_window);
}

void GameBase::capture_screen()
{
    int width = m_display_params.width;
    int height = m_display_params.height;
    std::unique_ptr<host::DcSurface> copy = host::create_dc_surface(width, height);
    if (!copy)
        return;
    host::copy_from_screen(*copy, 0, 0);
    RenderSurface& background = m_screens.background_surface();
    background.recreate(Point { width, height });
    host::PixelSurface* pixels = background.surface();
    // Without a surface of exactly this size the row copies below could run past its memory, so
    // the snapshot is given up.
    if (!pixels || pixels->width() != width || pixels->height() != height)
        return;
    // Copied row by row, as the two surfaces may space their rows differently; 240 pixels of 16
    // bits make 480 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels->row(y), copy->row(y), size_t(width) * sizeof(uint16_t));
}

void GameBase::resolution_changed()
{
    ScreenMetrics metrics = query_screen_metrics();
    const ScreenMetrics& kept = m_screen_metrics;
    bool changed = metrics.screen_width != kept.screen_width || metrics.screen_height != kept.screen_height
        || metrics.orientation != kept.orientation || metrics.dpi != kept.dpi;
    if (changed) {
        // kept refers to m_screen_metrics, so this comparison has to come before the assignment
        // below, after which both would be equal.
        if (metrics.orientation != kept.orientation)
            host::notify_orientation_changed();
        m_screen_metrics = metrics;
        log() << "Application::ResolutionChanged 2\n";
        if (ApplicationListener* listener = m_screens.application_listener())
            listener->on_resolution_changed();
    }
    // Done without a change of size too, because the work area or the on-screen keyboard may be
    // what changed.
    position_window();
}
