#pragma once
#include "draw/draw_target.h"
#include "draw/point.h"
#include "draw/render_surface.h"
#include "draw/span_ops.h"

#include <cstdint>
#include <memory>
#include <string_view>

// A short animation between two images: image 0 goes away (it may be
// empty), image 1 comes. Progress runs from 0 (hidden) to 1 (shown); a
// showing transition (direction +1) runs up, a hiding one (-1) down, and
// reversing one only negates the direction. The images are taken over by
// swapping surfaces and released when the transition ends.
class Transition {
public:
    // "scale", "pop", "right", "bottom", "left", "top", "flip" (exact
    // spelling); none for any other name.
    static std::unique_ptr<Transition> create(std::u16string_view name);

    virtual ~Transition() = default;
    Transition(const Transition&) = delete;
    Transition& operator=(const Transition&) = delete;

    // A new, idle transition of the same effect, with a copy of the operator.
    virtual std::unique_ptr<Transition> clone() const = 0;
    // Either image may be none; a given one is left empty.
    virtual void start(RenderSurface* outgoing, int32_t direction, RenderSurface* incoming);
    virtual void draw(DrawTarget& target, Point pos) = 0;

    // dt in seconds; a speed of 1 takes 0.2 s from one end to the other.
    void advance(double dt);
    void reverse() { m_direction = -m_direction; }

    int32_t direction() const { return m_direction; }
    bool is_running() const { return m_direction != 0; }
    double progress() const { return m_progress; }
    double speed() const { return m_speed; }

    // The operator image 1 is drawn with (a key-colour copy at first).
    const SpanOp& op() const { return *m_op; }
    void set_op(std::unique_ptr<SpanOp> op);

    const RenderSurface& image(int index) const { return m_images[index & 1]; }

protected:
    explicit Transition(double speed);
    void copy_op_from(const Transition& other) { m_op = other.m_op->clone(); }
    void release_images();

    int32_t m_direction = 0;
    double m_progress = 0;
    double m_speed;
    RenderSurface m_images[2];
    std::unique_ptr<SpanOp> m_op;
};
