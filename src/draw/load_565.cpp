#include "draw/load_565.h"

#include "core/disk_file.h"
#include "core/log.h"
#include "draw/bitmap_picture.h"
#include "host/display_kit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t file_header_size = 14;
constexpr size_t info_header_size = 40;

int32_t read_int32(const uint8_t* bytes)
{
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

uint16_t read_uint16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// The pixels of the file, or none.
std::unique_ptr<host::PixelSurface> read_pixels(DiskFile& file)
{
    uint8_t file_header[file_header_size] = {};
    uint8_t info_header[info_header_size] = {};
    size_t header_bytes = file.read(file_header, sizeof file_header);
    header_bytes += file.read(info_header, sizeof info_header);
    if (read_uint16(info_header + 14) != 16)
        return nullptr;

    int64_t width = read_int32(info_header + 4);
    int64_t stored_height = read_int32(info_header + 8);
    bool top_down = stored_height < 0;
    int64_t height = std::abs(stored_height);
    // Sizes are checked against what the file can hold before anything is
    // allocated: a header may claim any size.
    if (width <= 0 || height <= 0 || height > INT32_MAX)
        return nullptr;
    int64_t row_bytes = width * 2;
    int64_t stride = (16 * width + 31) / 32 * 4;
    int64_t pixel_offset = uint32_t(read_int32(file_header + 10));
    int64_t available = file.size() - pixel_offset;
    if (available < (height - 1) * stride + row_bytes)
        return nullptr;

    file.skip(pixel_offset - int64_t(header_bytes));
    auto surface = host::create_pixel_surface(int32_t(width), int32_t(height));
    if (!surface || surface->empty())
        return nullptr;
    // All rows in one read: a skin loads dozens of pictures at every start,
    // and a read and a seek for each row made that the start's slowest part.
    std::vector<uint8_t> rows(size_t((height - 1) * stride + row_bytes));
    if (file.read(rows.data(), rows.size()) != rows.size())
        return nullptr;
    for (int64_t i = 0; i < height; ++i) {
        int32_t row = int32_t(top_down ? i : height - 1 - i);
        std::memcpy(surface->row(row), rows.data() + size_t(i * stride), size_t(row_bytes));
    }
    return surface;
}

}

PictureRef load_565(std::u16string_view name, RefPtr<Picture>& slot)
{
    std::u16string path(name);
    path += u".bmp";
    DiskFile file;
    file.open(path, FileMode::Read);
    std::unique_ptr<host::PixelSurface> pixels = read_pixels(file);
    if (!pixels) {
        log() << "load_565 " << name << " is not 16bit bitmap\n";
        return PictureRef();
    }
    Point size { pixels->width(), pixels->height() };
    slot = make_ref<BitmapPicture>(std::u16string(name), std::move(pixels));
    PictureRef ref;
    ref.picture = slot;
    ref.mid_end = size;
    ref.end = size;
    return ref;
}
