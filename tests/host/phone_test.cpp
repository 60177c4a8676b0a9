// The phone tool as a user runs it: exit statuses, messages and what it
// leaves in the device directory.
#include "support/phone_tool_test.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The directory macro must expand to a string literal, because it is joined to the path by literal
// concatenation. Tests that need other options or another environment pass this path to
// run_program themselves instead of going through phone().
const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";

class PhoneTool : public PhoneToolTest {
protected:
    PhoneTool()
        : PhoneToolTest("pellora-phone")
    {
    }

    // A failed assertion ends only this helper, so the calling test still goes on to its later
    // checks.
    void init() { ASSERT_TRUE(phone({ "init", "--headless" }).end.ok()); }
};

// One line on stderr, "phone: ..." and the usage exit status.
void expect_usage_error(const ProgramResult& result, const std::string& what)
{
    // The exit status means something only for a process that ended by itself, so that is checked
    // apart from the value.
    EXPECT_TRUE(result.end.exited) << what;
    EXPECT_EQ(result.end.status, 2) << what << ": " << result.err;
    // rfind with position 0 can match only at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(result.err.rfind("phone: ", 0), 0u) << what << ": " << result.err;
    // Counting line ends catches a message that is followed by the whole usage text: "phone: no
    // command\n" counts 1, a second line makes it 2.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << what << ": " << result.err;
}

}

TEST_F(PhoneTool, HelpWorksWithoutADevice)
{
    // Run with no device option at all, since the top-level help must not ask for one.
    ProgramResult top = run_program({ s_phone, "--help" });
    EXPECT_TRUE(top.end.ok());
    for (const char* command : { "init", "install", "registry" })
        EXPECT_NE(top.out.find(command), std::string::npos) << command;
    for (const char* command : { "init", "install", "registry" }) {
        ProgramResult help = phone({ command, "--help" });
        EXPECT_TRUE(help.end.ok()) << command << ": " << help.err;
        EXPECT_NE(help.out.find(std::string("usage: phone ") + command), std::string::npos) << command;
    }
    // Asking for help must not create the directory as a side effect. The check holds because this
    // test does not call init() first.
    EXPECT_FALSE(fs::exists(m_device));
}

TEST_F(PhoneTool, BadArgumentsGiveOneClearLine)
{
    // With a device in place the errors below can only come from the arguments. A missing device
    // is another kind of failure, with status 1 instead of 2.
    init();
    expect_usage_error(run_program({ s_phone }), "no command");
    expect_usage_error(run_program({ s_phone, "--bogus", "init" }), "unknown option");
    expect_usage_error(run_program({ s_phone, "--device" }), "--device without a directory");
    expect_usage_error(phone({ "frobnicate" }), "unknown command");
    expect_usage_error(phone({ "init", "--screen", "640" }), "--screen without x");
    expect_usage_error(phone({ "init", "--screen", "0x640" }), "--screen of zero");
    expect_usage_error(phone({ "init", "--dpi", "many" }), "--dpi not a number");
    expect_usage_error(phone({ "init", "--dpi" }), "--dpi without value");
    expect_usage_error(phone({ "init", "--locale", "german" }), "--locale");
    // The name has the right form but no such zone exists, so the value must be looked up and not
    // just matched against a pattern.
    expect_usage_error(phone({ "init", "--tz", "Mars/Olympus" }), "--tz");
    expect_usage_error(phone({ "init", "extra" }), "init word");
    expect_usage_error(phone({ "install", "extra" }), "install word");
    expect_usage_error(phone({ "registry" }), "registry alone");
    expect_usage_error(phone({ "registry", "frob" }), "registry frob");
    expect_usage_error(phone({ "registry", "get", "HKEY_NOWHERE\\Software", "Log" }), "unknown root");
    expect_usage_error(phone({ "registry", "get", "HKEY_CURRENT_USER\\Software" }), "get without value");
    expect_usage_error(phone({ "registry", "set", "HKCU\\Software", "Log", "dword", "-1" }), "negative dword");
    // 4294967296 is 2^32, one more than a dword holds. The largest one that fits, 4294967295, is
    // stored in RegistryGetSetDelete.
    expect_usage_error(phone({ "registry", "set", "HKCU\\Software", "Log", "dword", "4294967296" }), "big dword");
    expect_usage_error(phone({ "registry", "set", "HKCU\\Software", "Log", "qword", "1" }), "qword");
    expect_usage_error(phone({ "registry", "delete", "HKCU" }), "delete a root");
}

