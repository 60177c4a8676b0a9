/*
 * Connects the window layer to the forms stack: input and elapsed time go to the top form, and
 * paint composes a frame from background, dimming and top form. Redraw requests are kept in a flag
 * that paint clears and may set again, which is how a fade runs over several frames. The dim level
 * carries over from one frame to the next.
 */
#include "shell/application.h"

#include "core/log.h"
#include "widgets/blit.h"
#include "widgets/rect_ops.h"

#include <algorithm>

namespace {

constexpr int s_dim_step = 16;
constexpr int s_half_brightness = 128;

}

Application::Application(std::u16string_view name)
    : m_name(name)
    , m_forms(std::make_unique<NoForms>())
{
    m_game_base = std::make_unique<GameBase>(name, *this);
    log() << "Application::Application() this=" << static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this))
          << "\n";
}

Application::~Application()
{
    log() << "Application::~Application()\n";
    // The window layer refers to this object, so it goes first, while the surface and the forms
    // still exist.
    m_game_base.reset();
    m_background_surface.recreate(Point { 0, 0 });
    m_forms.reset();
}

void Application::set_background_colour(Colour colour)
{
    m_background_colour = colour;
    m_redraw_requested = true;
}

void Application::set_forms_stack(std::unique_ptr<FormsStack> forms)
{
    m_forms = forms ? std::move(forms) : std::make_unique<NoForms>();
    m_redraw_requested = true;
}

void Application::on_pointer_move(const PointerMove& move)
{
    m_forms->pointer_move(move);
}

void Application::on_pointer_button(const PointerEvent& event)
{
    m_forms->pointer_button(event);
}

void Application::on_key(const KeyEvent& event)
{
    m_forms->key(event);
}

void Application::on_char(std::u16string_view text)
{
    m_forms->character(text);
}

void Application::advance(double seconds)
{
    if (m_forms->count() == 0)
        return;
    m_forms->tick_top(seconds, screen_metrics());
}

bool Application::needs_redraw(bool count_previous) const
{
    if (m_forms->count() > 0 && m_forms->top_wants_redraw())
        return true;
    if (m_redraw_requested)
        return true;
    // Asked with true, this allows one more frame after the last change; paint asks with false, so
    // that extra frame does not prolong itself.
    return count_previous && m_changed_last_frame;
}

void Application::fill_background(DrawTarget& target, const ScreenMetrics& client)
{
    apply_rect(target, Point { 0, 0 }, Point { client.client_width, client.client_height },
        FillOp(to_565(m_background_colour)));
}

void Application::fade(DrawTarget& target, const ScreenMetrics& client)
{
    apply_rect(target, Point { 0, 0 }, Point { client.client_width, client.client_height }, FadeOp(m_dim_level));
}

void Application::paint(DrawTarget& target)
{
    m_changed_last_frame = needs_redraw(false);
    // Cleared before drawing, so a request made during this frame holds for the next.
    m_redraw_requested = false;
    ScreenMetrics client = screen_metrics();
    const FormEntry* top = m_forms->top();
    if (!top) {
        fill_background(target, client);
    } else {
        if (top->overlay) {
            if (m_background_surface.is_empty())
                fill_background(target, client);
            else
                draw_surface(m_background_surface, target, Point { 0, 0 }, CopyOp());
            // Faded before the form is drawn, so the overlay itself is not dimmed. From 256 the
            // level falls by 16 a frame; the ninth overlay frame is the first at 128 and asks for
            // no more.
            fade(target, client);
            if (m_dim_level != s_half_brightness)
                m_redraw_requested = true;
            m_dim_level = std::max(m_dim_level - s_dim_step, s_half_brightness);
        }
        m_forms->draw_top(target, client);
    }
    // A dimmed screen brightens back step by step once the overlay is gone.
    if (!top || !top->overlay) {
        if (m_dim_level != s_full_brightness) {
            // Here the fade covers the form as well. From 128 eight frames are faded, the last at
            // 240, and the ninth is drawn plain.
            fade(target, client);
            m_redraw_requested = true;
        }
        m_dim_level = std::min(m_dim_level + s_dim_step, s_full_brightness);
    }
}
