/*
 * Puts the headless kit's screen into an enlarged SDL window and turns SDL events back into
 * stylus, key, text and window messages. create runs open, which builds window, renderer and
 * texture in that order, and the destructor takes them down in reverse. Frames go out through
 * present; input comes in through deliver_input, which empties SDL's queue into handle when the
 * periodic timer wakes the waiting side. m_minimised holds the state last agreed between the
 * desktop window and the program's window, so a change on either side is passed on once.
 */
#include "host/sdl_kit.h"

#include "host/text.h"
#include "host/window.h"

#include <SDL.h>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <sys/timerfd.h>
#include <unistd.h>

namespace host {

namespace {

// SDL gives no descriptor to wait on, so the queue's wait wakes this often
// to look at the window's events.
constexpr long s_poll_interval_ns = 20 * 1000 * 1000;

int make_poll_timer()
{
    int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return -1;
    itimerspec period {};
    period.it_interval.tv_nsec = s_poll_interval_ns;
    // A zero it_value would leave the timer disarmed whatever the interval says, so the first
    // expiry is set as well: the first after 20 ms, then one every 20 ms.
    period.it_value.tv_nsec = s_poll_interval_ns;
    ::timerfd_settime(fd, 0, &period, nullptr);
    return fd;
}

void drain(int fd)
{
    // The descriptor stays readable until its count is read. One read clears all expirations so
    // far, so a wake 60 ms late still costs one pass; with none pending the non-blocking read just
    // fails.
    uint64_t expirations = 0;
    [[maybe_unused]] ssize_t got = ::read(fd, &expirations, sizeof(expirations));
}

// SDL falls back to drivers that draw into memory when it finds no desktop;
// a window there is seen by nobody, unless someone asked for it by name.
bool shows_nothing(const char* driver)
{
    if (!driver)
        return true;
    std::string_view name = driver;
    if (name != "offscreen" && name != "dummy")
        return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // With "dummy" found and SDL_VIDEODRIVER unset this is true; with SDL_VIDEODRIVER=dummy it is
    // false and the window is accepted.
    return !asked || name != asked;
}

}

// Letters, digits and F1 to F9 are runs of consecutive codes in both sets, so an offset maps them:
// SDLK_c is 2 past SDLK_a and gives 0x43. Left and right modifiers share one code. F10 and above
// reach the default, and handle drops the resulting 0.
uint32_t SdlKit::virtual_key_of(int sdl_key)
{
    if (sdl_key >= SDLK_a && sdl_key <= SDLK_z)
        return uint32_t(0x41 + (sdl_key - SDLK_a));
    if (sdl_key >= SDLK_0 && sdl_key <= SDLK_9)
        return uint32_t(0x30 + (sdl_key - SDLK_0));
    if (sdl_key >= SDLK_F1 && sdl_key <= SDLK_F9)
        return uint32_t(0x70 + (sdl_key - SDLK_F1));
    switch (sdl_key) {
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_HOME:
        return 0x24;
    case SDLK_END:
        return 0x23;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    case SDLK_APPLICATION:
    case SDLK_MENU:
        return 0x5D;
    default:
        return 0;
    }
}

// Starts SDL only for the question and shuts it down on each path after a successful start.
// SDL_Quit ends all subsystems however often they were started, so this must not run while a kit
// is open.
bool SdlKit::probe_desktop(Desktop& desktop, std::string& error)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    desktop.driver = driver ? driver : "";
    if (shows_nothing(driver)) {
        error = "no desktop (SDL found only its " + desktop.driver
            + " driver: DISPLAY and WAYLAND_DISPLAY name no display)";
        SDL_Quit();
        return false;
    }
    SDL_Rect bounds {};
    bool found = SDL_GetNumVideoDisplays() > 0 && SDL_GetDisplayUsableBounds(0, &bounds) == 0;
    if (!found)
        error = SDL_GetError();
    // bounds starts zeroed, and the error text is copied before SDL_Quit.
    desktop.width = bounds.w;
    desktop.height = bounds.h;
    SDL_Quit();
    return found;
}

std::unique_ptr<SdlKit> SdlKit::create(int zoom, std::string& error)
{
    // handle divides mouse positions by the zoom, so it must be at least 1. If open fails, the
    // kit's destructor releases whatever had been made by then.
    std::unique_ptr<SdlKit> kit(new SdlKit(zoom < 1 ? 1 : zoom));
    if (!kit->open(error))
        return nullptr;
    return kit;
}

SdlKit::SdlKit(int zoom)
    : m_zoom(zoom)
{
}

bool SdlKit::open(std::string& error)
{
    // The program ends on SIGINT and SIGTERM itself, in order.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Lets the click that gives the window the focus also arrive as a stylus press, instead of
    // being used up by the focus change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Set before the later checks, so that a failure in them still ends SDL through the
    // destructor.
    m_sdl_started = true;
    if (const char* driver = SDL_GetCurrentVideoDriver(); shows_nothing(driver)) {
        error = std::string("no desktop to show it on (SDL found only its ") + (driver ? driver : "no") + " driver)";
        return false;
    }
    m_sdl_window = SDL_CreateWindow("Pellora", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        screen_width() * m_zoom, screen_height() * m_zoom, SDL_WINDOW_HIDDEN);
    if (m_sdl_window)
        m_renderer = SDL_CreateRenderer(m_sdl_window, -1, 0);
    if (m_renderer)
        m_texture = SDL_CreateTexture(
            m_renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, screen_width(), screen_height());
    // Each object is made only if the one before it exists, so a missing texture stands for a
    // failure at any of the three steps.
    if (!m_texture) {
        error = SDL_GetError();
        return false;
    }
    m_poll_timer = make_poll_timer();
    if (m_poll_timer < 0) {
        error = "cannot make the event poll timer";
        return false;
    }
    // SDL_TEXTINPUT events arrive only while text input is on.
    SDL_StartTextInput();
    return true;
}

