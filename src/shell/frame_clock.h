#pragma once
#include <cstdint>

// The message loop's clock: how far the screens advance per frame. A step is
// clamped to 0.001 .. 0.1 s, so animations do not jump after a pause and two
// frames in one millisecond still move a little.
class FrameClock {
public:
    explicit FrameClock(uint32_t start_tick);

    // The clamped seconds since the last frame; the frame tick becomes now.
    double elapsed();
    // True when no millisecond has passed since the last frame (the pump
    // draws nothing then).
    bool same_tick() const;
    uint32_t last_frame_tick() const { return m_last_frame_tick; }

private:
    uint32_t m_last_frame_tick;
};