TEST_F(PhoneTool, InitMakesADeviceAndRefusesToOverwriteOne)
{
    // The options differ from the defaults where this test can tell, such as 96 dpi against the
    // 192 seen after the second init, so the lines found below must come from the command line.
    ProgramResult made = phone({ "init", "--headless", "--screen", "320x240", "--dpi", "96", "--locale", "de_DE",
        "--tz", "UTC", "--smartphone" });
    ASSERT_TRUE(made.end.ok()) << made.err;
    std::string ini = read_text(m_device / "device.ini");
    for (const char* line : { "screen_width = 320\n", "screen_height = 240\n", "dpi = 96\n", "platform = SmartPhone\n",
             "locale = de_DE\n", "time_zone = UTC\n", "display = headless\n" })
        EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
    EXPECT_TRUE(fs::is_directory(m_device / "files/Program Files/Pellora"));
    EXPECT_TRUE(fs::is_directory(m_device / "run"));
    EXPECT_NE(read_text(m_device / "registry.reg").find("[HKEY_CURRENT_USER\\Software\\Korvane]"), std::string::npos);

    // One file lies inside the tree that init fills, the other beside it in the device directory.
    // They show below how far --force reaches.
    std::ofstream(m_device / "files/Temp/keep.txt") << "x";
    std::ofstream(m_device / "mine.txt") << "not the device's";
    ProgramResult again = phone({ "init" });
    // A refusal has status 1, apart from the 2 of a usage error, and its message must name the
    // option that would allow the overwrite.
    EXPECT_EQ(again.end.status, 1);
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    // The refused init must leave the old settings in place: still 96, not the default.
    EXPECT_NE(read_text(m_device / "device.ini").find("dpi = 96"), std::string::npos);

    ASSERT_TRUE(phone({ "init", "--force" }).end.ok());
    // A forced init starts from the defaults and does not carry over the earlier options, so the
    // dpi goes from 96 to 192.
    EXPECT_NE(read_text(m_device / "device.ini").find("dpi = 192"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_device / "files/Temp/keep.txt"));
    // Only what belongs to the device is cleared; a file of the user's in the same directory
    // survives.
    EXPECT_TRUE(fs::exists(m_device / "mine.txt"));
}

TEST_F(PhoneTool, DeviceDefaultsToTheEnvironment)
{
    fs::path elsewhere = m_base / "from-env";
    // No --device option is given here, so the variable alone decides where the device goes.
    ProgramResult made = run_program({ s_phone, "init", "--headless" }, { "PELLORA_DEVICE=" + elsewhere.string() });
    ASSERT_TRUE(made.end.ok()) << made.err;
    EXPECT_TRUE(fs::exists(elsewhere / "device.ini"));
    // A device variable set to nothing counts as not set, and the path falls back to
    // pellora/device under the data directory.
    ProgramResult data = run_program(
        { s_phone, "init", "--headless" }, { "PELLORA_DEVICE=", "XDG_DATA_HOME=" + (m_base / "data").string() });
    ASSERT_TRUE(data.end.ok()) << data.err;
    EXPECT_TRUE(fs::exists(m_base / "data/pellora/device/device.ini"));
}

