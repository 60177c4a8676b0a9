#include "host/pixel_surface.h"

#include "host/faults.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace host {

namespace {

// Rows start on a 32-byte boundary at the first row only; that is what the
// vectorised row loops profit from, and the pitch keeps the phone's padding.
constexpr size_t alignment = 32;

}

void PixelSurface::OwnedMemory::operator()(uint8_t* memory) const
{
    if (mapped)
        ::munmap(memory, mapped);
    else
        std::free(memory);
}

namespace {

// Every pixel of fresh memory, the padding at the rows' ends too (nothing
// reads it); `zeroed` when the memory holds zeros already.
void fill_memory(uint8_t* memory, size_t bytes, std::optional<uint16_t> fill, bool zeroed)
{
    if (!fill || (*fill == 0 && zeroed))
        return;
    if (*fill == 0)
        std::memset(memory, 0, bytes);
    else
        std::fill_n(reinterpret_cast<uint16_t*>(memory), bytes / sizeof(uint16_t), *fill);
}

}

std::unique_ptr<uint8_t, PixelSurface::OwnedMemory> PixelSurface::allocate(
    int width, int height, bool& ok, std::optional<uint16_t> fill)
{
    ok = false;
    if (width < 0 || height < 0)
        return nullptr;
    if (width == 0 || height == 0) {
        ok = true;
        return nullptr;
    }
    // The width is bounded before pitch_for doubles it in int.
    if (width > max_bytes / 2)
        return nullptr;
    int64_t bytes = int64_t(pitch_for(width)) * height;
    if (bytes > max_bytes)
        return nullptr;
    size_t rounded = (size_t(bytes) + alignment - 1) / alignment * alignment;
    if (rounded >= s_mapped_bytes) {
        // Fresh pages are zero already; page alignment covers the row loops'.
        void* mapped = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        fill_memory(static_cast<uint8_t*>(mapped), rounded, fill, true);
        ok = true;
        return std::unique_ptr<uint8_t, OwnedMemory>(static_cast<uint8_t*>(mapped), OwnedMemory { rounded });
    }
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded));
    if (!memory)
        return nullptr;
    fill_memory(memory, rounded, fill, false);
    ok = true;
    return std::unique_ptr<uint8_t, OwnedMemory>(memory);
}

std::unique_ptr<PixelSurface> PixelSurface::create(int width, int height, std::optional<uint16_t> fill)
{
    if (should_fail("display.create_surface"))
        return nullptr;
    bool ok = false;
    auto memory = allocate(width, height, ok, fill);
    if (!ok)
        return nullptr;
    if (!memory)
        return std::unique_ptr<PixelSurface>(new PixelSurface(0, 0, nullptr));
    return std::unique_ptr<PixelSurface>(new PixelSurface(width, height, std::move(memory)));
}

PixelSurface::PixelSurface(int width, int height, int pitch, void* pixels)
    : m_width(width)
    , m_height(height)
    , m_pitch(pitch)
    , m_pixels(static_cast<uint8_t*>(pixels))
{
}

PixelSurface::PixelSurface(int width, int height, std::unique_ptr<uint8_t, OwnedMemory> memory)
    : m_width(memory ? width : 0)
    , m_height(memory ? height : 0)
    , m_pitch(memory ? pitch_for(width) : 0)
    , m_pixels(memory.get())
    , m_memory(std::move(memory))
{
}

PixelSurface::~PixelSurface() = default;

uint16_t PixelSurface::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return row(y)[x];
}

void PixelSurface::set_pixel(int x, int y, uint16_t value)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    row(y)[x] = value;
}

void PixelSurface::fill(uint16_t value)
{
    for (int y = 0; y < m_height; ++y) {
        uint16_t* pixels = row(y);
        for (int x = 0; x < m_width; ++x)
            pixels[x] = value;
    }
}

}
