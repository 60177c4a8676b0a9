/*
 * Exercises opening, reading, writing and positioning of files on a temporary device, including
 * what a closed file answers and who may share an open one. The code under test is given device
 * paths, while the fixture prepares and inspects the same files through the host's file system.
 * That second route shows what really reached the disk, apart from what DiskFile reports.
 */
#include "core/disk_file.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class DiskFileTest : public ::testing::Test {
protected:
    // The host-side location of what the tests open as /Temp/name.
    std::filesystem::path temp(const char* name) const { return m_device.files() / "Temp" / name; }
    void put(const char* name, std::string_view bytes) const { m_device.write_file(temp(name), bytes); }
    std::string contents(const char* name) const { return m_device.read_file(temp(name)); }
    bool exists(const char* name) const { return std::filesystem::exists(temp(name)); }

    // Reads from the current position, not from the start: after a seek it returns just the rest.
    // The buffer is sized for the whole file and then cut to the count actually read.
    static std::string read_all(DiskFile& file)
    {
        std::string bytes(size_t(file.size()), '\0');
        bytes.resize(file.read(bytes.data(), bytes.size()));
        return bytes;
    }

    TempDevice m_device;
};

TEST_F(DiskFileTest, ReadOpensOnlyAnExistingFile)
{
    DiskFile file;
    EXPECT_FALSE(file.open(u"/Temp/missing.bin", FileMode::Read));
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(exists("missing.bin"));

    put("data.bin", "0123456789");
    ASSERT_TRUE(file.open(u"/Temp/data.bin", FileMode::Read));
    EXPECT_EQ(read_all(file), "0123456789");
    // A file opened for reading refuses the write by reporting 0 bytes, and its contents stay
    // untouched.
    EXPECT_EQ(file.write("x", 1), 0u);
    EXPECT_EQ(contents("data.bin"), "0123456789");
}

TEST_F(DiskFileTest, WriteCreatesOrTruncates)
{
    put("data.bin", "old contents");
    DiskFile file;
    ASSERT_TRUE(file.open(u"/Temp/data.bin", FileMode::Write));
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.write("new", 3), 3u);
    file.close();
    EXPECT_EQ(contents("data.bin"), "new");

    // Backslashes work as well as the forward slashes used elsewhere.
    ASSERT_TRUE(file.open(u"\\Temp\\fresh.bin", FileMode::Write));
    file.close();
    EXPECT_TRUE(exists("fresh.bin"));
    EXPECT_EQ(contents("fresh.bin"), "");
}

TEST_F(DiskFileTest, AppendCreatesAMissingFileAndWritesAtTheEndOfAnExistingOne)
{
    DiskFile file;
    ASSERT_TRUE(file.open(u"/Temp/new.txt", FileMode::Append));
    EXPECT_EQ(file.size(), 0);
    file.close();
    EXPECT_TRUE(exists("new.txt"));
    EXPECT_EQ(contents("new.txt"), "");

    put("old.txt", "abc");
    ASSERT_TRUE(file.open(u"/Temp/old.txt", FileMode::Append));
    // The position starts at the end of the old contents, so the first write lands after "abc".
    EXPECT_EQ(file.tell(), 3);
    EXPECT_EQ(file.write("def", 3), 3u);
    file.close();
    EXPECT_EQ(contents("old.txt"), "abcdef");
}

TEST_F(DiskFileTest, ReadWriteKeepsTheContentsAndDoesBoth)
{
    put("data.bin", "0123456789");
    DiskFile file;
    ASSERT_TRUE(file.open(u"/Temp/data.bin", FileMode::ReadWrite));
    EXPECT_EQ(file.size(), 10);
    // Writing in the middle replaces bytes and doesn't insert: positions 4 and 5 become "ab" and
    // the size stays 10.
    ASSERT_TRUE(file.seek(4));
    EXPECT_EQ(file.write("ab", 2), 2u);
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(read_all(file), "0123ab6789");

    // The object still has data.bin open here; opening another file on it has to work without a
    // close in between.
    ASSERT_TRUE(file.open(u"/Temp/other.bin", FileMode::ReadWrite));
    EXPECT_TRUE(exists("other.bin"));
}