TEST_F(PhoneTool, RegistryGetSetDelete)
{
    init();
    const std::string key = "HKEY_CURRENT_USER\\Software\\Korvane";
    ASSERT_TRUE(phone({ "registry", "set", key, "Log", "dword", "1" }).end.ok());
    ASSERT_TRUE(phone({ "registry", "set", key + "\\Pellora", "Language", "string", "german \"de\"" }).end.ok());
    // This uses the short root name and a hexadecimal number. Both reach the same data as the long
    // forms, as the reads below show.
    ASSERT_TRUE(phone({ "registry", "set", "HKCU\\Software\\Korvane", "Mask", "dword", "0xFFFFFFFF" }).end.ok());

    // The name was stored as "Log", so finding it as "log" shows that the lookup ignores case.
    EXPECT_EQ(phone({ "registry", "get", key, "log" }).out, "dword 1\n");
    EXPECT_EQ(phone({ "registry", "get", key + "\\PELLORA", "Language" }).out, "string german \"de\"\n");
    // Numbers are printed in decimal whatever form they were typed in: 0xFFFFFFFF comes back as
    // 4294967295.
    EXPECT_EQ(phone({ "registry", "get", key, "Mask" }).out, "dword 4294967295\n");
    EXPECT_NE(read_text(m_device / "registry.reg").find("\"Language\"=\"german \\\"de\\\"\""), std::string::npos);

    ASSERT_TRUE(phone({ "registry", "delete", key, "Log" }).end.ok());
    ProgramResult gone = phone({ "registry", "get", key, "Log" });
    EXPECT_EQ(gone.end.status, 1);
    EXPECT_NE(gone.err.find("no value Log"), std::string::npos);
    // Deleting what is already gone is a failure, not a silent success.
    EXPECT_EQ(phone({ "registry", "delete", key, "Log" }).end.status, 1);
    // Without a value name the key itself goes, together with its subkeys, so the Language value
    // under Pellora is lost too.
    ASSERT_TRUE(phone({ "registry", "delete", key }).end.ok());
    EXPECT_EQ(phone({ "registry", "get", key + "\\Pellora", "Language" }).end.status, 1);
}

TEST_F(PhoneTool, ABadRegistryLineIsReportedAndTheRestStillWorks)
{
    init();
    // The bad line is the fourth: the header, the empty line and the key name come before it.
    std::ofstream(m_device / "registry.reg") << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korvane]\nLog is on\n"
                                                "\"Log\"=dword:00000001\n";
    ProgramResult got = phone({ "registry", "get", "HKEY_CURRENT_USER\\Software\\Korvane", "Log" });
    // The complaint goes to stderr only. The exit status and stdout stay those of a good read, so
    // a script can still use the answer.
    EXPECT_TRUE(got.end.ok());
    EXPECT_EQ(got.out, "dword 1\n");
    EXPECT_NE(got.err.find("line 4: "), std::string::npos) << got.err;

    ASSERT_TRUE(phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "0" }).end.ok());
    std::string text = read_text(m_device / "registry.reg");
    // Setting a value writes the file again, and the line that could not be read must come through
    // unchanged.
    EXPECT_NE(text.find("Log is on\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Log\"=dword:00000000\n"), std::string::npos) << text;
}

TEST_F(PhoneTool, InstallCopiesTheProgram)
{
    init();
    fs::path program = m_base / "built-pellora";
    // A file made by a stream normally has no execute permission, so the permission checked on the
    // copy has to come from the install.
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    ProgramResult installed
        = run_program({ s_phone, "--device", m_device.string(), "install" }, { "PELLORA_PROGRAM=" + program.string() });
    ASSERT_TRUE(installed.end.ok()) << installed.err;
    EXPECT_NE(installed.out.find("\\Program Files\\Pellora\\Pellora.exe"), std::string::npos) << installed.out;
    fs::path copied = m_device / "files/Program Files/Pellora/Pellora.exe";
    EXPECT_EQ(read_text(copied), "#!/bin/sh\nexit 0\n");
    EXPECT_NE(fs::status(copied).permissions() & fs::perms::owner_exec, fs::perms::none);

    ProgramResult no_device = run_program({ s_phone, "--device", (m_base / "none").string(), "install" });
    // The arguments are well formed and only the device is missing, hence status 1 and not the
    // usage status 2.
    EXPECT_EQ(no_device.end.status, 1);
    EXPECT_EQ(no_device.err.rfind("phone: ", 0), 0u);
}