SdlKit::~SdlKit()
{
    // The texture belongs to the renderer and the renderer to the window, so they go in that
    // order, with SDL itself last. The guards let this run on a kit that open left half built.
    if (m_poll_timer >= 0)
        ::close(m_poll_timer);
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_sdl_window)
        SDL_DestroyWindow(m_sdl_window);
    if (m_sdl_started)
        SDL_Quit();
}

// The desktop window shows with the program's first frame: a start that
// only hands its command line to the running instance never flashes one.
void SdlKit::on_screen_changed()
{
    if (!m_shown) {
        SDL_ShowWindow(m_sdl_window);
        m_shown = true;
    }
    present();
}

void SdlKit::present()
{
    // The null rectangles stretch the whole texture over the whole window, which is what applies
    // the zoom.
    const PixelSurface& pixels = screen();
    SDL_UpdateTexture(m_texture, nullptr, pixels.pixels(), pixels.pitch());
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
}

bool SdlKit::read_window(PixelSurface& into)
{
    const PixelSurface& pixels = screen();
    SDL_UpdateTexture(m_texture, nullptr, pixels.pixels(), pixels.pitch());
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    // The caller's surface decides how much is read, from the top left corner: a 240 by 320 screen
    // at zoom 2 needs one of 480 by 640. The read comes before SDL_RenderPresent because the back
    // buffer's content is not dependable after it.
    SDL_Rect area { 0, 0, into.width(), into.height() };
    bool read = SDL_RenderReadPixels(m_renderer, &area, SDL_PIXELFORMAT_RGB565, into.pixels(), into.pitch()) == 0;
    SDL_RenderPresent(m_renderer);
    return read;
}

Rect SdlKit::window_position() const
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(m_sdl_window, &x, &y);
    SDL_GetWindowSize(m_sdl_window, &width, &height);
    // The right and bottom edges are position plus size: a 480 by 640 window at 100, 50 gives 100,
    // 50, 580, 690.
    return Rect { x, y, x + width, y + height };
}

// The program minimises and restores its window itself (a background start,
// an alert); the desktop window follows.
void SdlKit::follow_window_state()
{
    WindowHandle main = window();
    if (!main || !is_window(main))
        return;
    if (!m_titled) {
        SDL_SetWindowTitle(m_sdl_window, to_utf8(window_text(main)).c_str());
        m_titled = true;
    }
    bool minimised = is_iconic(main);
    if (minimised == m_minimised)
        return;
    // Recorded before SDL is asked, so the next pass does not ask again.
    m_minimised = minimised;
    if (minimised) {
        SDL_MinimizeWindow(m_sdl_window);
        return;
    }
    SDL_RestoreWindow(m_sdl_window);
    SDL_RaiseWindow(m_sdl_window);
    present();
}

void SdlKit::deliver_input()
{
    // Reading the timer first makes the descriptor wait for its next expiry. The program's own
    // window state is mirrored before the queued desktop events are handled.
    drain(m_poll_timer);
    show_home_while_minimised();
    follow_window_state();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
}

void SdlKit::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        // Window pixels become screen pixels by integer division: at zoom 3, columns 30 to 32 are
        // all column 10.
        if (event.button.button == SDL_BUTTON_LEFT)
            stylus_down(event.button.x / m_zoom, event.button.y / m_zoom);
        return;
    case SDL_MOUSEMOTION:
        stylus_move(event.motion.x / m_zoom, event.motion.y / m_zoom);
        return;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            stylus_up(event.button.x / m_zoom, event.button.y / m_zoom);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A key down and its text are separate events, so typing a letter yields both a virtual
        // key here and a character through SDL_TEXTINPUT.
        if (uint32_t virtual_key = virtual_key_of(event.key.keysym.sym))
            key(virtual_key, event.type == SDL_KEYDOWN, event.key.repeat != 0);
        return;
    case SDL_TEXTINPUT:
        type(to_utf16(event.text.text));
        return;
    case SDL_QUIT:
        // Closing is only a posted request; the program's window handles WM_CLOSE in its own turn.
        if (window())
            post_message(window(), WM_CLOSE, 0, 0);
        return;
    case SDL_WINDOWEVENT:
        break;
    default:
        return;
    }
    switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        set_window_active(window(), true);
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        stylus_lost();
        set_window_active(window(), false);
        return;
    case SDL_WINDOWEVENT_MINIMIZED:
        m_minimised = true;
        // When follow_window_state caused this event, the program's window is already iconic and
        // is not minimised a second time. The restore case below guards itself the same way.
        if (window() && !is_iconic(window()))
            show_window(window(), SW_MINIMIZE);
        return;
    case SDL_WINDOWEVENT_RESTORED:
        m_minimised = false;
        if (window() && is_iconic(window()))
            show_window(window(), SW_RESTORE);
        present();
        return;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        present();
        return;
    case SDL_WINDOWEVENT_CLOSE:
        if (window())
            post_message(window(), WM_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

}
