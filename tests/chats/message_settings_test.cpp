/*
 * Checks the registry values that the message settings write and the notification registration
 * that starts the program when unread messages arrive. The host registry and notification list are
 * inspected directly, while the captured log shows how far a registration got. Because take_log
 * also empties the log, it is called before a step to discard earlier lines and after it to read
 * the new ones.
 */
#include "chats/message_settings.h"
#include "chats_fixture.h"
#include "host/notification.h"

namespace {

const char16_t* const s_notification_key = u"ControlPanel\\Notifications\\{A877D65B-239C-47a7-9304-0D347F580408}";

class MessageSettings : public ChatsTest { };

TEST_F(MessageSettings, ClearTheSystemAlertBitAndAskForReports)
{
    // Bit 0x08 is cleared and the other bits are kept: 0x0F becomes 0x07, and 0xFFFFFFFF becomes
    // 0xFFFFFFF7. A missing value is treated as 0, and 0 is then written.
    struct Case {
        std::optional<uint32_t> options;
        uint32_t written;
    };
    const Case cases[] = { { std::nullopt, 0x00 }, { 0x0F, 0x07 }, { 0x07, 0x07 }, { 0xFFFFFFFF, 0xFFFFFFF7 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        host::Registry& registry = host::Registry::the();
        // Removing the value first makes the case without options start from a truly missing
        // value, wherever it stands in the table.
        registry.remove_value(host::RegRoot::CurrentUser, s_notification_key, u"Options");
        if (c.options)
            registry.set(
                host::RegRoot::CurrentUser, s_notification_key, u"Options", host::RegValue::number(*c.options));
        apply_message_settings();
        EXPECT_EQ(registry_dword(host::RegRoot::CurrentUser, s_notification_key, u"Options"), c.written);
    }
    EXPECT_EQ(
        registry_dword(host::RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Inbox\\Settings", u"SMSNoSentMsg"), 1u);
    EXPECT_EQ(
        registry_dword(host::RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Inbox\\Settings", u"SMSDeliveryNotify"), 1u);
}

TEST_F(MessageSettings, TheModelRegistersForTheUnreadCountOnEveryRun)
{
    take_log();
    model();
    std::string log = take_log();
    // The path contains a space, so the quotes are part of the command and keep the argument apart
    // from it.
    const std::string command = "\"\\Program Files\\Pellora\\Pellora.exe\" message";
    EXPECT_NE(log.find("set_app_notification Korvane.Pellora.message " + command
                  + "\n"
                    "set_app_notification fun good\nset_app_notification result=0\n"),
        std::string::npos)
        << log;
    std::vector<host::NotificationRegistration> registrations = host::notification_registrations();
    ASSERT_EQ(registrations.size(), 1u);
    const host::NotificationRegistration& registration = registrations[0];
    EXPECT_EQ(registration.name, u"Korvane.Pellora.message");
    EXPECT_EQ(host::to_utf8(registration.command), command);
    EXPECT_EQ(registration.root, host::RegRoot::CurrentUser);
    EXPECT_EQ(registration.subkey, u"System\\State\\Messages\\SMS\\Unread");
    EXPECT_EQ(registration.value, u"Count");
    // With the full mask and a target of 0, the condition holds once the unread count is above
    // zero.
    EXPECT_EQ(registration.condition.comparison, host::RegComparison::Greater);
    EXPECT_EQ(registration.condition.mask, 0xFFFFFFFFu);
    EXPECT_EQ(registration.condition.target, 0u);
    EXPECT_EQ(registration.flags, host::RNAF_NONAMEONCMDLINE);

    // The next run finds it registered: that counts as success.
    drop_model();
    // The registration outlives the model, so this call meets the existing one. The logged result
    // is 0x800704DA, the HRESULT form of ERROR_ALREADY_REGISTERED, yet the function returns true.
    EXPECT_TRUE(set_app_notification(s_notification_name, notification_command()));
    EXPECT_NE(take_log().find("set_app_notification result=-2147023654\n"), std::string::npos);
}

TEST_F(MessageSettings, WithoutRegistryNotifyAppNothingIsRegistered)
{
    host::inject_fault("notification.get_proc_address");
    take_log();
    EXPECT_FALSE(set_app_notification(s_notification_name, notification_command()));
    // The log stops after the request line: with the lookup failed there is neither a "fun good"
    // line nor a result.
    EXPECT_EQ(
        take_log(), "set_app_notification Korvane.Pellora.message \"\\Program Files\\Pellora\\Pellora.exe\" message\n");
    EXPECT_TRUE(host::notification_registrations().empty());
}

}
