#pragma once
#include "draw/render_surface.h"
#include "shell/screen_layer.h"

#include <string_view>

// The screen layer as far as the window layer needs one: one form, nothing
// to draw, and every input dropped.
class QuietScreens : public ScreenLayer {
public:
    ApplicationListener* application_listener() const override { return nullptr; }
    void advance(double) override { }
    bool needs_redraw(bool) const override { return false; }
    void paint(DrawTarget&) override { }
    void set_redraw_requested() override { }
    int form_count() const override { return 1; }
    RenderSurface& background_surface() override { return m_background; }
    void on_pointer_move(const PointerMove&) override { }
    void on_pointer_button(const PointerEvent&) override { }
    void on_key(const KeyEvent&) override { }
    void on_char(std::u16string_view) override { }

private:
    RenderSurface m_background;
};
