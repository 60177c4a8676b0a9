/*
 * Animates the change from one image to another by scaling or sliding, and picks the effect by
 * name. start() takes the images over, advance() moves the progress, and draw() turns the current
 * progress into sizes or positions without changing it. Reaching the end of a run releases both
 * images, so draw() has no pixels left to show after that.
 */
#include "draw/transition.h"

#include "draw/blit.h"
#include "draw/flip_transition.h"

#include <cmath>

namespace {

// "scale" grows image 1 from its centre with p squared; "pop" with
// 1 - cos(a) / (a + 1), a = p * 3/2 pi, which overshoots a little before
// it settles at 1.
class ScaleTransition final : public Transition {
public:
    // At half the speed a pop lasts 0.4 s, a plain scale 0.2 s.
    explicit ScaleTransition(bool pop)
        : Transition(pop ? 0.5 : 1.0)
        , m_pop(pop)
    {
    }

    std::unique_ptr<Transition> clone() const override
    {
        // Only the effect and the operator are carried over; images, progress and direction start
        // afresh.
        auto copy = std::make_unique<ScaleTransition>(m_pop);
        copy->set_op(op().clone());
        return copy;
    }

    void draw(DrawTarget& target, Point pos) override
    {
        CopyOp copy;
        draw_surface(m_images[0], target, pos, copy);
        Point size = m_images[1].size();
        // Halfway, "scale" gives 0.25: an image 200 wide is drawn 50 wide, 75 in from the left.
        double factor = m_pop ? pop_factor(m_progress) : m_progress * m_progress;
        Point scaled { int32_t(size.x * factor), int32_t(size.y * factor) };
        Point offset { int32_t((size.x - scaled.x) * 0.5), int32_t((size.y - scaled.y) * 0.5) };
        draw_surface_scaled(m_images[1], target, pos + offset, scaled, *m_op);
    }

private:
    static double pop_factor(double p)
    {
        // At p = 2/3, a is pi and the factor about 1.24; at p = 1 the cosine is zero and the
        // factor 1.
        double a = p * 4.71238898038469;
        return 1.0 - std::cos(a) / (a + 1.0);
    }

    bool m_pop;
};

// Image 1 slides in from one side while image 0 slides out at the other,
// both inside the rectangle of image 1.
class SlideTransition final : public Transition {
public:
    enum Kind { Right = 0, Bottom = 1, Left = 2, Top = 3 };

    explicit SlideTransition(Kind kind)
        : Transition(1.0)
        , m_kind(kind)
    {
    }

    std::unique_ptr<Transition> clone() const override
    {
        auto copy = std::make_unique<SlideTransition>(m_kind);
        copy->set_op(op().clone());
        return copy;
    }

    void draw(DrawTarget& target, Point pos) override
    {
        Point size = m_images[1].size();
        double q = 1.0 - m_progress;
        Point incoming = pos;
        Point outgoing = pos;
        switch (m_kind) {
        case Right:
            incoming.x += int32_t(q * size.x);
            // Derived from the already truncated incoming.x, so the images meet without a gap:
            // width 320 at progress 0.25 gives 240 and -80 relative to pos.
            outgoing.x = incoming.x - size.x;
            break;
        case Bottom:
            incoming.y += int32_t(q * size.y);
            outgoing.y = incoming.y - size.y;
            break;
        case Left:
            incoming.x += int32_t(-q * size.x);
            outgoing.x = incoming.x + size.x;
            break;
        case Top:
            incoming.y += int32_t(-q * size.y);
            outgoing.y = incoming.y + size.y;
            break;
        }
        // Both images reach past the rectangle while sliding; the clip cuts off what lies outside.
        ClipScope clip(target, pos, size);
        CopyOp copy;
        draw_surface(m_images[0], target, outgoing, copy);
        draw_surface(m_images[1], target, incoming, *m_op);
    }

private:
    Kind m_kind;
};

}

std::unique_ptr<Transition> Transition::create(std::u16string_view name)
{
    if (name == u"scale")
        return std::make_unique<ScaleTransition>(false);
    if (name == u"pop")
        return std::make_unique<ScaleTransition>(true);
    if (name == u"right")
        return std::make_unique<SlideTransition>(SlideTransition::Right);
    if (name == u"bottom")
        return std::make_unique<SlideTransition>(SlideTransition::Bottom);
    if (name == u"left")
        return std::make_unique<SlideTransition>(SlideTransition::Left);
    if (name == u"top")
        return std::make_unique<SlideTransition>(SlideTransition::Top);
    if (name == u"flip")
        return std::make_unique<FlipTransition>();
    return nullptr;
}

Transition::Transition(double speed)
    : m_speed(speed)
    , m_op(std::make_unique<AlphaOp>(0))
{
}

void Transition::set_op(std::unique_ptr<SpanOp> op)
{
    // A null operator is ignored, because draw() dereferences m_op unchecked.
    if (op)
        m_op = std::move(op);
}

void Transition::release_images()
{
    m_images[0].recreate({ 0, 0 });
    m_images[1].recreate({ 0, 0 });
}

void Transition::start(RenderSurface* outgoing, int32_t direction, RenderSurface* incoming)
{
    // Released first, because the swaps hand whatever is held here to the caller, whose surfaces
    // must come back empty.
    release_images();
    if (outgoing)
        m_images[0].swap(*outgoing);
    if (incoming)
        m_images[1].swap(*incoming);
    m_direction = direction;
    m_progress = direction < 1 ? 1.0 : 0.0;
}

void Transition::advance(double dt)
{
    // At speed 1, a step of 0.02 s moves the progress by 0.1.
    m_progress += m_direction * m_speed * dt * 5.0;
    if (m_direction > 0 && m_progress >= 1.0) {
        m_progress = 1.0;
        m_direction = 0;
    } else if (m_direction < 0 && m_progress <= 0.0) {
        m_progress = 0.0;
        m_direction = 0;
    }
    // This also holds when called while idle, so images held then are released too.
    if (m_direction == 0)
        release_images();
}
