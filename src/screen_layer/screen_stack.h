#pragma once
#include "draw/colour.h"
#include "draw/draw_target.h"
#include "draw/font_rep.h"
#include "draw/render_surface.h"
#include "draw/transition.h"
#include "screen_layer/forms_stack.h"
#include "shell/input_events.h"
#include "shell/screen_metrics.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class Form;

// The screens of the program, bottom first, and how a frame is made of
// them: only the top form ticks, receives input and is drawn. An overlay
// form is drawn over a snapshot of what lay below it, darkened step by step
// to half brightness; the screen brightens back the same way when the
// overlay goes. Pushing and removing a form with a visibility animation
// plays it as a screen transition, during which no form ticks. While the
// log is on, every frame shows the average frame time in its top-left
// corner.
//
// The screen layer owns one and hands it its entry points; forms are not
// owned (screens own themselves).
class ScreenStack {
public:
    // `client` tells the client area the forms are laid out to.
    explicit ScreenStack(std::function<ScreenMetrics()> client);
    ~ScreenStack();
    ScreenStack(const ScreenStack&) = delete;
    ScreenStack& operator=(const ScreenStack&) = delete;

    void push_form(Form* form, bool overlay);
    // False when the form is not on the stack.
    bool remove_form(Form* form);
    int form_count() const { return int(m_forms.size()); }
    Form* top_form() const { return m_forms.empty() ? nullptr : m_forms.back().form; }
    // Null for an index out of range.
    const FormEntry* form_at(int index) const;

    // To the top form; with an empty stack the input is swallowed (true).
    bool on_pointer_move(const PointerMove& move);
    bool on_pointer_button(const PointerEvent& event);
    bool on_key(const KeyEvent& event);
    bool on_char(char16_t character);

    void advance(double seconds);
    // With `count_previous`, a frame that changed asks for one more.
    bool needs_redraw(bool count_previous) const;
    void paint(DrawTarget& target);

    Colour background_colour() const { return m_background_colour; }
    void set_background_colour(Colour colour);
    void set_redraw_requested() { m_redraw_requested = true; }
    bool redraw_requested() const { return m_redraw_requested; }
    bool changed_last_frame() const { return m_changed_last_frame; }
    // The snapshot under an overlay and the outgoing picture of transitions.
    RenderSurface& background_surface() { return m_background_surface; }
    // 256 is full brightness, 128 the darkest an overlay makes it.
    int dim_level() const { return m_dim_level; }
    const Transition* transition() const { return m_transition.get(); }
    const std::deque<uint32_t>& frame_times() const { return m_frame_times; }

    static constexpr int s_full_brightness = 256;
    static constexpr int s_half_brightness = 128;
    static constexpr int s_dim_step = 16;

private:
    Point client_size() const;
    void place(Form& form) const;
    // The form as it looks on top, hidden or not, into the background surface.
    void render_into_background(Form& form);
    void end_transition() { m_transition.reset(); }
    void fill_background(DrawTarget& target, Point size);
    void fade(DrawTarget& target, Point size, int level);
    void draw_frame_time(DrawTarget& target);

    std::function<ScreenMetrics()> m_client;
    Colour m_background_colour { 0, 0, 0, 255 };
    std::vector<FormEntry> m_forms;
    RenderSurface m_background_surface;
    int m_dim_level = s_full_brightness;
    std::unique_ptr<Transition> m_transition;
    RefPtr<FontRep> m_default_font;
    std::deque<uint32_t> m_frame_times;
    bool m_redraw_requested = true;
    bool m_changed_last_frame = true;
};
