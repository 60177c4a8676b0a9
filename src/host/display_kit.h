#pragma once
#include "host/display_device_context.h"
#include "host/pixel_surface.h"
#include "host/window_messages.h"

#include <cstdint>
#include <memory>

// The display kit: it owns the screen while the program draws directly.
// A display is created for a window, hands out a 16-bit back buffer for each
// scene and presents it. The kits themselves (a real window, a headless one
// that keeps frames in memory) implement DisplayKit and are installed once
// at start; pixel surfaces, with or without a device context, need no
// display.
namespace host {

struct DisplayParams {
    int width = 0; // 0: the kit chooses (the whole screen)
    int height = 0;
    int orientation = 0; // 0..3: rotated by 0, 90, 180, 270 degrees
    int swap_effect = 1; // 1 = discard; 0 is taken as 1
};

class Display {
public:
    virtual ~Display() = default;
    // False when the frame buffer is not available now; the frame is skipped.
    virtual bool begin_scene() = 0;
    // The display's size in RGB565, valid until swap().
    virtual PixelSurface* back_buffer() = 0;
    // Shows the back buffer and ends the scene.
    virtual bool swap(uint32_t flags) = 0;
};

class DisplayKit {
public:
    virtual ~DisplayKit() = default;
    // On success `params` holds the actual width, height, orientation and
    // swap effect.
    virtual std::unique_ptr<Display> create_display(WindowHandle window, DisplayParams& params) = 0;
};

// The kit displays are made by; the previous one is destroyed.
void set_display_kit(std::unique_ptr<DisplayKit> kit);
DisplayKit* display_kit();

// Through the installed kit; none without a kit or when it fails.
// Fault (faults.h): display.create.
std::unique_ptr<Display> create_display(WindowHandle window, DisplayParams& params);

// An owned surface, rows padded to 4 bytes; (0, 0) gives an empty one. Its
// pixels start as `fill`, or undefined without one (PixelSurface::create).
inline std::unique_ptr<PixelSurface> create_pixel_surface(int width, int height, std::optional<uint16_t> fill = 0)
{
    return PixelSurface::create(width, height, fill);
}
// A surface with a device context; none if it cannot be made.
inline std::unique_ptr<DcSurface> create_dc_surface(int width, int height)
{
    return DcSurface::create(width, height);
}

}
