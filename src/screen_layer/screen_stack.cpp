/*
 * Composes each frame from the form on top of the stack, set over a plain background or a dimmed
 * snapshot, or from a running transition. push_form and remove_form prepare m_background_surface
 * and m_transition, advance moves the transition or ticks the top form, and paint draws the state
 * they left. One surface serves both as the picture under an overlay and as one of a transition's
 * two pictures, so the order in which it is drawn, faded and emptied matters. m_dim_level moves
 * one step per painted frame, and paint requests further frames until the level settles.
 */
#include "screen_layer/screen_stack.h"

#include "core/log.h"
#include "draw/blit.h"
#include "draw/rect_ops.h"
#include "host/clock.h"
#include "skin/form.h"

#include <algorithm>
#include <string>

namespace {

constexpr size_t s_frame_time_count = 20;
constexpr Point s_frame_time_shade { 150, 20 };
constexpr Point s_frame_time_box { 160, 20 };

std::u16string decimal(uint64_t number)
{
    std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// Green up to 20 ms a frame, through yellow at 40 ms to red above 60 ms.
Colour frame_time_colour(uint32_t milliseconds)
{
    if (milliseconds > 60)
        return { 255, 64, 64, 255 };
    // Green falls from 245 at 41 ms to 64 at 60 ms; at 50 ms it is 64 + int(191 * 0.5) = 159. The
    // test above 40 also keeps the unsigned subtraction from wrapping.
    if (milliseconds > 40)
        return { 255, uint8_t(64 + int(191 * (1 - (milliseconds - 40) * 0.05))), 64, 255 };
    if (milliseconds > 20)
        return { uint8_t(64 + int(191 * (milliseconds - 20) * 0.05)), 255, 64, 255 };
    return { 64, 255, 64, 255 };
}

}

ScreenStack::ScreenStack(std::function<ScreenMetrics()> client)
    : m_client(std::move(client))
{
    FontDesc desc;
    desc.face = u"Tahoma";
    desc.size = 10;
    desc.scale = 1;
    m_default_font = create_font(desc);
}

ScreenStack::~ScreenStack() = default;

Point ScreenStack::client_size() const
{
    ScreenMetrics metrics = m_client();
    return { metrics.client_width, metrics.client_height };
}

void ScreenStack::place(Form& form) const
{
    Point size = client_size();
    form.place_x(0, size.x);
    form.place_y(0, size.y);
}

void ScreenStack::render_into_background(Form& form)
{
    Point size = client_size();
    m_background_surface.recreate(size);
    // A screen below an overlay is hidden while the overlay stands over it,
    // and a hidden screen draws nothing: the overlay would stand over black.
    // It is shown for the picture and hidden again, so the picture is the
    // screen as it looks when it is on top.
    bool hidden = !form.visible();
    if (hidden)
        form.set_visible(true);
    place(form);
    form.draw(m_background_surface, { 0, 0 });
    if (hidden)
        form.set_visible(false);
}

const FormEntry* ScreenStack::form_at(int index) const
{
    if (index < 0 || index >= form_count())
        return nullptr;
    return &m_forms[size_t(index)];
}

void ScreenStack::set_background_colour(Colour colour)
{
    m_background_colour = colour;
    m_redraw_requested = true;
}

void ScreenStack::push_form(Form* form, bool overlay)
{
    m_redraw_requested = true;
    place(*form);
    // The first form has nothing beneath it to snapshot or to play a transition from, so it simply
    // appears.
    if (m_forms.empty()) {
        form->set_visible(true);
        m_forms.push_back({ form, overlay });
        return;
    }
    FormEntry top = m_forms.back();
    // An earlier transition was started on m_background_surface, which may be redrawn below. Left
    // in place, it would also pass the m_transition tests for a form that has no animation.
    end_transition();
    if (overlay) {
        // An overlay over another overlay keeps the existing snapshot: with screen A and overlays
        // B and C, the surface still shows A and B is only hidden. The dim level stays too, so A
        // does not flash bright.
        if (!top.overlay)
            render_into_background(*top.form);
        top.form->set_visible(false);
        form->show_animated(true);
        m_forms.push_back({ form, overlay });
        return;
    }
    // The form's own animation is a prototype: the screen plays a copy.
    if (Transition* animation = form->visibility_animation())
        m_transition = animation->clone();
    if (top.overlay) {
        if (m_transition) {
            // What goes away is the overlay over its dimmed background.
            fade(m_background_surface, m_background_surface.size(), m_dim_level);
            // Drawn after the fade, so the overlay keeps its own brightness, and before it is
            // hidden, since a hidden form draws nothing.
            top.form->draw(m_background_surface, { 0, 0 });
        } else {
            m_background_surface.recreate({ 0, 0 });
        }
        top.form->set_visible(false);
        form->set_visible(true);
        // paint also fades a transition onto a plain screen by this level. Left at 128, it would
        // darken the new screen and dim the old picture a second time.
        m_dim_level = s_full_brightness;
    } else {
        if (m_transition)
            render_into_background(*top.form);
        top.form->set_visible(false);
        form->set_visible(true);
    }
    // The new form must be visible by now, or its cached picture would be blank. remove_form
    // passes the pictures in the same order, the form beneath first, but with -1.
    if (m_transition)
        m_transition->start(&m_background_surface, 1, &form->render_to_cache());
    m_forms.push_back({ form, overlay });
}

bool ScreenStack::remove_form(Form* form)
{
    auto found
        = std::find_if(m_forms.begin(), m_forms.end(), [form](const FormEntry& entry) { return entry.form == form; });
    if (found == m_forms.end())
        return false;
    m_redraw_requested = true;
    // A form further down is not on screen, so it leaves without a transition and the top form
    // stays as it is.
    if (found != m_forms.end() - 1) {
        form->set_visible(false);
        m_forms.erase(found);
        return true;
    }
    // Read before pop_back, which invalidates the iterator.
    bool was_overlay = found->overlay;
    m_forms.pop_back();
    if (m_forms.empty())
        return true;
    end_transition();
    FormEntry top = m_forms.back();
    if (was_overlay) {
        form->set_visible(false);
        if (top.overlay) {
            top.form->show_animated(true);
        } else {
            // The snapshot is no longer needed, but the dim level is left alone: from 128, paint
            // brightens the returning screen by 16 a frame and reaches 256 on the ninth.
            m_background_surface.recreate({ 0, 0 });
            top.form->set_visible(true);
        }
    } else {
        if (Transition* animation = form->visibility_animation())
            m_transition = animation->clone();
        if (top.overlay) {
            // The surface was overwritten or emptied when the removed screen covered this overlay,
            // so the snapshot is drawn anew from the nearest plain screen: with A, overlay B and
            // screen C, removing C draws A again.
            auto below = std::find_if(m_forms.rbegin(), m_forms.rend(), [](const FormEntry& e) { return !e.overlay; });
            if (below != m_forms.rend())
                render_into_background(*below->form);
            top.form->show_animated(true);
        } else {
            top.form->set_visible(true);
            if (m_transition)
                render_into_background(*top.form);
        }
        // Comes before the form is hidden below, because its cached picture has to be drawn while
        // it is visible.
        if (m_transition)
            m_transition->start(&m_background_surface, -1, &form->render_to_cache());
        form->set_visible(false);
    }
    // Only the top form is laid out while frames run, so the client area may have changed since
    // this one was covered.
    place(*top.form);
    return true;
}

bool ScreenStack::on_pointer_move(const PointerMove& move)
{
    if (Form* top = top_form())
        top->on_pointer_move(move);
    return true;
}

bool ScreenStack::on_pointer_button(const PointerEvent& event)
{
    Form* top = top_form();
    return top ? top->on_pointer_button(event) : true;
}

bool ScreenStack::on_key(const KeyEvent& event)
{
    Form* top = top_form();
    return top ? top->on_key(event) : true;
}

bool ScreenStack::on_char(char16_t character)
{
    Form* top = top_form();
    return top ? top->on_char(character) : true;
}

void ScreenStack::advance(double seconds)
{
    if (m_transition) {
        m_transition->advance(seconds);
        if (!m_transition->is_running())
            end_transition();
        // Set even on the step that ends the transition, so the form itself replaces the last
        // transition picture.
        m_redraw_requested = true;
        // The forms wait while the transition plays.
        if (m_transition)
            return;
    }
    Form* top = top_form();
    if (!top)
        return;
    place(*top);
    top->tick(seconds);
}

bool ScreenStack::needs_redraw(bool count_previous) const
{
    Form* top = top_form();
    if (top && (top->redraw_requested() || top->layout_requested()))
        return true;
    if (m_redraw_requested)
        return true;
    return count_previous && m_changed_last_frame;
}

void ScreenStack::fill_background(DrawTarget& target, Point size)
{
    fill_rect(target, { 0, 0 }, size, m_background_colour);
}

void ScreenStack::fade(DrawTarget& target, Point size, int level)
{
    // Full brightness leaves every pixel as it is: spare the pass.
    if (FadeOp::level_of(level) == 16)
        return;
    apply_rect(target, { 0, 0 }, size, FadeOp(level));
}

void ScreenStack::paint(DrawTarget& target)
{
    // Passing false keeps one change from prolonging itself: with true, the flag would feed its
    // own next value and never fall. The request is read here before it is cleared, and cleared
    // before the dimming below can raise it again.
    m_changed_last_frame = needs_redraw(false);
    m_redraw_requested = false;
    Point size = client_size();
    const FormEntry* top = m_forms.empty() ? nullptr : &m_forms.back();
    if (m_transition) {
        fill_background(target, size);
        m_transition->draw(target, { 0, 0 });
    } else if (!top) {
        fill_background(target, size);
    } else {
        place(*top->form);
        if (top->overlay) {
            // An overlay pushed onto an empty stack has no snapshot under it.
            if (m_background_surface.is_empty())
                fill_background(target, size);
            else
                draw_surface(m_background_surface, target, { 0, 0 }, CopyOp());
            fade(target, size, m_dim_level);
            if (m_dim_level != s_half_brightness)
                m_redraw_requested = true;
            // The level changes after it is used, so from 256 the first overlay frame is undimmed
            // and the ninth is the first at 128, where the requests stop.
            m_dim_level = std::max(m_dim_level - s_dim_step, s_half_brightness);
        }
        top->form->draw(target, { 0, 0 });
    }
    if (!top || !top->overlay) {
        fade(target, size, m_dim_level);
        if (m_dim_level != s_full_brightness)
            m_redraw_requested = true;
        m_dim_level = std::min(m_dim_level + s_dim_step, s_full_brightness);
    }
    if (!log().is_null())
        draw_frame_time(target);
}

void ScreenStack::draw_frame_time(DrawTarget& target)
{
    m_frame_times.push_back(host::tick_count());
    if (m_frame_times.size() > s_frame_time_count)
        m_frame_times.pop_front();
    apply_rect(target, { 0, 0 }, s_frame_time_shade, FadeOp(128));
    // Averages the gaps between the kept tick counts: 20 counts span 19 gaps, so 380 ms gives 20
    // ms a frame. A single count has no gap and shows no text.
    if (m_frame_times.size() >= 2) {
        uint32_t span = m_frame_times.back() - m_frame_times.front();
        uint32_t milliseconds = span / uint32_t(m_frame_times.size() - 1);
        // The average is taken in whole milliseconds, so its tenths show 0.
        double average = double(milliseconds);
        uint32_t whole = uint32_t(average);
        uint32_t tenths = uint32_t((average - whole) * 10);
        std::u16string text = decimal(whole) + u"." + decimal(tenths) + u" ms";
        if (!m_changed_last_frame)
            text = u"[" + text + u"]";
        text += u" " + decimal(uint64_t(std::max<int64_t>(int64_t(render_pixel_count() * 0.001), 0))) + u" Kp";
        m_default_font->draw_text(target, frame_time_colour(milliseconds), text, { 0, 0 }, s_frame_time_box,
            HAlign::Center, VAlign::VCenter, false, { -1, -1 }, { -1, -1 });
    }
    // A frame painted without a change ends the series, so an idle pause is not averaged into the
    // next one.
    if (!m_changed_last_frame)
        m_frame_times.clear();
}
