// The contact manager on the emulated phone, as a user installs and meets
// it: `phone install --contact-manager` puts Brisbel where Pellora looks for
// it, and Brisbel shows what it was started for.
#include "support/phone_tool_test.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";

class ContactManager : public PhoneToolTest {
protected:
    ContactManager()
        : PhoneToolTest("pellora-brisbel")
    {
    }

    fs::path program() const { return m_device / "files/Program Files/Korvane Brisbel/Brisbel.exe"; }
};

TEST_F(ContactManager, InstallingPutsBrisbelWhereThePhoneFindsItAndItShowsWhatItWasAsked)
{
    ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
    ProgramResult installed = phone({ "install", "--contact-manager" });
    ASSERT_TRUE(installed.end.ok()) << installed.err;
    EXPECT_EQ(installed.out, "installed \\Program Files\\Korvane Brisbel\\Brisbel.exe\n");
    ASSERT_TRUE(fs::is_regular_file(program()));
    EXPECT_NE(fs::status(program()).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_FALSE(fs::exists(m_device / "files/Program Files/Pellora/Pellora.exe")) << "only the contact manager";

    ProgramResult folder
        = phone({ "registry", "get", "HKEY_LOCAL_MACHINE\\Software\\Apps\\Korvane Brisbel", "InstallDir" });
    ASSERT_TRUE(folder.end.ok()) << folder.err;
    EXPECT_EQ(folder.out, "string \\Program Files\\Korvane Brisbel\n");

    // Started as the phone starts a device program: the parameter text as
    // one argument, the device in the environment.
    for (const char* number : { "+79161234567", "555 \"x\"; $HOME" }) {
        ProgramResult started = run_program(
            { program().string(), std::string("open:") + number }, { "PELLORA_DEVICE=" + m_device.string() });
        ASSERT_TRUE(started.end.ok()) << started.err;
        EXPECT_EQ(started.out, std::string("Brisbel: open:") + number + "\n");
    }
    EXPECT_EQ(
        read_text(m_device / "files/Temp/Brisbel.txt"), "Brisbel: open:+79161234567\nBrisbel: open:555 \"x\"; $HOME\n");
}

TEST_F(ContactManager, WithoutABuiltContactManagerNothingIsInstalled)
{
    ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
    ProgramResult refused
        = phone({ "install", "--contact-manager" }, { "PELLORA_CONTACT_MANAGER=" + (m_base / "none").string() });
    EXPECT_EQ(refused.end.status, 1);
    EXPECT_EQ(refused.err.rfind("phone: no contact manager to install", 0), 0u) << refused.err;
    EXPECT_FALSE(fs::exists(program()));
    ProgramResult folder
        = phone({ "registry", "get", "HKEY_LOCAL_MACHINE\\Software\\Apps\\Korvane Brisbel", "InstallDir" });
    EXPECT_FALSE(folder.end.ok());

    // Brisbel outside any device says so and ends.
    ProgramResult lost = run_program(
        { PELLORA_BINARY_DIR "/tools/brisbel/brisbel", "open:1" }, { "PELLORA_DEVICE=" + (m_base / "none").string() });
    EXPECT_EQ(lost.end.status, 1);
    EXPECT_EQ(lost.err.rfind("brisbel: ", 0), 0u) << lost.err;
}

}
