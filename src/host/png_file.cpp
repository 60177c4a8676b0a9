/*
 * Converts between RGB565 surfaces and PNG files through libpng's simplified API. Both directions
 * pass through a packed buffer of three bytes a pixel: writing widens each field to 8 bits,
 * reading keeps only the top bits. Failures come back as false or null with the reason in `error`.
 */
#include "host/png_file.h"

#include <cstring>
#include <png.h>
#include <vector>

namespace host {

namespace {

// Field 16 gives 128 | 4 = 132 and 31 gives 255; on reading, 132 >> 3 is 16 again.
uint8_t widen5(uint32_t field)
{
    return uint8_t(field << 3 | field >> 2);
}
// Six bits need only two repeated: 32 gives 128 | 2 = 130.
uint8_t widen6(uint32_t field)
{
    return uint8_t(field << 2 | field >> 4);
}

}

bool write_png(const PixelSurface& surface, const std::filesystem::path& path, std::string& error)
{
    if (surface.empty()) {
        error = "the surface is empty";
        return false;
    }
    std::vector<uint8_t> rgb(size_t(surface.width()) * surface.height() * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < surface.height(); ++y) {
        const uint16_t* row = surface.row(y);
        for (int x = 0; x < surface.width(); ++x) {
            uint16_t pixel = row[x];
            *out++ = widen5(pixel >> 11);
            *out++ = widen6((pixel >> 5) & 0x3F);
            *out++ = widen5(pixel & 0x1F);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(surface.width());
    image.height = png_uint_32(surface.height());
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = path.string() + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::unique_ptr<PixelSurface> read_png(const std::filesystem::path& path, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path.string() + ": " + image.message;
        png_image_free(&image);
        return nullptr;
    }
    // Set after the header is read, which stores the file's own format here; libpng then converts
    // to RGB, and PNG_IMAGE_SIZE counts three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    int width = int(image.width), height = int(image.height);
    // Made before the RGB buffer, so a size that create() refuses stops here, ahead of the larger
    // allocation.
    auto surface = PixelSurface::create(width, height);
    if (!surface || surface->empty()) {
        error = path.string() + ": the picture is too large";
        png_image_free(&image);
        return nullptr;
    }
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = path.string() + ": " + image.message;
        png_image_free(&image);
        return nullptr;
    }
    const uint8_t* in = rgb.data();
    for (int y = 0; y < height; ++y) {
        uint16_t* row = surface->row(y);
        // Green 130 & 0xFC is 128, and << 3 puts field 32 at bit 5.
        for (int x = 0; x < width; ++x, in += 3)
            row[x] = uint16_t(((in[0] >> 3) << 11) | ((in[1] & 0xFC) << 3) | (in[2] >> 3));
    }
    return surface;
}

}
