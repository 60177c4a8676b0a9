/*
 * Tests deleting, finding and starting files by device paths, with a temporary device as the file
 * system. Searches report to a visitor that records its calls, so both the order and the exact
 * spelling of the paths can be compared. Started programs run on their own, so scripts stand in
 * for them and leave their arguments in a file that the test waits for. The log is switched on for
 * those tests, because the logged line shows the path as it was resolved.
 */
#include "core/file_services.h"
#include "core/log.h"
#include "core/registry_access.h"
#include "support/log_capture.h"
#include "support/temp_device.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class Recorder final : public FileVisitor {
public:
    // A search is stopped at the call with this number, counting from 1. The default of -1 never
    // equals a count, so such a recorder lets the search run to its end.
    explicit Recorder(int stop_after = -1)
        : m_stop_after(stop_after)
    {
    }
    bool on_file(std::u16string_view path) override { return record(u"F ", path); }
    bool on_folder(std::u16string_view path) override { return record(u"D ", path); }

    std::vector<std::u16string> calls;

private:
    bool record(std::u16string_view kind, std::u16string_view path)
    {
        calls.push_back(std::u16string(kind) + std::u16string(path));
        return int(calls.size()) != m_stop_after;
    }
    int m_stop_after;
};

class FileServicesTest : public ::testing::Test {
protected:
    std::filesystem::path app() const { return m_device.files() / "Program Files" / "Pellora"; }
    // Creates the parent folders too, so a test can name a deep file without preparing the way.
    void put(const std::filesystem::path& path, std::string_view bytes = "x") const
    {
        std::filesystem::create_directories(path.parent_path());
        m_device.write_file(path, bytes);
    }

    TempDevice m_device;
};

TEST_F(FileServicesTest, RemoveFileDeletesAnExistingFile)
{
    put(app() / "cache");
    EXPECT_TRUE(remove_file(u"%app_path%/cache"));
    EXPECT_FALSE(std::filesystem::exists(app() / "cache"));
    // Deleting a file that is already gone reports failure.
    EXPECT_FALSE(remove_file(u"%app_path%/cache"));
}

TEST_F(FileServicesTest, PathExistsForFilesFoldersAndPatterns)
{
    put(app() / "help" / "index.html");
    EXPECT_TRUE(path_exists(u"%app_path%/help/index.html"));
    EXPECT_TRUE(path_exists(u"%app_path%/HELP"));
    // A pattern exists if something in the folder matches it, as *.html does here and *.lng does
    // not.
    EXPECT_TRUE(path_exists(u"%app_path%/help/*.html"));
    EXPECT_FALSE(path_exists(u"%app_path%/help/*.lng"));
    EXPECT_FALSE(path_exists(u"%app_path%/help/missing.html"));
    EXPECT_FALSE(path_exists(u"%app_path%/nowhere/index.html"));
}

TEST_F(FileServicesTest, ListsTheLanguageFilesAsTheLanguageMenuAsks)
{
    put(app() / "english.lng");
    put(app() / "FRENCH.LNG");
    put(app() / "readme.txt");
    put(app() / "old.lng" / "german.lng"); // a folder matching the pattern
    put(app() / "skins" / "bin" / "default.skin");

    // No folder matches "do_not_search", so none is reported. The folder old.lng isn't taken for a
    // file although its name fits the pattern, and german.lng inside it is not reached without
    // recursion.
    Recorder recorder;
    EXPECT_TRUE(find_files(recorder, u"%app_path%", u"*.lng", u"do_not_search", false));
    // The order in which a folder lists its entries isn't fixed, so the calls are sorted. Capitals
    // sort before small letters, which puts FRENCH.LNG first.
    std::sort(recorder.calls.begin(), recorder.calls.end());
    EXPECT_EQ(
        recorder.calls, (std::vector<std::u16string> { u"F %app_path%\\FRENCH.LNG", u"F %app_path%\\english.lng" }));
}

TEST_F(FileServicesTest, RecursionVisitsEachFolderAfterNamingIt)
{
    put(m_device.files() / "Temp" / "tree" / "a.txt");
    put(m_device.files() / "Temp" / "tree" / "sub" / "b.txt");
    put(m_device.files() / "Temp" / "tree" / "sub" / "deeper" / "c.txt");

    // Without recursion a matching subfolder is still reported, but nothing inside it.
    Recorder flat;
    EXPECT_TRUE(find_files(flat, u"\\Temp\\tree", u"*.txt", u"*", false));
    EXPECT_EQ(flat.calls, (std::vector<std::u16string> { u"F \\Temp\\tree\\a.txt", u"D \\Temp\\tree\\sub" }));

    Recorder deep;
    // The trailing backslash must not be doubled in the reported paths. Files of a folder come
    // before its subfolders, and each subfolder is followed by its own contents.
    EXPECT_TRUE(find_files(deep, u"\\Temp\\tree\\", u"*.txt", u"*", true));
    EXPECT_EQ(deep.calls,
        (std::vector<std::u16string> { u"F \\Temp\\tree\\a.txt", u"D \\Temp\\tree\\sub", u"F \\Temp\\tree\\sub\\b.txt",
            u"D \\Temp\\tree\\sub\\deeper", u"F \\Temp\\tree\\sub\\deeper\\c.txt" }));
}

