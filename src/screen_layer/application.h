#pragma once
#include "core/singleton.h"
#include "draw/colour.h"
#include "screen_layer/forms_stack.h"
#include "screen_layer/screen_stack.h"
#include "shell/game_base.h"
#include "shell/screen_layer.h"

#include <memory>
#include <string>
#include <string_view>

class ApplicationListener;
class Form;
class ScreenProbeOfStack;

// The screen layer: it owns the window layer and the stack of screens,
// routes input to the top form, advances time and paints frames into the
// target the window layer hands it. Building it registers the element kinds
// skins are made of; they stay registered while it lives. Exactly one exists
// at a time.
class Application : public Singleton<Application>, public ScreenLayer {
public:
    explicit Application(std::u16string_view name);
    ~Application() override;

    GameBase& game_base() { return *m_game_base; }
    const std::u16string& name() const { return m_name; }

    ApplicationListener* application_listener() const override { return m_listener; }
    void set_application_listener(ApplicationListener* listener) { m_listener = listener; }

    Colour background_colour() const { return m_stack->background_colour(); }
    void set_background_colour(Colour colour) { m_stack->set_background_colour(colour); }

    // The forms stack: the screens push and remove themselves.
    void push_form(Form* form, bool overlay) { m_stack->push_form(form, overlay); }
    // False when the form is not on the stack.
    bool remove_form(Form* form) { return m_stack->remove_form(form); }
    int form_count() const override { return m_stack->form_count(); }
    Form* top_form() const { return m_stack->top_form(); }
    // Null for an index out of range.
    const FormEntry* form_at(int index) const { return m_stack->form_at(index); }

    int dim_level() const { return m_stack->dim_level(); }
    bool redraw_requested() const { return m_stack->redraw_requested(); }
    bool changed_last_frame() const { return m_stack->changed_last_frame(); }

    // Input entry points: to the top form; with an empty stack the input is
    // swallowed.
    void on_pointer_move(const PointerMove& move) override { m_stack->on_pointer_move(move); }
    void on_pointer_button(const PointerEvent& event) override { m_stack->on_pointer_button(event); }
    void on_key(const KeyEvent& event) override { m_stack->on_key(event); }
    // Each character of the text in turn.
    void on_char(std::u16string_view text) override;

    // Frame entry points.
    void advance(double seconds) override { m_stack->advance(seconds); }
    bool needs_redraw(bool count_previous) const override { return m_stack->needs_redraw(count_previous); }
    void paint(DrawTarget& target) override { m_stack->paint(target); }
    void set_redraw_requested() override { m_stack->set_redraw_requested(); }
    RenderSurface& background_surface() override { return m_stack->background_surface(); }

    // The window layer's operations, through this layer.
    void run() { m_game_base->run(); }
    void pump() { m_game_base->pump(); }
    void quit() { m_game_base->quit(); }
    void minimise() { m_game_base->minimise(); }
    void bring_to_front() { m_game_base->bring_to_front(); }
    bool is_in_foreground() const { return m_game_base->is_in_foreground(); }
    ScreenMetrics screen_metrics() const { return m_game_base->screen_metrics(); }
    void set_direct_mode(int orientation) { m_game_base->set_direct_mode(orientation); }
    void set_windowed_mode(bool top_bar) { m_game_base->set_windowed_mode(top_bar); }
    void set_game_keys(bool on) { m_game_base->set_game_keys(on); }
    void set_input_element(Element* element) { m_game_base->set_input_element(element); }
    void set_message_hook(MessageHook* hook) { m_game_base->set_message_hook(hook); }
    void capture_screen() { m_game_base->capture_screen(); }

    static constexpr int s_full_brightness = ScreenStack::s_full_brightness;
    static constexpr int s_half_brightness = ScreenStack::s_half_brightness;

private:
    ApplicationListener* m_listener = nullptr;
    std::u16string m_name;
    std::unique_ptr<GameBase> m_game_base;
    // Built right after the window layer (its default font comes after the
    // window in the log) and dropped right after it; the window layer calls
    // into it only from its message handling and frames, never while it is
    // being built or taken down.
    std::unique_ptr<ScreenStack> m_stack;
    std::unique_ptr<ScreenProbeOfStack> m_probe;
};
