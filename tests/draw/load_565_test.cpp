/*
 * Builds 16-bit bitmap files byte by byte, stores them on a temporary device and checks what
 * load_565 makes of them. The bitmap helper writes the headers and rows, the fixture's load saves
 * the bytes and runs the loader, and pixels_of reads the result back top row first for comparison
 * with s_image. A refused file must yield a PictureRef equal to a default one, and a line in the
 * log.
 */
#include "support/log_capture.h"
#include "draw/bitmap_picture.h"
#include "draw/load_565.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Low byte first, the order of a bitmap file; bits above the low 16 are dropped.
void put16(std::string& bytes, uint32_t value)
{
    bytes.push_back(char(value & 0xFF));
    bytes.push_back(char((value >> 8) & 0xFF));
}
void put32(std::string& bytes, uint32_t value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

// A bitmap file: rows given top row first, stored as the sign of the
// height says, each padded to 4 bytes with `pad` bytes.
std::string bitmap(
    int width, int height, const std::vector<std::vector<uint16_t>>& rows, int bits = 16, uint32_t gap = 0)
{
    std::string bytes = "BM";
    // Rounds a row up to whole 32-bit units: three pixels are 48 bits, (48 + 31) / 32 is 2, so 8
    // bytes of which the last 2 are padding.
    int stride = (16 * width + 31) / 32 * 4;
    put32(bytes, 0);
    put32(bytes, 0);
    put32(bytes, 54 + gap);
    put32(bytes, 40);
    put32(bytes, uint32_t(width));
    put32(bytes, uint32_t(height));
    put16(bytes, 1);
    put16(bytes, uint16_t(bits));
    bytes.append(24, '\0');
    bytes.append(gap, '\x77');
    // The rows given decide how many are written, not the height, so a header can promise pixels
    // that the file does not hold.
    int count = int(rows.size());
    for (int i = 0; i < count; ++i) {
        const std::vector<uint16_t>& row = rows[height < 0 ? i : count - 1 - i];
        for (uint16_t pixel : row)
            put16(bytes, pixel);
        bytes.append(size_t(stride - width * 2), '\xAB');
    }
    return bytes;
}

const std::vector<std::vector<uint16_t>> s_image = {
    { 0x0001, 0x0002, 0x0003 },
    { 0x0101, 0x0102, 0x0103 },
};

class Load565 : public testing::Test {
protected:
    PictureRef load(const std::string& bytes)
    {
        // Each call overwrites the same file; the loader gets the path without the extension.
        m_device.write_file("files/Temp/picture.bmp", bytes);
        return load_565(u"\\Temp\\picture", m_slot);
    }
    std::vector<std::vector<uint16_t>> pixels_of(const PictureRef& ref) const
    {
        const auto& picture = static_cast<const BitmapPicture&>(*ref.picture);
        std::vector<std::vector<uint16_t>> rows(size_t(picture.size().y));
        for (int y = 0; y < picture.size().y; ++y)
            for (int x = 0; x < picture.size().x; ++x)
                rows[y].push_back(picture.surface().pixel(x, y));
        return rows;
    }

    TempDevice m_device;
    RefPtr<Picture> m_slot;
};

TEST_F(Load565, BottomUpAndTopDownFilesLoadTheSamePixels)
{
    PictureRef bottom_up = load(bitmap(3, 2, s_image));
    EXPECT_EQ(pixels_of(bottom_up), s_image);
    PictureRef top_down = load(bitmap(3, -2, s_image));
    EXPECT_EQ(pixels_of(top_down), s_image);
    EXPECT_EQ(top_down.picture->name(), u"\\Temp\\picture");
}

TEST_F(Load565, ThreePixelRowsAreStoredInEightBytes)
{
    std::string bytes = bitmap(3, 2, s_image);
    EXPECT_EQ(bytes.size(), 54u + 2 * 8);
    // The header may be longer than 40 bytes: the pixel offset is followed.
    PictureRef ref = load(bitmap(3, 2, s_image, 16, 68));
    EXPECT_EQ(pixels_of(ref), s_image);
}

TEST_F(Load565, TheWholePictureIsTheMiddleAndGoesIntoTheSlot)
{
    PictureRef ref = load(bitmap(3, 2, s_image));
    EXPECT_EQ(ref.start, (Point { 0, 0 }));
    EXPECT_EQ(ref.mid_start, (Point { 0, 0 }));
    EXPECT_EQ(ref.mid_end, (Point { 3, 2 }));
    EXPECT_EQ(ref.end, (Point { 3, 2 }));
    EXPECT_EQ(ref.shift, 0);
    EXPECT_EQ(ref.picture.get(), m_slot.get());
}

TEST_F(Load565, BadFilesAreRefusedWithTheLogLineAndDrawNothing)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string truncated = bitmap(3, 2, s_image);
    // Of 70 bytes 61 remain, so both headers are whole but only 7 of the 16 pixel bytes are there.
    truncated.resize(truncated.size() - 9);
    // The last case asks for 20,000,000,000 bytes, which does not fit in 32 bits, so a size check
    // in narrow arithmetic could be fooled. The most negative height has no positive counterpart
    // in 32 bits.
    const Case cases[] = {
        { "8 bits", bitmap(3, 2, s_image, 8) },
        { "24 bits", bitmap(3, 2, s_image, 24) },
        { "empty", "" },
        { "header only", bitmap(3, 2, s_image).substr(0, 54) },
        { "truncated pixels", truncated },
        { "zero width", bitmap(0, 2, {}) },
        { "zero height", bitmap(3, 0, {}) },
        { "negative width", bitmap(-3, 2, {}) },
        { "most negative height", bitmap(3, int(0x80000000), {}) },
        { "larger than the file", bitmap(100000, 100000, s_image) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log(m_device);
        m_slot = RefPtr<Picture>();
        PictureRef ref = load(c.bytes);
        EXPECT_EQ(ref, PictureRef());
        EXPECT_FALSE(m_slot);
        EXPECT_NE(log.text().find("load_565 \\Temp\\picture is not 16bit bitmap\n"), std::string::npos);
    }
}

TEST_F(Load565, MissingFileIsRefused)
{
    LogCapture log(m_device);
    PictureRef ref = load_565(u"\\Temp\\nothing", m_slot);
    // Even a refused reference holds a picture, an empty one, so callers can ask its size.
    EXPECT_EQ(ref.picture->size(), (Point { 0, 0 }));
    EXPECT_EQ(log.text(), "load_565 \\Temp\\nothing is not 16bit bitmap\n");
}

}
