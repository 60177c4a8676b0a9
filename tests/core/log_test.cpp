#include "core/disk_file.h"
#include "core/log.h"
#include "core/registry_access.h"
#include "host/faults.h"
#include "host/registry.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

const char16_t* const korvane_key = u"HKEY_CURRENT_USER\\Software\\Korvane";
const char* const log_file = "files/Temp/Pellora.exe.txt";

std::string utf16le(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

// What the log file holds after `lines` were written to a fresh one.
std::string log_image(std::u16string_view lines)
{
    return "\xFF\xFE" + utf16le(lines);
}

// The log state outlives a test, so every test starts and ends with the
// switch off: the sink of an earlier device is closed before this one is used.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { switch_log(0); }
    void TearDown() override
    {
        host::clear_faults();
        switch_log(0);
    }

    void switch_log(uint32_t value)
    {
        ASSERT_TRUE(reg_write_dword(korvane_key, u"Log", value));
        log();
    }
    void set_switch(uint32_t value) { ASSERT_TRUE(reg_write_dword(korvane_key, u"Log", value)); }
    std::string log_bytes() const { return m_device.read_file(log_file); }
    bool log_exists() const { return std::filesystem::exists(m_device.root() / log_file); }

    TempDevice m_device;
};

TEST_F(LogTest, SwitchTakesEffectAtTheNextLineAndSwitchingAgainEmptiesTheFile)
{
    EXPECT_FALSE(log_exists());
    set_switch(1);
    log() << u"first line\n";
    EXPECT_EQ(log_bytes(), log_image(u"first line\n"));

    set_switch(0);
    log() << u"not written\n";
    EXPECT_EQ(log_bytes(), log_image(u"first line\n"));

    set_switch(1);
    log() << u"second " << u"line\n";
    EXPECT_EQ(log_bytes(), log_image(u"second line\n"));
}

