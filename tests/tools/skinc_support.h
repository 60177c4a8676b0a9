/*
 * Support for tests that drive skinc as a child process. A test writes sources into a scratch
 * folder, runs the tool on them, then reads the output back as raw bytes or as a loaded SkinImage.
 * The folder lives as long as the fixture object. bitmap_16 builds a picture in memory, in the
 * same string form that write() takes.
 */
#pragma once
#include "host/text.h"
#include "skin/skin_image.h"
#include "support/child_process.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Runs the built skinc in a scratch folder of its own.
class SkincTest : public ::testing::Test {
protected:
    SkincTest()
    {
        // A random suffix keeps fixtures that run at the same time in separate folders.
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() / ("skinc_test_" + std::to_string(random()));
        std::filesystem::create_directories(m_dir);
    }
    ~SkincTest() override
    {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    static std::string skinc() { return PELLORA_BINARY_DIR "/tools/skinc/skinc"; }
    static std::filesystem::path test_skin() { return PELLORA_SOURCE_DIR "/tests/skin/data/test.skin.txt"; }

    ProgramResult run(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv { skinc() };
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv);
    }

    // Builds a source into out/; fails the test with skinc's message if it refuses.
    void build(const std::filesystem::path& source, const std::filesystem::path& out) const
    {
        // The ASSERT below leaves only build() itself; the calling test runs on with the failure
        // recorded.
        ProgramResult result = run({ "build", source.string(), out.string() });
        ASSERT_TRUE(result.end.ok()) << result.err;
    }

    std::filesystem::path write(const std::string& name, const std::string& text) const
    {
        std::filesystem::path file = m_dir / name;
        // Lets name contain subfolders, such as a/b.txt, which an ofstream does not create.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << text;
        return file;
    }

    static std::vector<uint8_t> read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static SkinImage load(const std::filesystem::path& file)
    {
        SkinImage image;
        EXPECT_EQ(image.load(read(file), u"test.skin"), SkinImage::LoadResult::Loaded)
            << host::to_utf8(image.problem());
        return image;
    }

    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

// A 16-bit bitmap as the program reads it, rows top first (negative height).
inline std::string bitmap_16(int width, const std::vector<uint16_t>& pixels, uint16_t bits = 16)
{
    int height = int(pixels.size()) / width;
    // Bitmap rows are padded to a multiple of four bytes: width 3 gives 6 + 3 = 9, masked to 8.
    int pitch = (width * 2 + 3) & ~3;
    // A 14-byte file header plus a 40-byte info header make 54; fields not set below stay zero.
    std::string bytes(54 + size_t(pitch) * height, '\0');
    // Writes the low size bytes of value, least significant first.
    auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(-height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            put(54 + size_t(pitch) * y + 2 * x, pixels[size_t(y) * width + x], 2);
    }
    return bytes;
}
