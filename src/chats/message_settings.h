#pragma once
#include <string_view>

// The phone's handling of text messages as this program needs it: no copy
// of sent messages kept by the system, delivery reports asked for, and the
// system's own new-message notification bit 0x8 cleared, since this program
// announces new messages itself.
void apply_message_settings();

// Registers the command with the system so that it runs whenever the count
// of unread SMS becomes greater than 0. An existing registration of the
// name counts as success.
bool set_app_notification(std::u16string_view name, std::u16string_view command);

// The registration name and the command the chat model registers.
constexpr std::u16string_view s_notification_name = u"Korvane.Pellora.message";
// A double quote, the program's path, then "\" message".
std::u16string notification_command();
