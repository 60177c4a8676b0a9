/*
 * Checks the SDL kit in two ways: the table that turns SDL keys into virtual keys, and a full run
 * against a private Xvfb server. In the full run a frame is drawn on the back buffer, swapped and
 * read back from the window at twice the size. Then FakeInput makes the server produce a click and
 * a key press, which come back as host messages; pump_until dispatches them to
 * recording_procedure, and the test reads them from s_received. The server must start before the
 * kit is created and outlive it, and the full run is skipped where Xvfb or the X test library is
 * absent.
 */
#include "host/clock.h"
#include "host/message_queue.h"
#include "host/sdl_kit.h"
#include "host/window.h"
#include "support/temp_device.h"
#include "support/x_server.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The X test extension, loaded at run time: it makes the server itself
// produce pointer and key events, as a real mouse and keyboard would.
class FakeInput {
public:
    // Returns false if a library, a function or the display cannot be had. Whatever was opened by
    // then stays in the members and is released by the destructor.
    bool open(const std::string& display)
    {
        m_x11 = dlopen("libX11.so.6", RTLD_NOW);
        m_xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!m_x11 || !m_xtst)
            return false;
        // The signatures are written by hand, with void* for the display, and must match Xlib's
        // own: the casts keep the compiler from checking them.
        open_display = reinterpret_cast<void* (*)(const char*)>(dlsym(m_x11, "XOpenDisplay"));
        close_display = reinterpret_cast<int (*)(void*)>(dlsym(m_x11, "XCloseDisplay"));
        flush = reinterpret_cast<int (*)(void*)>(dlsym(m_x11, "XFlush"));
        keycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(m_x11, "XKeysymToKeycode"));
        motion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(m_xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(m_xtst, "XTestFakeButtonEvent"));
        key = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(m_xtst, "XTestFakeKeyEvent"));
        if (!open_display || !close_display || !flush || !keycode || !motion || !button || !key)
            return false;
        m_display = open_display(display.c_str());
        return m_display != nullptr;
    }
    // The display is closed first because close_display points into libX11, which must still be
    // loaded. libXtst goes before libX11, on which it depends.
    ~FakeInput()
    {
        if (m_display)
            close_display(m_display);
        if (m_xtst)
            dlclose(m_xtst);
        if (m_x11)
            dlclose(m_x11);
    }
    void click(int x, int y)
    {
        // The -1 means the screen the pointer is already on, and x and y count from that screen's
        // corner, not the window's. The last argument of each call is a delay, zero here.
        motion(m_display, -1, x, y, 0);
        button(m_display, 1, 1, 0);
        button(m_display, 1, 0, 0);
        // Xlib buffers requests, so without the flush the events could stay in this process while
        // the test waits for them.
        flush(m_display);
    }
    void press(unsigned long keysym)
    {
        // The test extension takes key codes, which depend on the server's keyboard map, so the
        // symbol is looked up on the same display first.
        unsigned code = keycode(m_display, keysym);
        key(m_display, code, 1, 0);
        key(m_display, code, 0, 0);
        flush(m_display);
    }

private:
    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    void* (*open_display)(const char*) = nullptr;
    int (*close_display)(void*) = nullptr;
    int (*flush)(void*) = nullptr;
    unsigned char (*keycode)(void*, unsigned long) = nullptr;
    int (*motion)(void*, int, int, int, unsigned long) = nullptr;
    int (*button)(void*, unsigned, int, unsigned long) = nullptr;
    int (*key)(void*, unsigned, int, unsigned long) = nullptr;
};

// Filled by recording_procedure and cleared by the test before each input, so index 0 is the first
// message of that input.
std::vector<host::Message> s_received;

// Takes the kit and the test window away before the X server goes.
struct KitGuard {
    // The window goes before its class, and the kit last. The guard must be declared after the
    // server, since locals are destroyed in reverse order.
    ~KitGuard()
    {
        if (window)
            host::destroy_window(window);
        host::unregister_class(u"SdlTest");
        host::install_kit(nullptr);
    }
    // Zero means no window was made, as when an assertion ends the test early.
    host::WindowHandle window = 0;
};

intptr_t recording_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Mouse moves are left out on purpose of the checks: a click also moves the pointer, yet the
    // button press must be the first message recorded.
    if (message == host::WM_LBUTTONDOWN || message == host::WM_LBUTTONUP || message == host::WM_KEYDOWN
        || message == host::WM_KEYUP || message == host::WM_CHAR)
        s_received.push_back(host::Message { window, message, wparam, lparam, 0 });
    return host::default_window_procedure(window, message, wparam, lparam);
}

