/*
 * Exercises the device's file calls, which take paths with backslashes, ignore case and map them
 * into the files folder of a temporary device. The tests write through these calls and look at the
 * real directory, or the other way round, so that both sides of the mapping are checked. They
 * cover lookup by spelling, paths that try to leave the device, open modes, sharing between
 * writers and readers, searching, and renaming and deleting. The fixture's read_all and write_all
 * each open and close a file of their own, so no handle is left to get in the way of the next
 * step.
 */
#include "host/files.h"
#include "host/text.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace host;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    // Gives the whole file, or a marker text when it cannot be opened, so that a refused file is
    // not taken for an empty one. A failed read returns -1, which is raised to 0 and gives an
    // empty text.
    std::string read_all(std::u16string_view path)
    {
        File file;
        if (!file.open(path, FileAccess::Read, FileCreation::OpenExisting))
            return "<cannot open>";
        std::string bytes(size_t(file.size().value_or(0)), '\0');
        bytes.resize(size_t(std::max<int64_t>(file.read(bytes.data(), int64_t(bytes.size())), 0)));
        return bytes;
    }
    // True only if every byte was written. The file closes on return, which lets the next writer
    // in.
    bool write_all(std::u16string_view path, std::string_view bytes, FileCreation creation = FileCreation::CreateAlways)
    {
        File file;
        return file.open(path, FileAccess::Write, creation)
            && file.write(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
    }

    TempDevice m_device;
};

}

TEST_F(FilesTest, EveryComponentMatchesIgnoringCase)
{
    m_device.write_file("files/Program Files/Pellora/french.lng", "Cancel\tAnnuler\n");
    EXPECT_EQ(read_all(u"\\Program Files\\Pellora\\FRENCH.lng"), "Cancel\tAnnuler\n");
    EXPECT_EQ(read_all(u"/PROGRAM FILES/pellora/French.LNG"), "Cancel\tAnnuler\n");
    EXPECT_EQ(native_path(u"\\program files\\PELLORA\\french.LNG", false),
        fs::canonical(m_device.files() / "Program Files/Pellora/french.lng"));

    // A new file keeps the spelling given, inside the folder that exists.
    ASSERT_TRUE(write_all(u"\\TEMP\\New.TXT", "x"));
    EXPECT_TRUE(fs::exists(m_device.files() / "Temp/New.TXT"));
    EXPECT_TRUE(exists(u"\\temp\\new.txt"));
    EXPECT_FALSE(exists(u"\\temp\\other.txt"));
    EXPECT_FALSE(write_all(u"\\NoSuchFolder\\x.txt", "x"));
    EXPECT_TRUE(is_directory(u"\\windows\\start menu"));
    EXPECT_EQ(device_path_of(m_device.files() / "Temp/New.TXT"), u"\\Temp\\New.TXT");

    // Where two spellings stand side by side, the exact one wins, else the
    // first in name order, on every part of the path.
    m_device.write_file("files/Temp/Case/Notes.txt", "upper");
    m_device.write_file("files/Temp/Case/notes.txt", "lower");
    m_device.write_file("files/Temp/case/notes.txt", "other folder");
    EXPECT_EQ(read_all(u"\\Temp\\Case\\notes.txt"), "lower");
    EXPECT_EQ(read_all(u"\\Temp\\Case\\Notes.txt"), "upper");
    // No file has this exact spelling. Notes.txt comes first in name order, capitals before small
    // letters, so its text is expected.
    EXPECT_EQ(read_all(u"\\Temp\\Case\\NOTES.TXT"), "upper");
    EXPECT_EQ(read_all(u"\\Temp\\case\\notes.txt"), "other folder");
    // Each part is settled on its own: CASE has no exact match and takes the folder Case, where
    // notes.txt then matches exactly.
    EXPECT_EQ(read_all(u"\\Temp\\CASE\\notes.txt"), "lower");
}

