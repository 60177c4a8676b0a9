#include "draw/flip_transition.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
// The viewer's distance from the axis, in half-heights.
constexpr double viewer_distance = 2.0;

}

FlipTransition::FlipTransition()
    : Transition(0.5)
{
}

std::unique_ptr<Transition> FlipTransition::clone() const
{
    auto copy = std::make_unique<FlipTransition>();
    copy->set_op(op().clone());
    return copy;
}

void FlipTransition::start(RenderSurface* outgoing, int32_t direction, RenderSurface* incoming)
{
    Transition::start(outgoing, direction, incoming);
    m_face = direction < 0 ? 1 : 0;
    m_size = m_images[1].is_empty() ? m_images[0].size() : m_images[1].size();
    double half = m_size.y / 2.0;
    for (int i = 0; i < 2; ++i) {
        Point size = m_images[i].size();
        m_faces[i] = half > 0 ? Face { size.x / 2.0 / half, size.y / 2.0 / half } : Face {};
    }
}

void FlipTransition::draw(DrawTarget& target, Point pos)
{
    if (m_size.y <= 0 || !target.surface())
        return;
    double angle = m_progress * pi;
    double cosine = std::cos(angle);
    double sine = std::sin(angle);
    // Edge-on nothing is seen; past it the other face turns to the viewer.
    if (std::fabs(cosine) < 1e-9)
        return;
    m_face = cosine > 0 ? 0 : 1;
    // The back face seen from the front is the card turned half a turn
    // further, so both faces use the same projection.
    if (m_face == 1) {
        cosine = -cosine;
        sine = -sine;
    }
    Point centre { pos.x + m_size.x / 2, pos.y + m_size.y / 2 };
    draw_face(target, centre, m_face, cosine, sine);
}

// A face point (u, v) turned by the angle lies at depth u * sin and is seen
// at x = u * cos * D / (D + u * sin), y = v * D / (D + u * sin). The top and
// bottom edges project to straight lines, so each row's extent follows from
// the vertical edges and those lines; its ends are mapped back exactly and
// the row between them is stepped in 10-bit fixed point.
void FlipTransition::draw_face(DrawTarget& target, Point centre, int face, double cosine, double sine)
{
    const RenderSurface& image = m_images[face];
    const host::PixelSurface* source = image.surface();
    const Face& geometry = m_faces[face];
    if (image.is_empty() || !source || geometry.half_width <= 0 || geometry.half_height <= 0)
        return;
    host::PixelSurface& surface = *target.surface();
    const double D = viewer_distance;
    const double unit = m_size.y / 2.0; // pixels per half-height
    const double U = geometry.half_width, V = geometry.half_height;
    const double tangent = sine / cosine;

    auto project_x = [&](double u) { return u * cosine * D / (D + u * sine); };
    auto face_u = [&](double x) { return x * D / (cosine * D - x * sine); };
    const double infinity = 1e12;
    double x_left = D - U * sine > 0 ? project_x(-U) : -infinity;
    double x_right = D + U * sine > 0 ? project_x(U) : infinity;

    // The near edge grows with the angle (without bound for a wide card),
    // so every row of the clip is considered.
    for (int32_t row = target.clip_top(); row < target.clip_bottom(); ++row) {
        double y = (row + 0.5 - centre.y) / unit;
        double left = x_left, right = x_right;
        // |y| <= V * (1 - x * tan / D): the slanted top and bottom edges.
        double room = V - std::fabs(y);
        if (tangent > 0)
            right = std::min(right, D * room / (V * tangent));
        else if (tangent < 0)
            left = std::max(left, D * room / (V * tangent));
        else if (room < 0)
            continue;
        if (left >= right)
            continue;
        double from = std::max<double>(target.clip_left(), std::ceil(centre.x + left * unit - 0.5));
        double to = std::min<double>(target.clip_right() - 1, std::floor(centre.x + right * unit - 0.5));
        if (from > to)
            continue;
        int32_t x0 = int32_t(from), x1 = int32_t(to);

        auto source_point = [&](int32_t column, double& sx, double& sy) {
            double x = (column + 0.5 - centre.x) / unit;
            double u = face_u(x);
            double v = y * (D + u * sine) / D;
            // Next to the viewer's eye the mapping runs off to infinity.
            sx = std::clamp((u + U) / (2 * U) * source->width(), -1.0, source->width() + 1.0);
            sy = std::clamp((v + V) / (2 * V) * source->height(), -1.0, source->height() + 1.0);
        };
        double sx0, sy0, sx1, sy1;
        source_point(x0, sx0, sy0);
        source_point(x1, sx1, sy1);
        int32_t count = x1 - x0 + 1;
        int64_t fx = int64_t(sx0 * 1024), fy = int64_t(sy0 * 1024);
        int64_t dx = count > 1 ? int64_t((sx1 - sx0) * 1024 / (count - 1)) : 0;
        int64_t dy = count > 1 ? int64_t((sy1 - sy0) * 1024 / (count - 1)) : 0;
        const int64_t max_x = int64_t(source->width() - 1) << 10, max_y = int64_t(source->height() - 1) << 10;
        uint16_t* out = surface.row(row) + x0;
        for (int32_t i = 0; i < count; ++i) {
            int64_t sx = std::clamp<int64_t>(fx, 0, max_x), sy = std::clamp<int64_t>(fy, 0, max_y);
            out[i] = source->row(int32_t(sy >> 10))[sx >> 10];
            fx += dx;
            fy += dy;
        }
    }
}
