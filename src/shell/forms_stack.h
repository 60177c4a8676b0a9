#pragma once
#include "shell/input_events.h"
#include "shell/screen_metrics.h"

#include <string_view>

class DrawTarget;
class Form;

// A screen on the stack, and whether it is drawn over a dimmed snapshot of
// what lies below it.
struct FormEntry {
    Form* form = nullptr; // not owned: screens own themselves
    bool overlay = false;
};

// The screens of the program, bottom first, as the screen layer sees them:
// only the top one ticks, receives input and is drawn. The skin engine's
// forms fill it; until the program has forms the stack is empty (NoForms).
class FormsStack {
public:
    virtual ~FormsStack() = default;

    virtual int count() const = 0;
    // nullptr when the index is out of range or the stack empty.
    virtual const FormEntry* at(int index) const = 0;
    const FormEntry* top() const { return count() > 0 ? at(count() - 1) : nullptr; }
    Form* top_form() const { return top() ? top()->form : nullptr; }

    // The top form's part of a frame: placed on the client area, then ticked.
    virtual void tick_top(double seconds, const ScreenMetrics& client) = 0;
    // The top form asks for a redraw or a new layout.
    virtual bool top_wants_redraw() const = 0;
    virtual void draw_top(DrawTarget& target, const ScreenMetrics& client) = 0;

    virtual void pointer_move(const PointerMove& move) = 0;
    virtual void pointer_button(const PointerEvent& event) = 0;
    virtual void key(const KeyEvent& event) = 0;
    virtual void character(std::u16string_view text) = 0;
};

// The stack before any form exists: empty, so every input is swallowed and
// every frame shows the background colour.
class NoForms final : public FormsStack {
public:
    int count() const override { return 0; }
    const FormEntry* at(int) const override { return nullptr; }
    void tick_top(double, const ScreenMetrics&) override { }
    bool top_wants_redraw() const override { return false; }
    void draw_top(DrawTarget&, const ScreenMetrics&) override { }
    void pointer_move(const PointerMove&) override { }
    void pointer_button(const PointerEvent&) override { }
    void key(const KeyEvent&) override { }
    void character(std::u16string_view) override { }
};
