/*
 * Keeps the phone's screen as a surface in memory and turns stylus and key calls into queued
 * messages. Pictures arrive in two ways: a KitDisplay presents its back buffer on swap, and
 * copy_to_window paints a window's part with bars around it; both end in HeadlessKit::show, which
 * clips, counts the frame and tells the derived kit. Both ways also set m_window, which then
 * decides where the stylus goes when no window has the capture. install_kit makes a kit current,
 * and the free functions reach it through screen_kit.
 */
#include "host/headless_kit.h"

#include "host/device.h"
#include "host/png_file.h"
#include "host/screen_caps.h"
#include "host/window.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Not an owner: the display kit slot holds the kit, and the destructor clears this pointer.
HeadlessKit* s_installed = nullptr;

// Copies what overlaps of the w x h block of `source` that starts at
// source_x, source_y, placed at x, y of `target`.
void copy_block(
    PixelSurface& target, int x, int y, const PixelSurface& source, int source_x, int source_y, int width, int height)
{
    int left = std::max(0, x);
    int top = std::max(0, y);
    int right = std::min({ target.width(), x + width, x + source.width() - source_x });
    int bottom = std::min({ target.height(), y + height, y + source.height() - source_y });
    if (right <= left || bottom <= top)
        return;
    for (int row = top; row < bottom; ++row) {
        const uint16_t* from = source.row(row - y + source_y) + (left - x + source_x);
        std::memcpy(target.row(row) + left, from, size_t(right - left) * sizeof(uint16_t));
    }
}

void fill_block(PixelSurface& target, const Rect& area, uint16_t colour)
{
    int left = std::max(0, area.left);
    int top = std::max(0, area.top);
    int right = std::min(target.width(), area.right);
    int bottom = std::min(target.height(), area.bottom);
    // std::fill needs an ordered range, so an area with nothing left after clipping becomes an
    // empty one.
    for (int row = top; row < bottom; ++row)
        std::fill(target.row(row) + left, target.row(row) + std::max(left, right), colour);
}

// A display of the kit: the back buffer is the kit's own surface, and a swap
// puts it on the screen.
class KitDisplay final : public Display {
public:
    KitDisplay(HeadlessKit& kit, std::unique_ptr<PixelSurface> back_buffer)
        : m_kit(kit)
        , m_back_buffer(std::move(back_buffer))
    {
    }

    bool begin_scene() override
    {
        m_in_scene = true;
        return true;
    }
    PixelSurface* back_buffer() override { return m_in_scene ? m_back_buffer.get() : nullptr; }
    bool swap(uint32_t) override
    {
        if (!m_in_scene)
            return false;
        m_in_scene = false;
        m_kit.show(*m_back_buffer, 0, 0, m_back_buffer->width(), m_back_buffer->height());
        return true;
    }

private:
    HeadlessKit& m_kit;
    std::unique_ptr<PixelSurface> m_back_buffer;
    bool m_in_scene = false;
};

}

HeadlessKit::HeadlessKit()
{
    ScreenCaps caps = screen_caps();
    m_screen = PixelSurface::create(std::max(caps.width, 1), std::max(caps.height, 1));
    // An empty surface stands in when none can be made, so m_screen is never null and the clipping
    // turns each copy into nothing.
    if (!m_screen)
        m_screen = std::make_unique<PixelSurface>(0, 0, 0, nullptr);
}

HeadlessKit::~HeadlessKit()
{
    if (s_installed == this)
        s_installed = nullptr;
}

std::unique_ptr<Display> HeadlessKit::create_display(WindowHandle window, DisplayParams& params)
{
    // The kit owns the whole screen; a smaller size asked for is honoured.
    int width = params.width > 0 ? std::min(params.width, screen_width()) : screen_width();
    int height = params.height > 0 ? std::min(params.height, screen_height()) : screen_height();
    std::unique_ptr<PixelSurface> back_buffer = PixelSurface::create(width, height);
    if (!back_buffer)
        return nullptr;
    // The size really used goes back to the caller through `params`, which is left unchanged when
    // the surface cannot be made.
    params.width = width;
    params.height = height;
    if (params.swap_effect == 0)
        params.swap_effect = 1;
    m_window = window;
    return std::make_unique<KitDisplay>(*this, std::move(back_buffer));
}

bool HeadlessKit::idle_on_virtual_clock(int timeout_ms)
{
    // Without a driver the answer is false: nobody moved the clock.
    return m_driver && m_driver->on_idle(timeout_ms);
}

void HeadlessKit::show(const PixelSurface& source, int x, int y, int width, int height)
{
    copy_block(*m_screen, x, y, source, 0, 0, width, height);
    ++m_frames_shown;
    on_screen_changed();
}

void HeadlessKit::show_home_while_minimised()
{
    // The handle may outlive its window, so it is checked before its state is read.
    bool minimised = m_window && is_window(m_window) && is_iconic(m_window);
    // Filled only on the step into the minimised state. Later calls leave the screen alone, so
    // what is drawn on it meanwhile is not wiped.
    if (minimised && !m_home_shown)
        m_screen->fill(system_bars_colour);
    m_home_shown = minimised;
}