TEST_F(FileServicesTest, AVisitorAnsweringFalseStopsTheWholeSearch)
{
    put(m_device.files() / "Temp" / "tree" / "sub" / "deeper" / "c.txt");
    put(m_device.files() / "Temp" / "tree" / "sub" / "later" / "d.txt");

    Recorder recorder(2); // stops at the second call: the first subfolder
    // The stop happens one level down, inside sub, and has to travel back up to make the outer
    // call return false. Which of the two subfolders comes second isn't fixed, so just the first
    // call is compared. Its path keeps the caller's forward slashes and joins the name with a
    // backslash.
    EXPECT_FALSE(find_files(recorder, u"/Temp/tree", u"*.txt", u"*", true));
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0], u"D /Temp/tree\\sub");
}

// Waits for a file that a started program writes; the program runs on its own.
std::string wait_for_file(const std::filesystem::path& path)
{
    // Waits up to 500 times 20 milliseconds, ten seconds in all. If the file never appears, the
    // text stays empty and the caller's comparison fails instead of hanging.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string text;
    // Up to 50 more tries, until the text ends with a line feed, the sign that the last line is
    // complete.
    for (int i = 0; i < 50; ++i) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            break;
        char buffer[4096];
        size_t n = std::fread(buffer, 1, sizeof(buffer), file);
        std::fclose(file);
        text.assign(buffer, n);
        if (!text.empty() && text.back() == '\n')
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return text;
}

class ExecuteFileTest : public FileServicesTest {
protected:
    // The log follows its registry switch when log() is called, so the call after the write
    // applies the new value at once.
    void SetUp() override
    {
        ASSERT_TRUE(reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 1));
        log();
    }
    // Runs before the fixture's device is destroyed, so the log lets go of its file in time. The
    // environment variable belongs to the whole process and would otherwise reach later tests.
    void TearDown() override
    {
        unsetenv("PELLORA_OPEN");
        reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0);
        log();
    }

    // A script that writes its arguments, one a line, into `out`.
    std::filesystem::path recorder(const std::filesystem::path& script, const std::filesystem::path& out) const
    {
        // The script writes to a .part file and then renames it, so the waiting test never sees a
        // half-written result. The device's root, taken from PELLORA_DEVICE, follows the arguments
        // as the last line.
        put(script,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$PELLORA_DEVICE\" > '" + out.string() + ".part'\nmv '" + out.string()
                + ".part' '" + out.string() + "'\n");
        // Without the execute permission the script couldn't be started as a program.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script;
    }

    std::string log_text() const
    {
        std::string bytes = m_device.read_file("files/Temp/Pellora.exe.txt");
        return host::to_utf8(log_units(bytes));
    }
};

TEST_F(ExecuteFileTest, StartsADeviceProgramWithItsParameterText)
{
    std::filesystem::path out = m_device.root() / "program.out";
    recorder(app() / "tool.exe", out);

    // The parameter text contains spaces yet arrives as a single argument, since the script would
    // print separate arguments on separate lines.
    EXPECT_TRUE(execute_file(u"%app_path%/tool.exe", u"open:+7 916 123-45-67"));
    EXPECT_EQ(log_text(), "execute_file(\\Program Files\\Pellora\\tool.exe} {open:+7 916 123-45-67)\n");
    EXPECT_EQ(wait_for_file(out), "open:+7 916 123-45-67\n" + m_device.root().string() + "\n");
}

TEST_F(ExecuteFileTest, OpensADocumentThroughTheOpener)
{
    std::filesystem::path out = m_device.root() / "opener.out";
    std::filesystem::path opener = recorder(m_device.root() / "opener.sh", out);
    setenv("PELLORA_OPEN", opener.c_str(), 1);
    put(app() / "help" / "index.html", "<html></html>");

    EXPECT_TRUE(execute_file(u"%app_path%/help/index.html", u""));
    EXPECT_EQ(log_text(), "execute_file(\\Program Files\\Pellora\\help\\index.html} {)\n");
    std::string received = wait_for_file(out);
    std::string first_line = received.substr(0, received.find('\n'));
    // Compares the files and not the path texts, because the opener may receive another spelling
    // of the same location.
    EXPECT_TRUE(std::filesystem::equivalent(first_line, app() / "help" / "index.html")) << received;
}

TEST_F(ExecuteFileTest, ALinkReachesTheOpenerWithItsSlashes)
{
    std::filesystem::path out = m_device.root() / "link.out";
    std::filesystem::path opener = recorder(m_device.root() / "opener.sh", out);
    setenv("PELLORA_OPEN", opener.c_str(), 1);

    // A link is not a device path: its slashes stay as they are in the log and in the opener's
    // argument, whereas the document path above was logged with backslashes.
    EXPECT_TRUE(execute_file(u"https://korvane.example/brisbel/install?lang=ru", u""));
    EXPECT_EQ(log_text(), "execute_file(https://korvane.example/brisbel/install?lang=ru} {)\n");
    std::string received = wait_for_file(out);
    EXPECT_EQ(received.substr(0, received.find('\n')), "https://korvane.example/brisbel/install?lang=ru");
}

}