TEST_F(FilesTest, NoPathLeavesTheDevice)
{
    // Lies in the device's root, beside the files folder and so outside what device paths may
    // reach.
    m_device.write_file("secret.txt", "outside");
    m_device.write_file("files/Temp/inside.txt", "inside");
    // Going up is allowed as long as the path stays below the files folder.
    EXPECT_EQ(read_all(u"\\Temp\\..\\Temp\\inside.txt"), "inside");
    EXPECT_EQ(read_all(u"\\Temp\\.\\inside.txt"), "inside");
    // The fourth path climbs out and comes back to a file that is inside. It is refused all the
    // same: it is the way that counts, not just where it ends.
    for (std::u16string_view path : { u"\\..\\secret.txt", u"\\Temp\\..\\..\\secret.txt", u"..\\secret.txt",
             u"\\Temp\\..\\..\\files\\Temp\\inside.txt", u"/../../../../etc/passwd" }) {
        EXPECT_FALSE(native_path(path, true)) << to_utf8(path);
        File file;
        EXPECT_FALSE(file.open(path, FileAccess::Read, FileCreation::OpenExisting)) << to_utf8(path);
        // Tried for writing as well, since this mode would create or empty a file outside.
        EXPECT_FALSE(file.open(path, FileAccess::Write, FileCreation::CreateAlways)) << to_utf8(path);
    }
    // Nor through a symbolic link, whether it names a folder or a file.
    fs::create_directory_symlink(m_device.root(), m_device.files() / "Temp/up");
    fs::create_symlink(m_device.root() / "secret.txt", m_device.files() / "Temp/link.txt");
    EXPECT_FALSE(native_path(u"\\Temp\\up\\secret.txt", true));
    EXPECT_FALSE(native_path(u"\\Temp\\link.txt", true));
    EXPECT_EQ(read_all(u"\\Temp\\link.txt"), "<cannot open>");
    EXPECT_EQ(read_all(u"\\Temp\\up\\secret.txt"), "<cannot open>");
    // The lookup that ignores case goes through the real directory entries and must stop at the
    // link as well.
    EXPECT_EQ(read_all(u"\\TEMP\\UP\\SECRET.TXT"), "<cannot open>");
    EXPECT_FALSE(write_all(u"\\Temp\\up\\secret.txt", "overwritten"));
    // A refused write must not have emptied the target on its way to failing.
    EXPECT_EQ(m_device.read_file("secret.txt"), "outside");
}

TEST_F(FilesTest, TheOpenModesCreateTruncateAndKeep)
{
    File file;
    EXPECT_FALSE(file.open(u"\\Temp\\x.txt", FileAccess::Read, FileCreation::OpenExisting));
    ASSERT_TRUE(write_all(u"\\Temp\\x.txt", "first line\n"));
    // Shorter than the text before it. Without the truncation the file would read second, then
    // ine, the rest of the old line.
    ASSERT_TRUE(write_all(u"\\Temp\\x.txt", "second\n"));
    EXPECT_EQ(read_all(u"\\Temp\\x.txt"), "second\n");

    // Append: open always, then go to the end.
    ASSERT_TRUE(file.open(u"\\Temp\\x.txt", FileAccess::Write, FileCreation::OpenAlways));
    // Seeking returns the new position, here the length of the seven bytes written before.
    EXPECT_EQ(file.seek(0, SeekFrom::End), 7);
    EXPECT_EQ(file.write("more\n", 5), 5);
    file.close();
    EXPECT_EQ(read_all(u"\\Temp\\x.txt"), "second\nmore\n");

    // The same mode makes a file that is missing, and it starts out empty.
    ASSERT_TRUE(file.open(u"\\Temp\\new.txt", FileAccess::Write, FileCreation::OpenAlways));
    EXPECT_EQ(file.size(), 0);
    file.close();

    ASSERT_TRUE(file.open(u"\\Temp\\x.txt", FileAccess::ReadWrite, FileCreation::OpenAlways));
    char bytes[6] = {};
    EXPECT_EQ(file.read(bytes, 6), 6);
    EXPECT_EQ(std::string(bytes, 6), "second");
    EXPECT_EQ(file.tell(), 6);
    // Four back from 6 is 2, the place of the c in second. The write replaces that byte, so the
    // size stays 7 + 5 = 12.
    EXPECT_EQ(file.seek(-4, SeekFrom::Current), 2);
    EXPECT_EQ(file.write("C", 1), 1);
    EXPECT_EQ(file.size(), 12);
    EXPECT_TRUE(file.flush());
    EXPECT_TRUE(sync_file(file));
    file.close();
    EXPECT_EQ(read_all(u"\\Temp\\x.txt"), "seCond\nmore\n");
    // Reading a closed file gives -1, which tells it from the 0 of an end of file.
    EXPECT_EQ(file.read(bytes, 1), -1);
    EXPECT_FALSE(file.open(u"\\Temp", FileAccess::Read, FileCreation::OpenExisting));
}

