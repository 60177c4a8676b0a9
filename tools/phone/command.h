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

// Hooks that run after every command that may have changed the device (the
// transport, notifications). Same registration pattern.
using AfterCommandRun = void (*)();

struct AfterCommandHook {
    AfterCommandHook(const char* name, AfterCommandRun run);

    const char* name;
    AfterCommandRun run;
};

const std::vector<const AfterCommandHook*>& after_command_hooks();

// One clear line on stderr, prefixed "phone: ", and the exit status 2.
int usage_error(const std::string& message);

}
