#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// A 16-bit RGB565 pixel buffer of the display kit: width, height, the row
// pitch in bytes and the first row. Row y starts at pixels() + y * pitch().
// A surface made by create() owns its memory (rows padded to 4 bytes, the
// start aligned for vector loads); a view made from a pointer (the back
// buffer of a display) does not.
namespace host {

class PixelSurface {
public:
    // Surfaces larger than this many bytes are refused rather than attempted:
    // no screen of the phone comes near it, so such a size is a fault.
    static constexpr int64_t max_bytes = int64_t(1) << 30;

    // Every pixel starts as `fill` (zero unless asked otherwise); without a
    // fill the pixels are left as the memory came, for a caller that draws
    // every one of them before anything reads it. A width or height of 0
    // gives an empty surface without pixels; a negative or absurd size, or
    // memory that cannot be had, gives none. Fault (faults.h):
    // display.create_surface.
    static std::unique_ptr<PixelSurface> create(int width, int height, std::optional<uint16_t> fill = 0);

    // The pitch of a new surface: width * 2 rounded up to a multiple of 4.
    static int pitch_for(int width) { return (width * 2 + 3) & ~3; }

    PixelSurface(int width, int height, int pitch, void* pixels);
    virtual ~PixelSurface();
    PixelSurface(const PixelSurface&) = delete;
    PixelSurface& operator=(const PixelSurface&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int pitch() const { return m_pitch; }
    bool empty() const { return m_width <= 0 || m_height <= 0; }

    uint8_t* pixels() { return m_pixels; }
    const uint8_t* pixels() const { return m_pixels; }
    uint16_t* row(int y) { return reinterpret_cast<uint16_t*>(m_pixels + ptrdiff_t(y) * m_pitch); }
    const uint16_t* row(int y) const { return reinterpret_cast<const uint16_t*>(m_pixels + ptrdiff_t(y) * m_pitch); }

    // Single pixels, for tools and tests; out of range reads 0 and writes nothing.
    uint16_t pixel(int x, int y) const;
    void set_pixel(int x, int y, uint16_t value);
    // Every pixel set to one value.
    void fill(uint16_t value);

protected:
    struct OwnedMemory {
        void operator()(uint8_t* memory) const;
    };
    // For surfaces that own their memory (create() and the device-context surface).
    PixelSurface(int width, int height, std::unique_ptr<uint8_t, OwnedMemory> memory);
    static std::unique_ptr<uint8_t, OwnedMemory> allocate(
        int width, int height, bool& ok, std::optional<uint16_t> fill = 0);

private:
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    uint8_t* m_pixels = nullptr;
    std::unique_ptr<uint8_t, OwnedMemory> m_memory;
};

}
