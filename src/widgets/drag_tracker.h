#pragma once
#include "shell/input_events.h"
#include "draw/point.h"

#include <cstdint>
#include <vector>

// Follows one stylus drag for the elements that scroll by hand (the list,
// the text element): where it was pressed, whether the stylus has moved far
// enough to count as dragging, the recent points and the velocity of the
// last quarter second, from which a release flings.
class DragTracker {
public:
    struct Sample {
        int x = 0;
        int y = 0;
        uint32_t time = 0; // ms

        bool operator==(const Sample&) const = default;
    };

    // Moves closer to the press than this (in both axes) are a shaky tap.
    static constexpr int slop = 10;
    static constexpr size_t history_limit = 25;
    // The velocity is taken over this much of the most recent history.
    static constexpr uint32_t velocity_window_ms = 250;
    // Less history than this gives no velocity at all.
    static constexpr uint32_t velocity_minimum_ms = 50;

    // A press starts a new drag; a release ends it, after being taken as a
    // last move. A cancelled release (the capture was lost, the stylus never
    // lifted there) ends it without a point and without a velocity.
    void on_button(const PointerEvent& event);
    void on_move(const PointerMove& move);
    // The time the stylus has been held still.
    void tick(double seconds);

    bool pressed() const { return m_pressed; }
    const PointerEvent& press() const { return m_press; }
    // 0 at a press, grows while the stylus is held still, -1 once dragging.
    double held() const { return m_held; }
    bool dragging() const { return m_held < 0; }
    const std::vector<Sample>& history() const { return m_history; }
    // Pixels per second, opposite to the motion (oldest minus newest).
    double vx() const { return m_vx; }
    double vy() const { return m_vy; }
    // How far the newest point lies from the one recorded before it; (0, 0)
    // until the stylus has moved past the slop.
    Point newest_difference() const { return m_newest_difference; }

private:
    void record(int x, int y, uint32_t time);

    bool m_pressed = false;
    PointerEvent m_press;
    double m_held = 0;
    std::vector<Sample> m_history;
    double m_vx = 0;
    double m_vy = 0;
    Point m_newest_difference;
};