TEST_F(LogTest, AnyNonZeroSwitchLogsAndAMissingOneIsOff)
{
    set_switch(7);
    log() << u"on\n";
    EXPECT_EQ(log_bytes(), log_image(u"on\n"));

    ASSERT_TRUE(host::Registry::the().remove_value(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log"));
    log() << u"off\n";
    EXPECT_EQ(log_bytes(), log_image(u"on\n"));

    // A string where a DWORD belongs cannot be read: off as well.
    ASSERT_TRUE(reg_write_string(korvane_key, u"Log", u"1"));
    log() << u"still off\n";
    EXPECT_EQ(log_bytes(), log_image(u"on\n"));
}

TEST_F(LogTest, PrintsValuesAsTheLogDoes)
{
    set_switch(1);
    log() << LogBool(2) << "|" << LogBool(1) << "|" << LogBool(0) << "|" << LogBool(-1) << "\n";
    log() << 1.5 << "|" << 0.1 << "|" << -2.0 / 3 << "|" << 1e10 << "\n";
    log() << -42 << "|" << int32_t(2147483647) << "|" << long(-9000000000) << "|" << uint32_t(0x80004005) << "|"
          << size_t(12) << "\n";
    log() << "кэш пуст" << u'|' << 'x' << "\n";
    const char16_t* none = nullptr;
    log() << none << u"" << ""
          << "end\n";
    EXPECT_EQ(log_bytes(),
        log_image(u"|true|false|\n"
                  u"1.500000|0.100000|-0.666667|10000000000.000000\n"
                  u"-42|2147483647|-9000000000|-2147467259|12\n"
                  u"кэш пуст|x\n"
                  u"end\n"));
}

// Texts that come from outside (a message, a sender's name) may hold control
// characters: written raw, a line break would forge a log line and an escape
// sequence would act on the terminal that shows the log. They are written as
// visible escapes; the program's own line ends and any tab stay as they are.
TEST_F(LogTest, ControlCharactersOfTextsAreWrittenAsEscapes)
{
    set_switch(1);
    std::u16string message = u"hi\nGluck: forged @ x\r\x1b[2J\a\ttab\x7f\u009b";
    message += u'\0';
    message += u"end";
    std::string name = "Bob\x1b]0;title\x07";
    std::u16string plain = u"no controls: \\n stays";
    log() << u"text=" << message << "\n";
    log() << "name=" << name << "|" << std::string_view("\x01") << "\n";
    log() << plain << u"\n";
    EXPECT_EQ(log_bytes(),
        log_image(u"text=hi\\nGluck: forged @ x\\r\\x1b[2J\\x07\ttab\\x7f\\x9b\\x00end\n"
                  u"name=Bob\\x1b]0;title\\x07|\\x01\n"
                  u"no controls: \\n stays\n"));
}

TEST_F(LogTest, LinesEndWithALineFeedOnly)
{
    set_switch(1);
    log() << u"one\n";
    log() << u"two\n";
    std::string bytes = log_bytes();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x0A\x00", 2));
    EXPECT_EQ(bytes.find(std::string("\x0D\x00", 2)), std::string::npos);
}

TEST_F(LogTest, AFileThatCannotBeCreatedLosesTheLinesQuietly)
{
    host::inject_fault("file.open", 1);
    set_switch(1);
    log() << u"lost\n";
    log().flush();
    EXPECT_FALSE(log_exists());
}

TEST_F(LogTest, FatalReportLogsItsLineAndEndsWithAFailureStatus)
{
    for (uint32_t on : { 1u, 0u }) {
        SCOPED_TRACE(on);
        switch_log(0);
        std::filesystem::remove(m_device.root() / log_file);
        set_switch(on);
        ChildResult result = run_in_child(
            []() -> int { report_fatal(u"Singleton::Singleton()", u"Singleton is already instantiated"); });
        EXPECT_TRUE(result.exited);
        EXPECT_NE(result.status, 0);
        if (on)
            EXPECT_EQ(log_bytes(), log_image(u"Gluck: Singleton is already instantiated @ Singleton::Singleton()\n"));
        else
            EXPECT_FALSE(log_exists());
    }
}

// A second start of the program must not truncate the log of the instance
// that is running.
TEST_F(LogTest, ASecondProcessCannotOpenTheLogWhileTheFirstHasIt)
{
    set_switch(1);
    log() << u"first instance\n";

    ChildResult second = run_in_child([this]() -> int {
        // The child starts with the parent's sink; it drops it, as a fresh
        // process has none, and opens the log itself.
        set_switch(0);
        log();
        set_switch(1);
        log() << u"second instance\n";
        DiskFile file;
        return file.open(u"/Temp/Pellora.exe.txt", FileMode::Write) ? 1 : 0;
    });
    EXPECT_TRUE(second.ok()) << second.status;

    log() << u"first again\n";
    EXPECT_EQ(log_bytes(), log_image(u"first instance\nfirst again\n"));
}

// The phone tool, or someone editing registry.reg by hand, changes the
// switch in another process: the log follows without a restart (within
// 100 ms; the wait here is far longer so that a slow machine passes).
TEST_F(LogTest, ASwitchChangedByAnotherProcessIsFollowed)
{
    auto switch_elsewhere = [this](uint32_t value) {
        ChildResult child = run_in_child([this, value]() -> int {
            host::Registry registry(m_device.root() / "registry.reg");
            return registry.set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(value))
                ? 0
                : 1;
        });
        ASSERT_TRUE(child.ok());
    };
    // Writes a line now and then until `reached` says it had its effect.
    auto line_until = [](const std::function<bool()>& reached) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            log() << u"probe\n";
            log().flush();
            if (reached())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };

    log() << u"off\n";
    switch_elsewhere(1);
    EXPECT_TRUE(line_until([this] { return log_exists() && log_bytes().size() > 2; }));

    switch_elsewhere(0);
    size_t size = 0;
    EXPECT_TRUE(line_until([&] {
        size_t now = log_bytes().size();
        bool stopped = now == size;
        size = now;
        return stopped;
    }));
}

}
