/*
 * Writes the phone's registry settings for text messages, and registers a command with the system
 * through the host's notification call. The two jobs share no state.
 */
#include "chats/message_settings.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/registry_access.h"
#include "host/notification.h"

#include <string>

namespace {

const char16_t* const s_inbox_settings_key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Inbox\\Settings";
const char16_t* const s_sms_notification_key
    = u"HKEY_CURRENT_USER\\ControlPanel\\Notifications\\{A877D65B-239C-47a7-9304-0D347F580408}";
constexpr uint32_t s_system_alert_bit = 0x8;

// This path has no root in it: the registration passes CurrentUser separately, unlike the two full
// paths above.
const char16_t* const s_unread_key = u"System\\State\\Messages\\SMS\\Unread";

}

void apply_message_settings()
{
    reg_write_dword(s_inbox_settings_key, u"SMSNoSentMsg", 1);
    reg_write_dword(s_inbox_settings_key, u"SMSDeliveryNotify", 1);
    uint32_t options = 0;
    // An unreadable value counts as 0, so the write below then stores 0; a stored 0xB becomes 0x3,
    // its other bits kept.
    if (!reg_read_dword(s_sms_notification_key, u"Options", options))
        options = 0;
    reg_write_dword(s_sms_notification_key, u"Options", options & ~s_system_alert_bit);
}

std::u16string notification_command()
{
    // The quotes keep a path with blanks in one piece, apart from the argument.
    return u"\"" + expand_path(u"%app_path%/Pellora.exe") + u"\" message";
}

bool set_app_notification(std::u16string_view name, std::u16string_view command)
{
    log() << "set_app_notification " << name << " " << command << "\n";
    if (!host::registry_notify_app_available())
        return false;
    log() << "set_app_notification fun good\n";
    host::NotificationCondition condition;
    // With the full mask the whole count is compared: 0 does not meet the condition, 1 does.
    condition.comparison = host::RegComparison::Greater;
    condition.mask = 0xFFFFFFFF;
    condition.target = 0;
    host::HResult result = host::registry_notify_app(host::RegRoot::CurrentUser, s_unread_key, u"Count", name, command,
        u"", 0, 0, host::RNAF_NONAMEONCMDLINE, condition);
    log() << "set_app_notification result=" << int32_t(result) << "\n";
    return result == host::S_OK || result == host::E_ALREADY_REGISTERED;
}
