#pragma once
#include "core/singleton.h"
#include "shell/forms_stack.h"
#include "shell/game_base.h"
#include "shell/screen_layer.h"
#include "widgets/colour.h"
#include "widgets/render_surface.h"

#include <memory>
#include <string>
#include <string_view>

class ApplicationListener;

// The screen layer: it owns the window layer, keeps the forms stack, routes
// input to the top form, advances time and paints frames into the target
// the window layer hands it. Exactly one exists at a time.
//
// Not here yet, because the skin engine does not exist: the element types it
// registers, pushing and removing forms with their transitions and dimmed
// overlays, and the frame-time overlay with its default font.
class Application : public Singleton<Application>, public ScreenLayer {
public:
    explicit Application(std::u16string_view name);
    ~Application() override;

    GameBase& game_base() { return *m_game_base; }
    const std::u16string& name() const { return m_name; }

    ApplicationListener* listener() const override { return m_listener; }
    void set_listener(ApplicationListener* listener) { m_listener = listener; }

    const Colour& background_colour() const { return m_background_colour; }
    void set_background_colour(Colour colour);

    // The forms stack.
    int form_count() const override { return m_forms->count(); }
    Form* top_form() const { return m_forms->top_form(); }
    const FormEntry* form_at(int index) const { return m_forms->at(index); }
    FormsStack& forms() { return *m_forms; }
    // For the skin engine, which brings the stack of real forms.
    void set_forms_stack(std::unique_ptr<FormsStack> forms);

    int dim_level() const { return m_dim_level; }
    bool redraw_requested() const { return m_redraw_requested; }
    bool changed_last_frame() const { return m_changed_last_frame; }

    // Input entry points: to the top form; with an empty stack the input is
    // swallowed.
    void on_pointer_move(const PointerMove& move) override;
    void on_pointer_button(const PointerEvent& event) override;
    void on_key(const KeyEvent& event) override;
    void on_char(std::u16string_view text) override;

    // Frame entry points.
    void advance(double seconds) override;
    bool needs_redraw(bool count_previous) const override;
    void paint(DrawTarget& target) override;
    void set_redraw_requested() override { m_redraw_requested = true; }
    RenderSurface& background_surface() override { return m_background_surface; }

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

    static constexpr int s_full_brightness = 256;

private:
    void fill_background(DrawTarget& target, const ScreenMetrics& client);
    void fade(DrawTarget& target, const ScreenMetrics& client);

    Colour m_background_colour { 0, 0, 0, 255 };
    ApplicationListener* m_listener = nullptr;
    std::u16string m_name;
    std::unique_ptr<FormsStack> m_forms;
    RenderSurface m_background_surface;
    int m_dim_level = s_full_brightness;
    std::unique_ptr<GameBase> m_game_base;
    bool m_redraw_requested = true;
    bool m_changed_last_frame = true;
};
