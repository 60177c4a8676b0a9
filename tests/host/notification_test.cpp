/*
 * Registers a program to be started when a registry value meets a condition, then changes the
 * value and fires notifications by hand. The program is a shell script that appends its arguments
 * to a file, so the tests can check both the number of starts that the host reports and the
 * command line that arrived. Separate table tests cover the masked comparison and the splitting of
 * a command line without starting anything.
 */
#include "host/faults.h"
#include "host/notification.h"
#include "host/registry.h"
#include "support/temp_device.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const char16_t* const s_unread_key = u"System\\State\\Messages\\SMS\\Unread";

// A device whose Pellora.exe is a script that notes each start.
class Notifications : public ::testing::Test {
protected:
    Notifications()
    {
        std::filesystem::path program = m_device.files() / "Program Files" / "Pellora" / "Pellora.exe";
        // "$@" writes the arguments on one line, so the number of newlines equals the number of
        // finished starts.
        m_device.write_file(program, "#!/bin/sh\necho \"$@\" >> " + starts_file().string() + "\n");
        // Without the execute permission the script could not be started as a program.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        // The count starts at 0, below the condition, so a later 1 is a rise.
        set_count(0);
    }
    ~Notifications() override { host::clear_faults(); }

    std::filesystem::path starts_file() const { return m_device.root() / "starts.txt"; }
    void set_count(uint32_t count)
    {
        host::Registry::the().set(host::RegRoot::CurrentUser, s_unread_key, u"Count", host::RegValue::number(count));
    }
    host::HResult register_program(const char16_t* name = u"Korvane.Pellora.message", uint32_t flags = 1)
    {
        // The full mask keeps the whole value, and the comparison asks for more than 0.
        host::NotificationCondition condition { host::RegComparison::Greater, 0xFFFFFFFF, 0 };
        return host::registry_notify_app(host::RegRoot::CurrentUser, s_unread_key, u"Count", name,
            u"\"\\Program Files\\Pellora\\Pellora.exe\" message", u"", 0, 0, flags, condition);
    }
    // The starts noted so far, waiting for started programs (20 s at most,
    // which a loaded machine meets with room to spare).
    std::string starts(size_t lines)
    {
        for (int i = 0; i < 2000; ++i) {
            std::string text = std::filesystem::exists(starts_file()) ? m_device.read_file(starts_file()) : "";
            // Lines are counted because the file can exist before the expected starts have written
            // to it.
            if (size_t(std::count(text.begin(), text.end(), '\n')) >= lines)
                return text;
            ::usleep(10000);
        }
        // After the time runs out, whatever was noted is returned, so the caller's comparison
        // fails and shows it.
        return std::filesystem::exists(starts_file()) ? m_device.read_file(starts_file()) : "";
    }

    // As a member, the device is ready before the constructor body writes to it and outlasts the
    // destructor body.
    TempDevice m_device;
};

TEST_F(Notifications, ARegistrationIsMadeOnce)
{
    EXPECT_EQ(register_program(), host::S_OK);
    // A name already registered is refused and the list stays at one entry; stopping it frees the
    // name for use again.
    EXPECT_EQ(register_program(), host::E_ALREADY_REGISTERED);
    EXPECT_EQ(host::notification_registrations().size(), 1u);
    EXPECT_EQ(register_program(u""), host::E_INVALIDARG);
    EXPECT_EQ(host::registry_stop_notification(u"Korvane.Pellora.message"), host::S_OK);
    EXPECT_TRUE(host::notification_registrations().empty());
    EXPECT_EQ(register_program(), host::S_OK);
}

TEST_F(Notifications, ARiseAboveZeroStartsTheCommand)
{
    ASSERT_EQ(register_program(), host::S_OK);
    EXPECT_EQ(host::fire_notifications(), 0) << "nothing changed since the registration";
    set_count(1);
    EXPECT_EQ(host::fire_notifications(), 1);
    // Firing remembers the value it saw, so a second call with the count still at 1 starts
    // nothing.
    EXPECT_EQ(host::fire_notifications(), 0) << "seen already";
    set_count(2);
    EXPECT_EQ(host::fire_notifications(), 1);
    set_count(0);
    EXPECT_EQ(host::fire_notifications(), 0) << "0 does not meet the condition";
    set_count(1);
    EXPECT_EQ(host::fire_notifications(), 1);
    // The counts 1, 2 and 1 each started the script once. The lines are identical, so the order in
    // which the programs finish does not matter.
    EXPECT_EQ(starts(3), "message\nmessage\nmessage\n");
}

TEST_F(Notifications, TheNameJoinsTheCommandLineUnlessAskedNotTo)
{
    // Flags of 0 append the registered name after the command's own parameter, where the fixture's
    // default of 1 leaves it off.
    ASSERT_EQ(register_program(u"Other", 0), host::S_OK);
    set_count(5);
    EXPECT_EQ(host::fire_notifications(), 1);
    EXPECT_EQ(starts(1), "message Other\n");
}

TEST(NotificationCondition, ComparesTheMaskedValue)
{
    using host::RegComparison;
    struct Case {
        RegComparison comparison;
        uint32_t mask;
        uint32_t target;
        uint32_t value;
        bool meets;
    };
    // The mask applies before the comparison: 0x10 & 0x0F is 0, which is not greater than 0.
    // AnyChange is met even with a mask of 0, which would reduce 7 to 0.
    const Case cases[] = {
        { RegComparison::Greater, 0xFFFFFFFF, 0, 1, true },
        { RegComparison::Greater, 0xFFFFFFFF, 0, 0, false },
        { RegComparison::Greater, 0x0000000F, 0, 0x10, false },
        { RegComparison::Equal, 0xFFFFFFFF, 3, 3, true },
        { RegComparison::NotEqual, 0xFFFFFFFF, 3, 3, false },
        { RegComparison::LessOrEqual, 0xFFFFFFFF, 3, 3, true },
        { RegComparison::Less, 0xFFFFFFFF, 3, 3, false },
        { RegComparison::GreaterOrEqual, 0xFFFFFFFF, 3, 4, true },
        { RegComparison::AnyChange, 0, 0, 7, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.comparison));
        EXPECT_EQ(host::meets_condition(c.value, { c.comparison, c.mask, c.target }), c.meets);
    }
}

TEST(NotificationCommand, SplitsProgramAndParameters)
{
    struct Case {
        std::u16string command;
        std::u16string program;
        std::u16string parameters;
    };
    // A quoted program ends at the closing quote, or at the end of the text if there is none; an
    // unquoted one ends at the first space. Spaces around the parameters go, while the one inside
    // "a b" stays.
    const Case cases[] = {
        { u"\"\\Program Files\\Pellora\\Pellora.exe\" message", u"\\Program Files\\Pellora\\Pellora.exe", u"message" },
        { u"  \\Windows\\app.exe   a b  ", u"\\Windows\\app.exe", u"a b" },
        { u"\"unclosed path", u"unclosed path", u"" },
        { u"", u"", u"" },
    };
    for (const Case& c : cases) {
        host::CommandLine line = host::split_command_line(c.command);
        EXPECT_EQ(line.program, c.program);
        EXPECT_EQ(line.parameters, c.parameters);
    }
}

}
