/*
 * Keeps a target's clip rectangle inside its surface. ClipScope saves the current clip, narrows it
 * through set_clip and puts it back when destroyed, so scopes have to end in the reverse order of
 * their creation.
 */
#include "draw/draw_target.h"

DrawTarget::DrawTarget(host::PixelSurface* surface)
    : m_surface(surface)
{
    if (surface)
        set_clip({ 0, 0 }, { surface->width(), surface->height() });
}

Point DrawTarget::surface_size() const
{
    if (!m_surface)
        return {};
    return { m_surface->width(), m_surface->height() };
}

void DrawTarget::set_clip(Point top_left, Point bottom_right)
{
    if (!m_surface)
        return;
    Point tl = component_max({ 0, 0 }, top_left);
    Point br = component_min(surface_size(), bottom_right);
    m_clip_left = tl.x;
    m_clip_top = tl.y;
    // An empty width collapses both axes, so right equals left and bottom equals top.
    if (tl.x >= br.x) {
        m_clip_right = tl.x;
        m_clip_bottom = tl.y;
        return;
    }
    m_clip_right = br.x;
    m_clip_bottom = tl.y < br.y ? br.y : tl.y;
}

ClipScope::ClipScope(DrawTarget& target, Point pos, Point size)
    : m_target(target)
    , m_saved_top_left(target.clip_top_left())
    , m_saved_bottom_right(target.clip_bottom_right())
{
    ++m_target.m_clip_depth;
    // A clip of 0..100 narrowed by position 50 and size 100 becomes 50..100; a scope can only
    // shrink it.
    m_target.set_clip(component_max(m_saved_top_left, pos), component_min(m_saved_bottom_right, pos + size));
}

ClipScope::~ClipScope()
{
    m_target.set_clip(m_saved_top_left, m_saved_bottom_right);
    --m_target.m_clip_depth;
}