TEST_F(DiskFileTest, PositionMovesBySeekSkipAndReads)
{
    put("data.bin", "0123456789");
    DiskFile file;
    ASSERT_TRUE(file.open(u"/Temp/data.bin", FileMode::Read));
    EXPECT_TRUE(file.seek(4));
    EXPECT_EQ(file.tell(), 4);
    // skip returns the distance moved: 4 + 3 = 7, then 7 - 2 = 5, so the next byte read is '5' and
    // the position becomes 6.
    EXPECT_EQ(file.skip(3), 3);
    EXPECT_EQ(file.skip(-2), -2);
    char byte = 0;
    EXPECT_EQ(file.read(&byte, 1), 1u);
    EXPECT_EQ(byte, '5');
    EXPECT_EQ(file.tell(), 6);
    // Before the start is no position: nothing moves.
    EXPECT_EQ(file.skip(-100), 0);
    EXPECT_EQ(file.tell(), 6);
    EXPECT_FALSE(file.seek(-1));
    // The end itself is a valid position, where a read gives 0 bytes.
    ASSERT_TRUE(file.seek(10));
    EXPECT_EQ(file.read(&byte, 1), 0u);
    EXPECT_EQ(file.size(), 10);
}

TEST_F(DiskFileTest, AClosedFileDoesNothing)
{
    DiskFile file;
    char byte = 0;
    EXPECT_EQ(file.read(&byte, 1), 0u);
    EXPECT_EQ(file.write("x", 1), 0u);
    EXPECT_EQ(file.skip(1), 0);
    EXPECT_FALSE(file.seek(0));
    EXPECT_EQ(file.tell(), 0);
    EXPECT_EQ(file.size(), 0);
    EXPECT_FALSE(file.flush());

    put("data.bin", "x");
    ASSERT_TRUE(file.open(u"/Temp/data.bin", FileMode::Read));
    EXPECT_EQ(file.read(&byte, 0), 0u);
}

TEST_F(DiskFileTest, NamesMatchIgnoringCaseThroughTheFolderMacro)
{
    // Stored in lower case and opened in upper case below, with %app_path% standing for this
    // folder.
    m_device.write_file(m_device.files() / "Program Files" / "Pellora" / "french.lng", "Help=Aide\n");
    DiskFile file;
    ASSERT_TRUE(file.open(u"%app_path%/FRENCH.lng", FileMode::Read));
    EXPECT_EQ(read_all(file), "Help=Aide\n");
}

TEST_F(DiskFileTest, OthersMayReadButNotWriteWhileOneWrites)
{
    DiskFile writer;
    ASSERT_TRUE(writer.open(u"/Temp/shared.txt", FileMode::Write));
    EXPECT_EQ(writer.write("line", 4), 4u);
    // Flushing makes the line visible to the reader while the writer stays open.
    ASSERT_TRUE(writer.flush());

    DiskFile reader;
    ASSERT_TRUE(reader.open(u"/Temp/shared.txt", FileMode::Read));
    EXPECT_EQ(read_all(reader), "line");

    // Any mode that can write is refused while the writer is open. The refusal has to come before
    // truncation, or FileMode::Write would empty the file that the check after the loop still
    // expects to hold "line".
    for (FileMode mode : { FileMode::Write, FileMode::Append, FileMode::ReadWrite }) {
        DiskFile second;
        EXPECT_FALSE(second.open(u"/Temp/shared.txt", mode)) << int(mode);
    }
    EXPECT_EQ(contents("shared.txt"), "line");

    writer.close();
    DiskFile after;
    // The reader is still open at this point, so only the other writer had blocked this.
    EXPECT_TRUE(after.open(u"/Temp/shared.txt", FileMode::Append));
}

}
