#pragma once
#include "host/registry_file.h"
#include "host/store_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The system's registry notifications (RegistryNotifyApp): a program asks to
// be started with a command whenever a watched registry value changes to a
// value that meets a condition. Registrations live in the registry under
// HKEY_LOCAL_MACHINE\System\Notifications\Registrations\<name>, one key each
// with the watched value, the condition, the command and the value last
// seen; they stay until they are removed.
namespace host {

// How the masked value is compared with the target.
enum class RegComparison : uint32_t {
    AnyChange = 0,
    Equal = 1,
    Greater = 2,
    GreaterOrEqual = 3,
    Less = 4,
    LessOrEqual = 5,
    NotEqual = 6,
};

struct NotificationCondition {
    RegComparison comparison = RegComparison::AnyChange;
    uint32_t mask = 0xFFFFFFFF;
    uint32_t target = 0;
};

// Flag: the registration name is not added to the command line.
constexpr uint32_t RNAF_NONAMEONCMDLINE = 0x00000001;

// HRESULT_FROM_WIN32(ERROR_ALREADY_REGISTERED): a registration of that name
// exists (and is left as it is).
constexpr HResult E_ALREADY_REGISTERED = HResult(0x800704DA);

struct NotificationRegistration {
    std::u16string name;
    RegRoot root = RegRoot::CurrentUser;
    std::u16string subkey;
    std::u16string value;
    std::u16string command;
    std::u16string window_class;
    uint32_t window = 0;
    uint32_t message = 0;
    uint32_t flags = 0;
    NotificationCondition condition;
    std::optional<uint32_t> last_value; // the watched value when last looked at
};

// Whether the shell library offers RegistryNotifyApp (GetProcAddress); it
// always does here unless a test made "notification.get_proc_address" fail.
bool registry_notify_app_available();

// Registers; S_OK, E_ALREADY_REGISTERED for an existing name, E_INVALIDARG
// for an empty name or command, another failure when the registry cannot be
// written. The value's current state becomes the last value seen, so only a
// later change starts the command.
HResult registry_notify_app(RegRoot root, std::u16string_view subkey, std::u16string_view value,
    std::u16string_view name, std::u16string_view command, std::u16string_view window_class, uint32_t window,
    uint32_t message, uint32_t flags, const NotificationCondition& condition);
HResult registry_stop_notification(std::u16string_view name);

// Every registration, in registry order; keys that are not registrations
// (missing fields) are skipped.
std::vector<NotificationRegistration> notification_registrations();

bool meets_condition(uint32_t value, const NotificationCondition& condition);

// Splits a command line: a quoted program path or the text up to the first
// blank, then the parameters with the blanks around them removed.
struct CommandLine {
    std::u16string program;
    std::u16string parameters;
};
CommandLine split_command_line(std::u16string_view command);

// Looks at every watched value: one that changed since it was last seen to a
// value that meets the condition starts its registration's command as a
// device program (with the registration name appended to the parameters
// unless RNAF_NONAMEONCMDLINE). Every value seen is remembered. Answers the
// number of commands started.
int fire_notifications();

}
