#pragma once
#include <functional>
#include <string>
#include <vector>

// The phone tool is a set of command groups, one source file each. A group
// registers itself with a static PhoneCommand, so adding a command never
// means editing a central table:
//
//     static PhoneCommand s_sms { "sms", "receive and list SMS", &run_sms, 20 };
//
// `run` receives the words after the command name and answers the exit
// status; the device (from --device, $PELLORA_DEVICE or the default) is open
// when it runs, except for commands that set `needs_device` false (init).
namespace phone {

struct PhoneCommand;

using CommandRun = int (*)(const std::vector<std::string>& args);

struct PhoneCommand {
    PhoneCommand(const char* name, const char* summary, CommandRun run, bool needs_device = true);

    const char* name;
    const char* summary;
    CommandRun run;
    bool needs_device;
};

const std::vector<const PhoneCommand*>& commands();

// Steps that `phone init` runs after the device directory exists, in order
// of `order` (lower first): the store creates its database, the demo adds
// contacts and conversations. `demo` is true for `init --demo`.
using InitRun = bool (*)(bool demo, std::string& error);

struct InitStep {
    InitStep(const char* name, int order, InitRun run);

    const char* name;
    int order;
    InitRun run;
};

const std::vector<const InitStep*>& init_steps();

// Hooks around every command that runs with the device open (not for
// --help): before-command hooks once the device is open and before the
// command runs, after-command hooks once it has finished (the transport,
// notifications). Both run in order of `order` (lower first), then by name,
// never by the link order of their files. Same registration pattern. The
// orders in use: the store's transport 10, notifications 90 (they must see
// the delivery reports the transport files).
using CommandHookRun = void (*)();

struct BeforeCommandHook {
    BeforeCommandHook(const char* name, int order, CommandHookRun run);

    const char* name;
    int order;
    CommandHookRun run;
};

struct AfterCommandHook {
    AfterCommandHook(const char* name, int order, CommandHookRun run);

    const char* name;
    int order;
    CommandHookRun run;
};

const std::vector<const BeforeCommandHook*>& before_command_hooks();
const std::vector<const AfterCommandHook*>& after_command_hooks();

// One clear line on stderr, prefixed "phone: ", and the exit status 2.
int usage_error(const std::string& message);

}