TEST_F(FilesTest, ASecondWriterFailsAndLeavesTheFileAlone)
{
    File log;
    ASSERT_TRUE(log.open(u"\\Temp\\Pellora.exe.txt", FileAccess::Write, FileCreation::CreateAlways));
    // Two bytes to lose: the size check further down shows whether a refused open emptied the
    // file.
    ASSERT_EQ(log.write("\xFF\xFE", 2), 2);

    File second;
    // Another spelling still leads to the same file, so it cannot be used to get a second writer.
    EXPECT_FALSE(second.open(u"\\Temp\\pellora.exe.TXT", FileAccess::Write, FileCreation::CreateAlways));
    EXPECT_FALSE(second.open(u"\\Temp\\Pellora.exe.txt", FileAccess::ReadWrite, FileCreation::OpenAlways));
    EXPECT_TRUE(second.open(u"\\Temp\\Pellora.exe.txt", FileAccess::Read, FileCreation::OpenExisting));
    second.close();

    // The rule has to hold between processes too. The child ends with 0 when the writer is refused
    // and the reader let in, 1 when the writer got in and 2 when the reader did not.
    ChildResult child = run_in_child([] {
        File file;
        bool writer = file.open(u"\\Temp\\Pellora.exe.txt", FileAccess::Write, FileCreation::CreateAlways);
        File reader;
        bool read = reader.open(u"\\Temp\\Pellora.exe.txt", FileAccess::Read, FileCreation::OpenExisting);
        return writer ? 1 : read ? 0 : 2;
    });
    EXPECT_TRUE(child.ok()) << child.status;
    EXPECT_EQ(log.size(), 2); // the failed CREATE_ALWAYS did not truncate it

    // Closing the first writer gives the file free, and now the same mode does empty it.
    log.close();
    EXPECT_TRUE(second.open(u"\\Temp\\Pellora.exe.txt", FileAccess::Write, FileCreation::CreateAlways));
    EXPECT_EQ(second.size(), 0);
}

TEST_F(FilesTest, FindListsMatchesIgnoringCase)
{
    for (const char* name : { "german.lng", "FRENCH.LNG", "english.lng.bak", "a.txt", "ab.txt" })
        m_device.write_file(std::string("files/Program Files/Pellora/") + name, "x");
    fs::create_directories(m_device.files() / "Program Files/Pellora/skins/bin");

    // Marks folders with a slash, so one comparison checks names, kinds and order.
    auto names = [](std::u16string_view pattern) {
        std::vector<std::string> out;
        for (const FindEntry& entry : find(pattern))
            out.push_back(to_utf8(entry.name) + (entry.directory ? "/" : ""));
        return out;
    };
    using List = std::vector<std::string>;
    // The pattern must cover the whole name, so english.lng.bak is left out. The order ignores
    // case, or the names further down would start with FRENCH.LNG.
    EXPECT_EQ(names(u"\\Program Files\\Pellora\\*.lng"), (List { "FRENCH.LNG", "german.lng" }));
    EXPECT_EQ(names(u"\\program files\\PELLORA\\?.TXT"), (List { "a.txt" }));
    // A star also lists the two dot entries, but goes no deeper: the folder inside skins is not
    // there.
    EXPECT_EQ(names(u"\\Program Files\\Pellora\\*"),
        (List { "./", "../", "a.txt", "ab.txt", "english.lng.bak", "FRENCH.LNG", "german.lng", "skins/" }));
    EXPECT_EQ(names(u"\\Program Files\\Pellora\\do_not_search"), List {});
    // A name without wildcards finds the folder itself, not what is in it.
    EXPECT_EQ(names(u"\\Program Files\\Pellora\\SKINS"), (List { "skins/" }));
    EXPECT_EQ(names(u"\\Program Files\\Nowhere\\*"), List {});
    EXPECT_EQ(names(u"\\Temp"), (List { "Temp/" }));
    EXPECT_EQ(names(u"\\..\\*"), List {});
}

