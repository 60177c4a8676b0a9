// The first screens as a user meets them: Pellora started on a demo phone
// the way `pellora --script` runs it, the splash, the chat list, the main
// menu, a language switch and the exit, checked through the scenario's
// element checks so that the artwork may change under them.
#include "host/text.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/phone_tool_test.h"
#include "support/test_skins.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";

// Writes each UTF-16 unit low byte first after the little-endian byte order mark: u"М" (U+041C)
// becomes 1C 04. Working on units, not characters, lets surrogate pairs pass through unchanged.
std::string utf16_file(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

// A demo phone of the phone tool with Pellora installed and its log on, and
// the screens' test skins and two language files of known texts in the
// program folder.
class MainScreenScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pellora-main-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string that
        // ends in them.
        m_base = ::mkdtemp(pattern.data());
        m_device = m_base / "device";
        // init comes first: the registry commands need the device, and the directory iterator
        // below throws if the program folder does not exist.
        phone({ "init", "--demo", "--headless" });
        phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" });
        phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane\\Pellora", "Language", "string", "english" });
        // The script counts the rows of the language menu and expects russian at index 1, so
        // language files left over from init would upset it.
        for (const fs::path& file : fs::directory_iterator(app()))
            if (file.extension() == ".lng")
                fs::remove(file);
        write(app() / "english.lng",
            utf16_file(u"Menu=Menu\r\nNew=New\r\nLanguage=Language\r\nCancel=Cancel\r\nExit=Exit\r\n"));
        write(app() / "russian.lng",
            utf16_file(u"Menu=Меню\r\nNew=Новое\r\nLanguage=Язык\r\nCancel=Отмена\r\nExit=Выход\r\n"));
        install_skin("default", source("default"));
        install_skin("splash", source("splash"));
    }
    void TearDown() override { fs::remove_all(m_base); }

    // Puts the tool and its device in front of the caller's words, so args[3] in the failure
    // message is the first of those, such as "init"; args must not be empty. ASSERT_TRUE needs a
    // function that returns void.
    void phone(std::vector<std::string> args)
    {
        args.insert(args.begin(), { PELLORA_BINARY_DIR "/tools/phone/phone", "--device", m_device.string() });
        ProgramResult result = run_program(args);
        ASSERT_TRUE(result.end.ok()) << args[3] << ": " << result.err;
    }
    fs::path app() const { return m_device / "files" / "Program Files" / "Pellora"; }
    // Binary mode keeps the byte order mark and the CRLF pairs exactly as given.
    static void write(const fs::path& file, const std::string& bytes)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string source(const std::string& name) { return test_skin_source(name); }
    void install_skin(const std::string& name, const std::string& text)
    {
        std::string error;
        // The leading :: picks the support function; without it the call would look up this
        // method.
        ASSERT_TRUE(::install_skin(app(), m_base / "sources", name, text, error)) << error;
    }

    // Returns only after the program has ended, so the log and the registry are read after it. A
    // second call overwrites the scenario file.
    ProgramResult run_script(const std::string& script)
    {
        fs::path file = m_base / "scenario.txt";
        write(file, script);
        return run_program({ s_pellora, "--device", m_device.string(), "--headless", "--script", file.string() });
    }
    std::string log_text() const
    {
        return host::to_utf8(log_units(read_text(m_device / "files" / "Temp" / "Pellora.exe.txt")));
    }
    std::string registry_text() const { return read_text(m_device / "registry.reg"); }

    // Holds the device, the skin sources and the scenario file, so TearDown clears everything by
    // removing this one folder.
    fs::path m_base;
    fs::path m_device;
};

TEST_F(MainScreenScenario, TheChatListItsMenuALanguageSwitchAndTheExit)
{
    // Rows count from 0: of 14 chats the last is list[13], and of the menu's six entries Cancel is
    // [5], Exit [4] and the language entry [2]. Exit must end the program during the last wait; if
    // it did not, the final check would fail and turn the status nonzero.
    ProgramResult run = run_script(R"(wait 0.2
check top FormSplash
wait 1.5
check top FormMain
check rows FormMain/list 14
check text FormMain/list[0]/title Анна Смирнова
check text FormMain/list[0]/unread (1)
check visible FormMain/list[0]/unread_exists
check hidden FormMain/list[0]/no_unread
check text FormMain/list[1]/title Dmitry Volkov
check hidden FormMain/list[1]/unread_exists
check visible FormMain/list[1]/no_unread
check text FormMain/list[2]/title Мама
check visible FormMain/list[2]/unread_exists
drag FormMain/list 0 -400 0.1
wait 4
check visible FormMain/list[13]/title
drag FormMain/list 0 600 0.1
wait 4
check visible FormMain/list[0]/title
tap FormMain/btnMenu
wait 0.5
check top Menu
check rows Menu/vlist 6
check text Menu/vlist[5]/#text Cancel
tap Menu/vlist[5]
wait 0.5
check top FormMain
tap FormMain/btnMenu
wait 0.5
tap Menu/vlist[2]
wait 0.3
check top Menu
check text Menu/caption Language
check rows Menu/vlist 3
check text Menu/vlist[1]/#text russian
tap Menu/vlist[1]
wait 0.05
check top FormMain
check text FormMain/btnMenu Меню
check text FormMain/btnNew Новое
tap FormMain/btnMenu
wait 0.5
check text Menu/vlist[4]/#text Выход
tap Menu/vlist[4]
wait 1
check top ThisLineIsNeverReached
)");
    EXPECT_TRUE(run.end.ok()) << "status " << run.end.status << ": " << run.err;
    std::string log = log_text();
    // Finding this line proves the log was written, without which the missing "Gluck" below would
    // mean nothing.
    EXPECT_NE(log.find("on_progress:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Gluck"), std::string::npos) << log;
    EXPECT_NE(registry_text().find("\"Language\"=\"russian\""), std::string::npos) << registry_text();
}

TEST_F(MainScreenScenario, AFailedCheckStopsTheRunWithItsLine)
{
    // Script lines count from 1. The first two pass, and the third asks for 99 rows where the demo
    // phone has 14, so quit is not reached.
    ProgramResult run = run_script("wait 1.5\ncheck top FormMain\ncheck rows FormMain/list 99\nquit\n");
    EXPECT_TRUE(run.end.exited);
    EXPECT_NE(run.end.status, 0);
    EXPECT_NE(run.err.find("line 3"), std::string::npos) << run.err;
}

TEST_F(MainScreenScenario, AMissingNodeInTheSkinEndsTheProgramWithOneLineNamingIt)
{
    std::string broken = source("default");
    std::string node = "button btnMenu {";
    // If the skin no longer held this exact text, find would give npos and replace would throw, so
    // the test cannot go on with an intact skin.
    broken.replace(broken.find(node), node.size(), "button btnMenuX {");
    // Replaces the default skin from SetUp, so it has to come before the program starts.
    install_skin("default", broken);
    ProgramResult run = run_script("wait 2\nquit\n");
    EXPECT_TRUE(run.end.exited);
    EXPECT_NE(run.end.status, 0);
    std::string log = log_text();
    EXPECT_NE(log.find("Gluck: NodeNotFound: FormMain/btnMenu @ WinMain\n"), std::string::npos) << log;
    // Searches again from one past the first hit, so a second report anywhere later in the log
    // fails the test.
    EXPECT_EQ(log.find("Gluck", log.find("Gluck") + 1), std::string::npos) << log;
}

}
