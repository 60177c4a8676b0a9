/*
 * Keeps requests to start a program when a registry number changes, and acts on them when asked.
 * Each registration is a registry key holding the watched place, the condition, the command and
 * the value last seen, so it does not depend on this process's memory. Nothing listens for
 * changes: fire_notifications() compares each present value with the remembered one, so several
 * changes between two calls count as one, and a value that has returned to its old number counts
 * as none.
 */
#include "host/notification.h"

#include "host/faults.h"
#include "host/registry.h"
#include "host/shell.h"
#include "host/text.h"

namespace host {

namespace {

constexpr RegRoot s_root = RegRoot::LocalMachine;
const char16_t* const s_registrations_key = u"System\\Notifications\\Registrations";

std::u16string key_of(std::u16string_view name)
{
    return std::u16string(s_registrations_key) + u"\\" + std::u16string(name);
}

using Values = std::vector<std::pair<std::u16string, RegValue>>;

const RegValue* find(const Values& values, std::u16string_view name)
{
    for (const auto& [value_name, value] : values) {
        if (equal_ignoring_case(value_name, name))
            return &value;
    }
    return nullptr;
}

std::optional<uint32_t> dword_of(const RegValue* value)
{
    // A value of the wrong type is treated like a missing one.
    if (!value || value->type != RegType::Dword)
        return std::nullopt;
    return value->dword;
}

std::optional<std::u16string> text_of(const RegValue* value)
{
    if (!value || value->type != RegType::String)
        return std::nullopt;
    return value->text;
}

std::optional<uint32_t> watched_value(
    Registry& registry, RegRoot root, std::u16string_view subkey, std::u16string_view value)
{
    std::optional<RegValue> data = registry.query(root, subkey, value);
    // Only numbers can be watched: a missing value and a string both come back as nullopt.
    return data ? dword_of(&*data) : std::nullopt;
}

std::optional<NotificationRegistration> read_registration(Registry& registry, std::u16string_view name)
{
    Values values = registry.values(s_root, key_of(name));
    std::optional<uint32_t> root = dword_of(find(values, u"Root"));
    std::optional<std::u16string> subkey = text_of(find(values, u"Key"));
    std::optional<std::u16string> value = text_of(find(values, u"Value"));
    std::optional<std::u16string> command = text_of(find(values, u"Command"));
    std::optional<uint32_t> comparison = dword_of(find(values, u"Comparison"));
    // The numbers are checked against the enum limits before they are cast below. A key lacking a
    // required value yields nothing, so a half-written registration is ignored.
    if (!root || *root > uint32_t(RegRoot::CurrentUser) || !subkey || !value || !command || !comparison
        || *comparison > uint32_t(RegComparison::NotEqual))
        return std::nullopt;
    NotificationRegistration registration;
    registration.name = std::u16string(name);
    registration.root = RegRoot(*root);
    registration.subkey = *subkey;
    registration.value = *value;
    registration.command = *command;
    registration.window_class = text_of(find(values, u"Class")).value_or(u"");
    registration.window = dword_of(find(values, u"Window")).value_or(0);
    registration.message = dword_of(find(values, u"Message")).value_or(0);
    registration.flags = dword_of(find(values, u"Flags")).value_or(0);
    registration.condition.comparison = RegComparison(*comparison);
    // Without a stored mask all bits take part in the comparison.
    registration.condition.mask = dword_of(find(values, u"Mask")).value_or(0xFFFFFFFF);
    registration.condition.target = dword_of(find(values, u"Target")).value_or(0);
    // Seen tells "there was no value" apart from a remembered 0; LastValue counts only when Seen
    // is set.
    if (dword_of(find(values, u"Seen")).value_or(0))
        registration.last_value = dword_of(find(values, u"LastValue"));
    return registration;
}

bool remember(Registry& registry, std::u16string_view name, std::optional<uint32_t> value)
{
    std::u16string key = key_of(name);
    // The old LastValue may stay behind, since it is not read while Seen is 0.
    if (!value)
        return registry.set(s_root, key, u"Seen", RegValue::number(0));
    return registry.set(s_root, key, u"LastValue", RegValue::number(*value))
        && registry.set(s_root, key, u"Seen", RegValue::number(1));
}

bool is_blank(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

}

bool registry_notify_app_available()
{
    return !should_fail("notification.get_proc_address");
}

HResult registry_notify_app(RegRoot root, std::u16string_view subkey, std::u16string_view value,
    std::u16string_view name, std::u16string_view command, std::u16string_view window_class, uint32_t window,
    uint32_t message, uint32_t flags, const NotificationCondition& condition)
{
    // A backslash would place the registration in a nested key, which notification_registrations()
    // would not find under its full name.
    if (name.empty() || command.empty() || !valid_registry_name(name) || name.find(u'\\') != std::u16string_view::npos)
        return E_INVALIDARG;
    if (should_fail("notification.register"))
        return MAPI_E_CALL_FAILED;
    Registry& registry = Registry::the();
    // A key that exists but cannot be read as a complete registration does not block the name.
    if (registry.key_exists(s_root, key_of(name)) && read_registration(registry, name))
        return E_ALREADY_REGISTERED;
    std::u16string key = key_of(name);
    // The chain stops at the first failed write. The present value is remembered as part of it, so
    // registering does not itself count as a change.
    bool written = registry.create_key(s_root, key)
        && registry.set(s_root, key, u"Root", RegValue::number(uint32_t(root)))
        && registry.set(s_root, key, u"Key", RegValue::string(subkey))
        && registry.set(s_root, key, u"Value", RegValue::string(value))
        && registry.set(s_root, key, u"Command", RegValue::string(command))
        && registry.set(s_root, key, u"Class", RegValue::string(window_class))
        && registry.set(s_root, key, u"Window", RegValue::number(window))
        && registry.set(s_root, key, u"Message", RegValue::number(message))
        && registry.set(s_root, key, u"Flags", RegValue::number(flags))
        && registry.set(s_root, key, u"Mask", RegValue::number(condition.mask))
        && registry.set(s_root, key, u"Target", RegValue::number(condition.target))
        && remember(registry, name, watched_value(registry, root, subkey, value))
        // Written last: a registration is complete once it has a comparison.
        && registry.set(s_root, key, u"Comparison", RegValue::number(uint32_t(condition.comparison)));
    if (!written) {
        // Removes whatever was written before the failure, so the name is not left with a partial
        // key.
        registry.remove_key(s_root, key);
        return MAPI_E_CALL_FAILED;
    }
    return S_OK;
}

HResult registry_stop_notification(std::u16string_view name)
{
    if (name.empty())
        return E_INVALIDARG;
    return Registry::the().remove_key(s_root, key_of(name)) ? S_OK : MAPI_E_NOT_FOUND;
}

std::vector<NotificationRegistration> notification_registrations()
{
    Registry& registry = Registry::the();
    std::vector<NotificationRegistration> registrations;
    for (const std::u16string& name : registry.subkeys(s_root, s_registrations_key)) {
        if (std::optional<NotificationRegistration> registration = read_registration(registry, name))
            registrations.push_back(std::move(*registration));
    }
    return registrations;
}

bool meets_condition(uint32_t value, const NotificationCondition& condition)
{
    // The mask applies to the value but not to the target: 0x1234 with mask 0xFF compares 0x34,
    // and a target with bits outside the mask can never be equal. The comparisons are unsigned, so
    // 0xFFFFFFFF is greater than 1.
    uint32_t masked = value & condition.mask;
    switch (condition.comparison) {
    case RegComparison::AnyChange:
        return true;
    case RegComparison::Equal:
        return masked == condition.target;
    case RegComparison::Greater:
        return masked > condition.target;
    case RegComparison::GreaterOrEqual:
        return masked >= condition.target;
    case RegComparison::Less:
        return masked < condition.target;
    case RegComparison::LessOrEqual:
        return masked <= condition.target;
    case RegComparison::NotEqual:
        return masked != condition.target;
    }
    return false;
}

// Splits a command into program and parameters, with quotes allowing blanks in the program: "\My
// Files\a.exe" -x gives \My Files\a.exe and -x. A command of blanks only gives two empty strings.
CommandLine split_command_line(std::u16string_view command)
{
    size_t start = 0;
    while (start < command.size() && is_blank(command[start]))
        ++start;
    command.remove_prefix(start);
    CommandLine line;
    size_t rest = 0;
    if (!command.empty() && command.front() == u'"') {
        size_t close = command.find(u'"', 1);
        // The count leaves out both quotes: with the closing one at index 7, the six units from 1
        // to 6 are taken. If the quote is never closed, the whole rest is the program and there
        // are no parameters.
        line.program = std::u16string(command.substr(1, close == std::u16string_view::npos ? close : close - 1));
        rest = close == std::u16string_view::npos ? command.size() : close + 1;
    } else {
        size_t blank = 0;
        while (blank < command.size() && !is_blank(command[blank]))
            ++blank;
        line.program = std::u16string(command.substr(0, blank));
        rest = blank;
    }
    std::u16string_view parameters = command.substr(rest);
    // Blanks are trimmed only at the two ends; those between parameters stay.
    while (!parameters.empty() && is_blank(parameters.front()))
        parameters.remove_prefix(1);
    while (!parameters.empty() && is_blank(parameters.back()))
        parameters.remove_suffix(1);
    line.parameters = std::u16string(parameters);
    return line;
}

int fire_notifications()
{
    Registry& registry = Registry::the();
    int started = 0;
    for (const NotificationRegistration& registration : notification_registrations()) {
        std::optional<uint32_t> now
            = watched_value(registry, registration.root, registration.subkey, registration.value);
        // The whole value is compared, without the mask. With mask 0xFF and target 1, going from
        // 0x0101 to 0x0201 is a change that meets an Equal condition and starts the program again.
        // Two missing values count as equal.
        if (now == registration.last_value)
            continue;
        // Remembered before the condition is tested and the program started, so a change is used
        // up even if neither succeeds and is not tried again on the next call.
        remember(registry, registration.name, now);
        // A value that disappeared starts nothing, but its absence has been remembered, so its
        // return counts as a change even with the same number.
        if (!now || !meets_condition(*now, registration.condition))
            continue;
        CommandLine line = split_command_line(registration.command);
        // Unless the flag forbids it, the registration's name becomes the last parameter: "-x" and
        // the name "Mail" give "-x Mail", and empty parameters give just "Mail".
        if (!(registration.flags & RNAF_NONAMEONCMDLINE)) {
            if (!line.parameters.empty())
                line.parameters += u' ';
            line.parameters += registration.name;
        }
        if (shell_execute(line.program, line.parameters))
            ++started;
    }
    return started;
}

}
