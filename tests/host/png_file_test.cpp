/*
 * Writes surfaces to PNG files and reads them back, expecting the same pixels, and checks that
 * each kind of failure leaves an explanation in the error string. The files live in a scratch
 * directory that is made before each test and removed after it.
 */
#include "host/png_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace {

class PngFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's files.
        m_dir = std::filesystem::temp_directory_path() / ("pellora-png-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
};

TEST_F(PngFile, WrittenPixelsReadBackUnchanged)
{
    // A width of 37 needs 74 bytes and is padded to 76, so padding bytes that slipped into the
    // picture would show.
    auto surface = host::PixelSurface::create(37, 11);
    // The fixed seed gives the same picture on every run.
    std::mt19937 random(5);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            surface->set_pixel(x, y, uint16_t(random()));
    surface->set_pixel(0, 0, 0xFFFF);
    std::string error;
    ASSERT_TRUE(host::write_png(*surface, m_dir / "a.png", error)) << error;
    auto back = host::read_png(m_dir / "a.png", error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width(), 37);
    ASSERT_EQ(back->height(), 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(back->pixel(x, y), surface->pixel(x, y)) << x << ", " << y;
}

TEST_F(PngFile, FailuresSayWhy)
{
    std::string error;
    auto empty = host::PixelSurface::create(0, 0);
    EXPECT_FALSE(host::write_png(*empty, m_dir / "e.png", error));
    EXPECT_FALSE(error.empty());

    auto surface = host::PixelSurface::create(2, 2);
    error.clear();
    // The directory is missing, so the file cannot be created.
    EXPECT_FALSE(host::write_png(*surface, m_dir / "missing" / "x.png", error));
    EXPECT_FALSE(error.empty());

    error.clear();
    EXPECT_FALSE(host::read_png(m_dir / "none.png", error));
    EXPECT_FALSE(error.empty());

    std::ofstream(m_dir / "bad.png") << "not a picture at all";
    // Cleared so that the text found below must come from this call and not from the one before.
    error.clear();
    EXPECT_FALSE(host::read_png(m_dir / "bad.png", error));
    EXPECT_FALSE(error.empty());
}

}
