#pragma once
#include "host/headless_kit.h"

#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

// The phone's screen in a desktop window (SDL): the screen of the headless
// kit, shown `zoom` times enlarged as a streaming RGB565 texture. The mouse
// is the stylus (press, move, release; losing the focus while pressed loses
// the capture), the keyboard gives the phone's virtual keys of the same
// meaning (F1 to F9 are 0x70 to 0x78, so F1 and F2 are the soft keys), typed
// text arrives as characters, the window's focus is the program's
// activation and its close button closes the program's window.
namespace host {

class SdlKit final : public HeadlessKit {
public:
    // None with a reason in `error` when SDL cannot open a window (no
    // display).
    static std::unique_ptr<SdlKit> create(int zoom, std::string& error);
    ~SdlKit() override;

    int wait_descriptor() const override { return m_poll_timer; }
    void deliver_input() override;

    int zoom() const { return m_zoom; }
    SDL_Window* sdl_window() const { return m_sdl_window; }
    // Draws the screen into the window again and reads the window's pixels
    // back (the screen enlarged by the zoom), for tests of the whole path.
    bool read_window(PixelSurface& into);
    // Where the desktop placed the window.
    Rect window_position() const;

    // The phone's virtual key of an SDL key code; 0 for a key the phone has
    // not.
    static uint32_t virtual_key_of(int sdl_key);

    // Whether SDL can open windows here: the video driver it found (x11,
    // wayland, ...) and the usable size of the first desktop screen; false
    // with SDL's reason.
    struct Desktop {
        std::string driver;
        int width = 0;
        int height = 0;
    };
    static bool probe_desktop(Desktop& desktop, std::string& error);

private:
    SdlKit(int zoom);
    bool open(std::string& error);
    void on_screen_changed() override;
    void present();
    void handle(const SDL_Event& event);
    void follow_window_state();

    int m_zoom = 1;
    SDL_Window* m_sdl_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_poll_timer = -1;
    bool m_shown = false;
    bool m_minimised = false;
    bool m_titled = false;
    bool m_sdl_started = false;
};

}
