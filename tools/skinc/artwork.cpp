/*
 * Converts pictures into 16-bit pixels and writes them out as bitmaps. read_artwork picks a reader
 * by extension: PNG pixels pass through artwork_pixel, which encodes transparency in the key
 * colour and the solid bit, while bitmap pixels are copied as they are. Both readers check the
 * size before they allocate pixels, and both fill an Artwork with its rows top first. bitmap_bytes
 * turns the rows over again for the file.
 */
#include "artwork.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <png.h>

namespace {

// The largest picture the skin format can describe: corners are 16 bits.
constexpr int32_t max_side = 65535;
// Beyond this the artwork is surely a mistake; it would not fit a phone either.
constexpr int64_t max_pixels = int64_t(1) << 26;

// Red keeps its upper five bits, green six and blue five. For example (255, 128, 0) gives 0xF800 |
// 0x0400 = 0xFC00.
uint16_t rgb565(unsigned red, unsigned green, unsigned blue)
{
    return uint16_t((red >> 3) << 11 | (green & 0xFC) << 3 | blue >> 3);
}

// Rounded, so that alpha 255 of a channel maps onto the channel exactly.
unsigned premultiplied(unsigned channel, unsigned alpha)
{
    // Adding 127, half the divisor, rounds to the nearest: channel 3 at alpha 128 gives (384 +
    // 127) / 255 = 2, where plain division would give 1.
    return (channel * alpha + 127) / 255;
}

// Bitmap fields are little-endian, so the low byte goes first whatever the host's own order is.
void put_u16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// The caller makes sure that four bytes exist at the offset. Each byte is widened before the
// shift, because shifting an int by 24 could run into its sign bit.
uint32_t get_u32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}

uint16_t get_u16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

bool read_file(const std::filesystem::path& file, std::vector<uint8_t>& bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here, so only a real read error counts as failure.
    return !in.bad();
}

// Takes 64-bit values so that the product of two sides cannot overflow. A picture of 8192 x 8192
// is exactly max_pixels and still passes.
bool check_size(int64_t width, int64_t height, std::string& error)
{
    if (width <= 0 || height <= 0) {
        error = "the picture is empty";
        return false;
    }
    if (width > max_side || height > max_side) {
        error = "the picture is " + std::to_string(width) + " x " + std::to_string(height)
            + ": a coordinate outside 16 bits";
        return false;
    }
    if (width * height > max_pixels) {
        error = "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    return true;
}

bool read_png(const std::filesystem::path& file, Artwork& artwork, std::string& error)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        error = std::string("not a readable PNG: ") + image.message;
        return false;
    }
    // Checked between the two libpng steps, while only the header has been read, so an absurd size
    // never reaches the buffer allocation. Giving up here means that the image must be freed by
    // hand.
    if (!check_size(image.width, image.height, error)) {
        png_image_free(&image);
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE and the final read: it makes libpng deliver four 8-bit
    // channels whatever the file holds, and the buffer size follows from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(size_t(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = std::string("not a readable PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    artwork.width = int32_t(image.width);
    artwork.height = int32_t(image.height);
    artwork.pixels.resize(size_t(artwork.width) * artwork.height);
    for (size_t i = 0; i < artwork.pixels.size(); ++i) {
        const uint8_t* pixel = &rgba[4 * i];
        artwork.pixels[i] = artwork_pixel(pixel[0], pixel[1], pixel[2], pixel[3]);
    }
    return true;
}

// As the program's loader: the pixel data offset, the width, the height
// (negative for rows top first) and 16 bits per pixel; other fields unread.
bool read_bmp(const std::filesystem::path& file, Artwork& artwork, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes)) {
        error = "cannot be read";
        return false;
    }
    // 54 bytes are the file header (14) and the information header (40), so the fixed offsets read
    // below are all inside the data.
    if (bytes.size() < 54) {
        error = "too short for a bitmap";
        return false;
    }
    if (get_u16(bytes, 28) != 16) {
        error = "not a 16-bit bitmap";
        return false;
    }
    // The fields are signed 32-bit numbers. Widening them first lets llabs handle even the most
    // negative height.
    int64_t width = int32_t(get_u32(bytes, 18));
    int64_t signed_height = int32_t(get_u32(bytes, 22));
    int64_t height = std::llabs(signed_height);
    if (!check_size(width, height, error))
        return false;
    uint64_t data = get_u32(bytes, 10);
    // Rows are padded to four bytes: a width of 3 gives (48 + 31) / 32 * 4 = 8 bytes for 6 bytes
    // of pixels.
    uint64_t pitch = ((16 * width + 31) / 32) * 4;
    // The last row needs only its pixels, so a file that omits its final padding is accepted.
    if (data < 54 || data + pitch * (height - 1) + width * 2 > bytes.size()) {
        error = "its pixel rows run past the end of the file";
        return false;
    }
    artwork.width = int32_t(width);
    artwork.height = int32_t(height);
    artwork.pixels.resize(size_t(width * height));
    for (int64_t i = 0; i < height; ++i) {
        // i counts rows as the file stores them. With a positive height the first stored row is
        // the bottom one and goes to height - 1.
        int64_t row = signed_height < 0 ? i : height - 1 - i;
        for (int64_t x = 0; x < width; ++x)
            artwork.pixels[size_t(row * width + x)] = get_u16(bytes, size_t(data + pitch * i + 2 * x));
    }
    return true;
}

