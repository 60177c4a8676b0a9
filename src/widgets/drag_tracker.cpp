#include "widgets/drag_tracker.h"

#include <algorithm>
#include <cstdlib>

void DragTracker::on_button(const PointerEvent& event)
{
    if (event.pressed) {
        m_pressed = true;
        m_press = event;
        m_vx = m_vy = 0;
        m_held = 0;
        m_newest_difference = {};
        m_history.clear();
        m_history.push_back({ event.x, event.y, event.time });
        return;
    }
    if (event.cancelled) {
        // The point of a cancel is no place the stylus went to (a hidden
        // form cancels at -1, -1); measuring a fling towards it would throw
        // the content away.
        m_vx = m_vy = 0;
        m_newest_difference = {};
    } else {
        on_move({ event.x, event.y, event.time });
    }
    m_pressed = false;
}

void DragTracker::on_move(const PointerMove& move)
{
    if (m_held != -1 && std::abs(move.x - m_press.x) < slop && std::abs(move.y - m_press.y) < slop)
        return;
    m_held = -1;
    record(move.x, move.y, move.time);
}

void DragTracker::record(int x, int y, uint32_t time)
{
    // The step is taken before old points leave the window: after a pause
    // the first move still carries the content by the whole way the stylus
    // went, so the content stays under it.
    if (!m_history.empty())
        m_newest_difference = { x - m_history.back().x, y - m_history.back().y };
    else
        m_newest_difference = {};
    m_history.push_back({ x, y, time });
    if (m_history.size() > history_limit)
        m_history.erase(m_history.begin());
    // Times are tick counts: differences stay right across a wrap.
    std::erase_if(m_history, [time](const Sample& sample) { return time - sample.time > velocity_window_ms; });

    const Sample& oldest = m_history.front();
    const Sample& newest = m_history.back();
    uint32_t span = newest.time - oldest.time;
    if (span < velocity_minimum_ms) {
        m_vx = m_vy = 0;
        return;
    }
    m_vx = double((int64_t(oldest.x - newest.x) * 1000) / int64_t(span));
    m_vy = double((int64_t(oldest.y - newest.y) * 1000) / int64_t(span));
}

void DragTracker::tick(double seconds)
{
    if (m_pressed && m_held >= 0)
        m_held += seconds;
}
