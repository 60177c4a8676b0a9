#pragma once
#include "shell/window_input.h"

class ApplicationListener;
class DrawTarget;
class RenderSurface;

// What the window layer calls on the screen layer above it: the input entry
// points (InputTarget), the frame entry points, and the few pieces of its
// state that the window procedure and the mode switches use.
class ScreenLayer : public InputTarget {
public:
    virtual ApplicationListener* application_listener() const = 0;
    virtual void advance(double seconds) = 0;
    // With `count_previous`, a frame that changed last time asks for one more.
    virtual bool needs_redraw(bool count_previous) const = 0;
    virtual void paint(DrawTarget& target) = 0;
    virtual void set_redraw_requested() = 0;
    virtual int form_count() const = 0;
    // The snapshot that overlays are drawn over.
    virtual RenderSurface& background_surface() = 0;
};