bool has_extension(const std::filesystem::path& file, const char* extension)
{
    std::string found = file.extension().string();
    // tolower is undefined for negative values, hence the cast to unsigned char.
    for (char& c : found)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return found == extension;
}

}

uint16_t artwork_pixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    if (alpha == 0)
        return key_colour;
    // The solid bit is the lowest bit of green, so opaque colours give up one step of green. The
    // key colour has this bit clear, so an opaque pixel can never equal it.
    if (alpha == 255)
        return rgb565(red, green, blue) | solid_bit;
    uint16_t pixel = rgb565(premultiplied(red, alpha), premultiplied(green, alpha), premultiplied(blue, alpha));
    // Clearing the bit can produce the key by itself: magenta (255, 0, 255) at alpha 254 comes to
    // 0xF81F and is moved to 0xF81E.
    pixel &= uint16_t(~solid_bit);
    // The nearest colour that is not the key, which would make the pixel vanish.
    if (pixel == key_colour)
        pixel = key_colour - 1;
    return pixel;
}

// The extension alone decides, in either case of letters; the contents are not used to guess the
// format.
bool read_artwork(const std::filesystem::path& file, Artwork& artwork, std::string& error)
{
    if (has_extension(file, ".png"))
        return read_png(file, artwork, error);
    if (has_extension(file, ".bmp"))
        return read_bmp(file, artwork, error);
    error = "artwork must be a .png (or a 16-bit .bmp)";
    return false;
}

std::vector<uint8_t> bitmap_bytes(const Artwork& artwork)
{
    // The file header, the information header and the three colour masks; the pixels start at byte
    // 66.
    const uint32_t headers = 14 + 40 + 12;
    uint32_t pitch = uint32_t((artwork.width * 2 + 3) & ~3);
    uint32_t data_size = pitch * uint32_t(artwork.height);
    std::vector<uint8_t> out;
    out.reserve(headers + data_size);
    out.push_back('B');
    out.push_back('M');
    put_u32(out, headers + data_size);
    put_u32(out, 0);
    put_u32(out, headers);
    put_u32(out, 40);
    put_u32(out, uint32_t(artwork.width));
    put_u32(out, uint32_t(artwork.height)); // positive: rows bottom first
    put_u16(out, 1); // planes
    put_u16(out, 16);
    put_u32(out, 3); // BI_BITFIELDS
    put_u32(out, data_size);
    put_u32(out, 2835); // 72 dpi
    put_u32(out, 2835);
    put_u32(out, 0);
    put_u32(out, 0);
    // The red, green and blue masks, which must agree with the layout that rgb565 packs.
    put_u32(out, 0xF800);
    put_u32(out, 0x07E0);
    put_u32(out, 0x001F);
    for (int32_t row = artwork.height - 1; row >= 0; --row) {
        for (int32_t x = 0; x < artwork.width; ++x)
            put_u16(out, artwork.pixels[size_t(row) * artwork.width + x]);
        // Zero bytes fill the row up to the pitch: two of them for a width of 3.
        for (uint32_t pad = uint32_t(artwork.width) * 2; pad < pitch; ++pad)
            out.push_back(0);
    }
    return out;
}

// Goes through the full reader, so a bitmap with missing pixel rows has no size either. The reason
// is dropped.
std::optional<ArtworkSize> bitmap_size(const std::filesystem::path& file)
{
    Artwork artwork;
    std::string error;
    if (!has_extension(file, ".bmp") || !read_bmp(file, artwork, error))
        return std::nullopt;
    return ArtworkSize { artwork.width, artwork.height };
}
