/*
 * Starts programs, documents and links through shell_execute on a temporary device and compares
 * what the started process recorded. The fixture installs two recording shell scripts, one in
 * place of the device program and one as the opener that PELLORA_OPEN names. A test launches
 * something, waits for the script's output file and compares its lines. The output file is the one
 * channel back, since the started process is not a child the test can join. The environment
 * variable belongs to the whole process, so the fixture puts it back afterwards.
 */
#include "host/faults.h"
#include "host/files.h"
#include "host/shell.h"
#include "support/temp_device.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace host;
namespace fs = std::filesystem;

namespace {

// The started program runs on its own; wait (boundedly) for what it writes.
std::string wait_for_file(const fs::path& path)
{
    // A thousand sleeps of 10 ms bound the wait at about ten seconds; after that the marker text
    // makes the caller's comparison fail readably.
    for (int n = 0; n < 1000; ++n) {
        std::error_code error;
        if (fs::exists(path, error) && fs::file_size(path, error) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream in(path);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<nothing written>";
}

class ShellTest : public ::testing::Test {
protected:
    ShellTest()
    {
        // Prints one argument a line, then the device it was given.
        m_recorder = m_device.root() / "recorder.sh";
        write_script(m_recorder, m_device.root() / "opened.txt");
        std::string program = m_device.native("\\Program Files\\Pellora\\Pellora.exe").string();
        write_script(program, m_device.root() / "started.txt");
        const char* opener = std::getenv("PELLORA_OPEN");
        // The value is copied because setenv may invalidate the pointer from getenv. An empty
        // optional stands for "was not set", which the destructor must tell apart from an empty
        // value.
        m_saved_opener = opener ? std::optional<std::string>(opener) : std::nullopt;
        setenv("PELLORA_OPEN", m_recorder.c_str(), 1);
    }
    ~ShellTest() override
    {
        m_saved_opener ? setenv("PELLORA_OPEN", m_saved_opener->c_str(), 1) : unsetenv("PELLORA_OPEN");
        clear_faults();
    }
    void write_script(const fs::path& path, const fs::path& output)
    {
        // The lines go to a .part file that is renamed last, so the poller cannot see a
        // half-written result. Brackets around each argument show where it begins and ends.
        m_device.write_file(path,
            "#!/bin/sh\n"
            "out='"
                + output.string()
                + "'\n"
                  "for arg in \"$0\" \"$@\"; do printf '[%s]\\n' \"$arg\"; done > \"$out.part\"\n"
                  "printf 'device=%s\\n' \"$PELLORA_DEVICE\" >> \"$out.part\"\n"
                  "mv \"$out.part\" \"$out\"\n");
        fs::permissions(path, fs::perms(0755));
    }

    TempDevice m_device;
    fs::path m_recorder;
    std::optional<std::string> m_saved_opener;
};

}

TEST_F(ShellTest, ADeviceProgramGetsItsParametersAsOneArgument)
{
    // The requested path differs in case from the file, yet $0 must carry the real spelling. A
    // shell or a split at spaces on the way would change the quotes, $HOME or the semicolon.
    ASSERT_TRUE(shell_execute(u"\\program files\\pellora\\PELLORA.EXE", u"open:+7 916 \"quoted\" $HOME; rm -rf x"));
    std::string program = m_device.native("\\Program Files\\Pellora\\Pellora.exe").string();
    EXPECT_EQ(wait_for_file(m_device.root() / "started.txt"),
        "[" + program + "]\n[open:+7 916 \"quoted\" $HOME; rm -rf x]\ndevice=" + m_device.root().string() + "\n");
}

TEST_F(ShellTest, EmptyParametersAreLeftOut)
{
    ASSERT_TRUE(shell_execute(u"\\Program Files\\Pellora\\Pellora.exe", u""));
    std::string program = m_device.native("\\Program Files\\Pellora\\Pellora.exe").string();
    EXPECT_EQ(
        wait_for_file(m_device.root() / "started.txt"), "[" + program + "]\ndevice=" + m_device.root().string() + "\n");
}

TEST_F(ShellTest, DocumentsAndLinksGoToTheOpener)
{
    m_device.write_file("files/Program Files/Pellora/help/index.htm", "<html/>");
    ASSERT_TRUE(shell_execute(u"\\Program Files\\Pellora\\HELP\\index.htm", u""));
    std::string document = fs::canonical(m_device.native("\\Program Files\\Pellora\\help\\index.htm")).string();
    EXPECT_EQ(wait_for_file(m_device.root() / "opened.txt"),
        "[" + m_recorder.string() + "]\n[" + document + "]\ndevice=" + m_device.root().string() + "\n");

    // Without this removal wait_for_file would return the document's recording at once.
    fs::remove(m_device.root() / "opened.txt");
    ASSERT_TRUE(shell_execute(u"http://example.org/a b", u"ignored"));
    EXPECT_EQ(wait_for_file(m_device.root() / "opened.txt"),
        "[" + m_recorder.string() + "]\n[http://example.org/a b]\ndevice=" + m_device.root().string() + "\n");
}

TEST_F(ShellTest, WhatCannotRunFails)
{
    m_device.write_file("files/Windows/plain.exe", "not a program");
    EXPECT_FALSE(shell_execute(u"\\Windows\\plain.exe", u"")); // not executable on the host
    EXPECT_FALSE(shell_execute(u"\\Windows\\missing.exe", u""));
    // The recorder exists and is executable, but it lies above the device's files, so the parent
    // step must not reach it.
    EXPECT_FALSE(shell_execute(u"\\..\\recorder.sh", u""));
    EXPECT_FALSE(shell_execute(u"", u""));
    setenv("PELLORA_OPEN", (m_device.root() / "no-such-opener").c_str(), 1);
    EXPECT_FALSE(shell_execute(u"http://example.org", u""));
    // This program starts in the other tests, so only the injected fault explains the failure.
    inject_fault("shell.execute");
    EXPECT_FALSE(shell_execute(u"\\Program Files\\Pellora\\Pellora.exe", u""));
}
