/*
 * Checks how skinc turns artwork into 16-bit bitmaps. The tests write a PNG or BMP, have convert
 * compile a one-node skin that names it, and compare the resulting file by header fields or
 * through pixel. The expected values hold 5 bits of red, 6 of green and 5 of blue; the lowest
 * green bit, 0x0020, marks a solid pixel, and 0xF81F is the key colour for full transparency.
 */
#include "skinc_support.h"

#include <png.h>

namespace {

struct Rgba {
    uint8_t red, green, blue, alpha;
};

// The height follows from the number of pixels, so they must fill whole rows, top row first: 6
// pixels at width 3 make 2 rows.
void write_png(const std::filesystem::path& file, int width, const std::vector<Rgba>& pixels)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(pixels.size() / width);
    image.format = PNG_FORMAT_RGBA;
    // A failed assertion leaves only this helper, and the calling test goes on. The stride of 0
    // tells libpng that the rows are packed without gaps.
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

// Reads a little-endian number of `size` bytes by starting at the highest one: 0x20, 0xF8 gives
// 0xF820. The range is not checked, so the bytes must exist.
uint32_t le(const std::vector<uint8_t>& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

class SkincArtworkTest : public SkincTest {
protected:
    // Compiles a skin whose one picture is `file` and answers its bitmap.
    std::vector<uint8_t> convert(const std::string& file)
    {
        // The bitmap is expected in a folder named after the skin source, with .bmp in place of
        // the picture's own extension.
        build(write("art.skin.txt", "A {\n  src = \"" + file + "\"\n}\n"), dir() / "out");
        std::filesystem::path stem = std::filesystem::path(file).stem();
        return read(dir() / "out/art" / (stem.string() + ".bmp"));
    }

    // Pixel (x, y) of a bitmap as the program's loader reads it.
    static uint16_t pixel(const std::vector<uint8_t>& bmp, int x, int y)
    {
        int32_t width = int32_t(le(bmp, 18, 4));
        int32_t height = int32_t(le(bmp, 22, 4));
        // A negative height means rows stored top first; otherwise the last stored row is the top
        // one.
        int row = height < 0 ? y : height - 1 - y;
        // Rows are padded to a multiple of 4 bytes: width 3 needs 48 bits, (48 + 31) / 32 is 2, so
        // the pitch is 8.
        size_t pitch = size_t((16 * width + 31) / 32) * 4;
        return uint16_t(le(bmp, le(bmp, 10, 4) + pitch * row + 2 * x, 2));
    }
};

TEST_F(SkincArtworkTest, AlphaBecomesKeyColourSolidBitOrPremultipliedColour)
{
    struct Case {
        const char* what;
        Rgba png;
        uint16_t bmp;
    };
    // Opaque grey 0x84, 0x88, 0x8C packs to 0x8451, and the solid bit makes it 0x8471. Half white
    // scales each channel to 128, which packs to 0x8410 without that bit. Green 8 at alpha 128
    // scales to 4, which would land exactly on 0x0020 and must be cleared to 0. Magenta at alpha
    // 250 would pack to 0xF81F, the key, so its blue drops by one to 0xF81E.
    const Case cases[] = {
        { "transparent black", { 0, 0, 0, 0 }, 0xF81F },
        { "transparent white", { 255, 255, 255, 0 }, 0xF81F },
        { "opaque white", { 255, 255, 255, 255 }, 0xFFFF },
        { "opaque black is solid", { 0, 0, 0, 255 }, 0x0020 },
        { "opaque red", { 255, 0, 0, 255 }, 0xF820 },
        { "opaque grey keeps its fields", { 0x84, 0x88, 0x8C, 255 }, 0x8471 },
        { "opaque magenta is solid, not the key", { 255, 0, 255, 255 }, 0xF83F },
        { "half white", { 255, 255, 255, 128 }, 0x8410 },
        { "quarter green", { 0, 255, 0, 64 }, 0x0200 },
        { "the solid bit is cleared", { 0, 8, 0, 128 }, 0x0000 },
        { "nearly opaque magenta avoids the key", { 255, 0, 255, 250 }, 0xF81E },
        { "almost transparent", { 10, 20, 30, 1 }, 0x0000 },
    };
    std::vector<Rgba> pixels;
    for (const Case& c : cases)
        pixels.push_back(c.png);
    // One row holds all the cases, so case i is read back at x = i, y = 0.
    write_png(dir() / "cases.png", int(pixels.size()), pixels);
    std::vector<uint8_t> bmp = convert("cases.png");
    ASSERT_FALSE(bmp.empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(pixel(bmp, int(i), 0), cases[i].bmp);
    }
}

TEST_F(SkincArtworkTest, WritesTheBitmapTheProgramLoads)
{
    // 3 wide, 2 high: top row red, bottom row blue.
    Rgba red { 255, 0, 0, 255 };
    Rgba blue { 0, 0, 255, 255 };
    // An odd width forces row padding, and different colours in the two rows reveal their order.
    write_png(dir() / "odd.png", 3, { red, red, red, blue, blue, blue });
    std::vector<uint8_t> bmp = convert("odd.png");
    // File header, info header, three colour masks, then two rows of 8 bytes: 82 in all, with the
    // pixels starting at 66.
    ASSERT_EQ(bmp.size(), 14u + 40 + 12 + 2 * 8);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le(bmp, 2, 4), bmp.size());
    EXPECT_EQ(le(bmp, 10, 4), 66u);
    EXPECT_EQ(le(bmp, 14, 4), 40u);
    EXPECT_EQ(le(bmp, 18, 4), 3u);
    EXPECT_EQ(le(bmp, 22, 4), 2u); // rows bottom first
    EXPECT_EQ(le(bmp, 28, 2), 16u);
    EXPECT_EQ(le(bmp, 30, 4), 3u); // BI_BITFIELDS
    EXPECT_EQ(le(bmp, 54, 4), 0xF800u);
    EXPECT_EQ(le(bmp, 58, 4), 0x07E0u);
    EXPECT_EQ(le(bmp, 62, 4), 0x001Fu);
    // Each row: 6 bytes of pixels and 2 of padding; the first stored row is the bottom one.
    EXPECT_EQ(le(bmp, 66, 2), 0x003Fu);
    EXPECT_EQ(le(bmp, 66 + 6, 2), 0u);
    // The second stored row starts one pitch later, at 74, and is the red top row.
    EXPECT_EQ(le(bmp, 66 + 8, 2), 0xF820u);
    // The same pixels through the helper, which has to undo the bottom-first order.
    EXPECT_EQ(pixel(bmp, 2, 0), 0xF820);
    EXPECT_EQ(pixel(bmp, 0, 1), 0x003F);
}

TEST_F(SkincArtworkTest, A16BitBitmapIsTakenAsItIs)
{
    // Rows top first on input; the output stores them bottom first, same pixels.
    std::vector<uint16_t> pixels = { 0xF81F, 0x1234, 0xFFFF, 0x0001, 0x8410, 0x0020 };
    write("given.bmp", bitmap_16(3, pixels));
    // Treated like opaque PNG pixels, 0x0001 would come back as 0x0021 and 0xF81F as 0xF83F, so
    // equal values show that no solid bit was added.
    std::vector<uint8_t> bmp = convert("given.bmp");
    ASSERT_FALSE(bmp.empty());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixel(bmp, x, y), pixels[size_t(y) * 3 + x]) << x << "," << y;
    }
}

TEST_F(SkincArtworkTest, RefusesWhatIsNotAPicture)
{
    write("fake.png", "not a png at all");
    ProgramResult result
        = run({ "build", write("art.skin.txt", "A {\n  src = \"fake.png\"\n}\n").string(), (dir() / "out").string() });
    EXPECT_EQ(result.end.status, 1);
    // The message has to lead to the src line, the second of the skin source, as well as name the
    // node and the picture.
    EXPECT_NE(result.err.find("art.skin.txt:2: node A: picture fake.png: not a readable PNG"), std::string::npos)
        << result.err;
    // No pic.gif is ever written, so this refusal has to rest on the file name's extension and not
    // on its content.
    ProgramResult other
        = run({ "build", write("b.skin.txt", "A {\n  src = \"pic.gif\"\n}\n").string(), (dir() / "out").string() });
    EXPECT_NE(other.err.find("artwork must be a .png"), std::string::npos) << other.err;
}

}