// Handles messages until `done` says so, for 20 s at most (a loaded machine
// with a slow X server meets it with room to spare).
bool pump_until(const std::function<bool()>& done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        host::Message message;
        while (host::peek_message(message, 0, 0, 0, host::PM_REMOVE) && message.message != host::WM_QUIT)
            host::dispatch_message(message);
        // Asked once the queue is drained, so the condition sees all that was just dispatched.
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

bool has(uint32_t message)
{
    for (const host::Message& received : s_received) {
        if (received.message == message)
            return true;
    }
    return false;
}

TEST(SdlKit, TheKeysOfTheKeyboardAreThePhonesVirtualKeys)
{
    struct Case {
        int sdl_key;
        uint32_t virtual_key;
    };
    // Letters give the code of the capital, so 'a' (0x61) becomes 0x41. A key without a
    // counterpart, such as '/', gives 0.
    const Case cases[] = {
        { 'a', 0x41 },
        { 'z', 0x5A },
        { '0', 0x30 },
        { '9', 0x39 },
        { '\r', 0x0D },
        { '\b', 0x08 },
        { 27, 0x1B },
        { ' ', 0x20 },
        { '\t', 0x09 },
        { 127, 0x2E },
        { '/', 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdl_key);
        EXPECT_EQ(host::SdlKit::virtual_key_of(c.sdl_key), c.virtual_key);
    }
}

TEST(SdlKit, UnderARealXServerTheWindowShowsFramesAndDeliversInput)
{
    if (!XServer::installed("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    XServer server;
    ASSERT_TRUE(server.start("800x800x24")) << "Xvfb did not start";
    // Both variables must be set before the kit is created, because SDL reads them when it starts
    // its video part.
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    TempDevice device([](host::DeviceConfig& config) {
        config.screen_width = 240;
        config.screen_height = 320;
    });
    host::MessageQueue::the().reset();
    KitGuard guard;
    std::string error;
    std::unique_ptr<host::SdlKit> made = host::SdlKit::create(2, error);
    ASSERT_NE(made, nullptr) << error;
    // Ownership moves to install_kit on the next line and leaves made empty, so a plain pointer is
    // kept for the later calls.
    host::SdlKit* kit = made.get();
    host::install_kit(std::move(made));

    host::register_class(host::WindowClass { u"SdlTest", recording_procedure, 0, 0 });
    host::WindowHandle window = host::create_window(u"SdlTest", u"Pellora", host::WS_VISIBLE, 0, 0, 240, 320);
    guard.window = window;
    host::DisplayParams params;
    std::unique_ptr<host::Display> display = host::create_display(window, params);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(kit->window(), window);

    // A frame goes through the texture into the window, enlarged twice.
    ASSERT_TRUE(display->begin_scene());
    host::PixelSurface* buffer = display->back_buffer();
    buffer->fill(0x001F);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 120; ++x)
            buffer->set_pixel(x, y, 0xF800);
    }
    display->swap(0);
    auto window_pixels = host::PixelSurface::create(480, 640);
    ASSERT_TRUE(kit->read_window(*window_pixels));
    // The points straddle the edge of the filled quarter: window pixel (239, 319) halves to (119,
    // 159), the last one inside, and (241, 321) to (120, 160), the first outside. (479, 639) is
    // the far corner, so the frame fills the whole window.
    EXPECT_EQ(window_pixels->pixel(10, 10), 0xF800);
    EXPECT_EQ(window_pixels->pixel(239, 319), 0xF800);
    EXPECT_EQ(window_pixels->pixel(241, 321), 0x001F);
    EXPECT_EQ(window_pixels->pixel(479, 639), 0x001F);

    FakeInput input;
    if (!input.open(server.display()))
        GTEST_SKIP() << "the X test extension's library is not installed";
    // The condition is never true, so this handles messages for the full 20 seconds.
    pump_until([] { return false; }); // let the window map
    s_received.clear();
    host::Rect placed = kit->window_position();
    EXPECT_EQ(placed.width(), 480);
    // With a zoom of 2, the offset (100, 60) inside the window is the screen point (50, 30).
    input.click(placed.left + 100, placed.top + 60);
    EXPECT_TRUE(pump_until([] { return has(host::WM_LBUTTONUP); }));
    ASSERT_GE(s_received.size(), 2u);
    EXPECT_EQ(s_received[0].message, host::WM_LBUTTONDOWN);
    EXPECT_EQ(host::point_x(s_received[0].lparam), 50) << "window pixels are screen pixels times the zoom";
    EXPECT_EQ(host::point_y(s_received[0].lparam), 30);
    EXPECT_EQ(s_received[1].message, host::WM_LBUTTONUP);

    s_received.clear();
    constexpr unsigned long s_keysym_left = 0xFF51;
    input.press(s_keysym_left);
    // The release is the last event sent, so once it is in, the key down before it has been
    // recorded too.
    EXPECT_TRUE(pump_until([] { return has(host::WM_KEYUP); }));
    ASSERT_GE(s_received.size(), 2u);
    EXPECT_EQ(s_received[0].message, host::WM_KEYDOWN);
    EXPECT_EQ(s_received[0].wparam, 0x25u);
}

}