void HeadlessKit::show_painted_window(const PixelSurface& source, const Rect& window, int width, int height)
{
    // The bands above, below and beside the window.
    const Rect bands[] = {
        { 0, 0, screen_width(), window.top },
        { 0, window.bottom, screen_width(), screen_height() },
        { 0, window.top, window.left, window.bottom },
        { window.right, window.top, screen_width(), window.bottom },
    };
    // On a 240 x 320 screen, a window from row 26 to row 294 gets bars on rows 0 to 25 and 294 to
    // 319, and the side bands are empty. fill_block clips bands of a window that reaches past the
    // screen.
    for (const Rect& band : bands)
        fill_block(*m_screen, band, system_bars_colour);
    show(source, window.left, window.top, width, height);
}

bool HeadlessKit::save_screenshot(const std::filesystem::path& file, std::string& error) const
{
    return write_png(*m_screen, file, error);
}

// A captured window comes first, so a drag keeps reaching the window it belongs to; then the
// window last shown, if it still exists, then the foreground one.
WindowHandle HeadlessKit::stylus_window() const
{
    if (WindowHandle captured = capture_window())
        return captured;
    if (m_window && is_window(m_window))
        return m_window;
    return foreground_window();
}

void HeadlessKit::post_stylus(uint32_t message, uintptr_t buttons, int x, int y)
{
    // Recorded even when no window can take the message.
    m_stylus_x = x;
    m_stylus_y = y;
    WindowHandle window = stylus_window();
    if (!window)
        return;
    Rect rect = window_rect(window);
    // The window's corner is subtracted: a touch at 100, 60 on a window at 0, 26 is sent as 100,
    // 34.
    Message input { window, message, buttons, point_lparam(x - rect.left, y - rect.top), 0 };
    MessageQueue::the().post_input(input);
}

void HeadlessKit::stylus_down(int x, int y)
{
    m_stylus_down = true;
    post_stylus(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
}

void HeadlessKit::stylus_move(int x, int y)
{
    // A touch screen knows no hovering: moves exist only while it is touched.
    if (!m_stylus_down)
        return;
    post_stylus(WM_MOUSEMOVE, MK_LBUTTON, x, y);
}

void HeadlessKit::stylus_up(int x, int y)
{
    // An up without a down is dropped, which also covers the lift that follows stylus_lost.
    if (!m_stylus_down)
        return;
    m_stylus_down = false;
    post_stylus(WM_LBUTTONUP, 0, x, y);
}

void HeadlessKit::stylus_lost()
{
    if (!m_stylus_down)
        return;
    // Cleared first, so the moves and the lift that may still come send nothing. The window gets a
    // capture change instead of a button up and does not take it for a tap.
    m_stylus_down = false;
    WindowHandle window = stylus_window();
    if (window)
        MessageQueue::the().post_input(Message { window, WM_CAPTURECHANGED, 0, 0, 0 });
}

void HeadlessKit::key(uint32_t virtual_key, bool down, bool repeat)
{
    uint32_t message = down ? WM_KEYDOWN : WM_KEYUP;
    // A release always reports the key as held before; a press does so only when it repeats.
    MessageQueue::the().post_input(Message { 0, message, virtual_key, key_lparam(down ? repeat : true, !down), 0 });
}

void HeadlessKit::type(std::u16string_view text)
{
    for (char16_t unit : text)
        MessageQueue::the().post_input(Message { 0, WM_CHAR, uintptr_t(unit), key_lparam(false, false), 0 });
}

void install_kit(std::unique_ptr<HeadlessKit> kit)
{
    HeadlessKit* raw = kit.get();
    // The queue and s_installed move to the new kit before the display kit is replaced. If the old
    // kit is destroyed by that, its destructor finds another kit in s_installed and leaves it
    // alone.
    MessageQueue::the().set_input_source(raw);
    s_installed = raw;
    set_display_kit(std::move(kit));
}

HeadlessKit* screen_kit()
{
    // Another display kit may have been set without install_kit; then the one remembered here is
    // not the screen.
    return s_installed && display_kit() == s_installed ? s_installed : nullptr;
}

bool copy_to_window(WindowHandle window, const PixelSurface& source, int width, int height)
{
    HeadlessKit* kit = screen_kit();
    if (!kit || !is_window(window))
        return false;
    Rect rect = window_rect(window);
    kit->set_window(window);
    // Limited to the window's own size, so a larger source does not paint over the bars.
    kit->show_painted_window(source, rect, std::min(width, rect.width()), std::min(height, rect.height()));
    return true;
}

bool copy_from_screen(PixelSurface& into, int x, int y)
{
    HeadlessKit* kit = screen_kit();
    if (!kit)
        return false;
    // Cleared first, so parts of `into` beyond the screen's edge read as black.
    into.fill(0);
    // The negative position shifts the screen: with x = 10, screen column 10 lands in column 0 of
    // `into`.
    copy_block(into, -x, -y, kit->screen(), 0, 0, kit->screen_width(), kit->screen_height());
    return true;
}

}