TEST_F(FilesTest, RenameReplacesAndDeleteRemoves)
{
    ASSERT_TRUE(write_all(u"\\Program Files\\Pellora\\cache", "old"));
    ASSERT_TRUE(write_all(u"\\Program Files\\Pellora\\cache.tmp", "new"));
    File reader;
    // Opened before the rename and kept open across it, to see which file it reads afterwards.
    ASSERT_TRUE(reader.open(u"\\Program Files\\Pellora\\cache", FileAccess::Read, FileCreation::OpenExisting));

    // The target is given in capitals but must find the existing cache and take its place.
    EXPECT_TRUE(rename_replace(u"\\Program Files\\Pellora\\cache.tmp", u"\\Program Files\\Pellora\\CACHE"));
    EXPECT_EQ(read_all(u"\\Program Files\\Pellora\\cache"), "new");
    EXPECT_FALSE(exists(u"\\Program Files\\Pellora\\cache.tmp"));
    EXPECT_FALSE(fs::exists(m_device.files() / "Program Files/Pellora/CACHE")); // replaced, not beside it
    char old[3];
    EXPECT_EQ(reader.read(old, 3), 3); // an open reader keeps the file it had
    EXPECT_EQ(std::string(old, 3), "old");
    EXPECT_FALSE(rename_replace(u"\\Program Files\\Pellora\\missing", u"\\Temp\\x"));

    EXPECT_TRUE(delete_file(u"\\program files\\pellora\\CACHE"));
    EXPECT_FALSE(exists(u"\\Program Files\\Pellora\\cache"));
    EXPECT_FALSE(delete_file(u"\\Program Files\\Pellora\\cache"));
    // A folder is not deleted as a file; remove_directory is the call for that.
    EXPECT_FALSE(delete_file(u"\\Temp"));

    EXPECT_TRUE(create_directory(u"\\Temp\\Sub"));
    // The folder is there under another spelling. Making it again fails, so no twin differing only
    // in case appears.
    EXPECT_FALSE(create_directory(u"\\temp\\sub"));
    EXPECT_TRUE(remove_directory(u"\\TEMP\\SUB"));
}

TEST(Files, SpecialFoldersAndTheModulePath)
{
    TempDevice device;
    EXPECT_EQ(module_file_name(), u"\\Program Files\\Pellora\\Pellora.exe");
    // Each of these must give a folder that exists on a new device, without the test having made
    // it.
    for (int csidl : { 2, 5, 7, 11, 36, 38 }) {
        std::u16string folder = special_folder(csidl);
        ASSERT_FALSE(folder.empty()) << csidl;
        EXPECT_TRUE(is_directory(folder)) << to_utf8(folder);
    }
    EXPECT_EQ(special_folder(5), u"\\My Documents");
    EXPECT_EQ(special_folder(36), u"\\Windows");
    EXPECT_EQ(special_folder(38), u"\\Program Files");
    // A number with no folder behind it gives an empty path.
    EXPECT_EQ(special_folder(1), u"");
}
