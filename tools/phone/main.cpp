// phone: the rest of the emulated phone. It creates devices, edits their
// registry, installs the program and (through the command files that
// register themselves) delivers SMS and edits contacts.
#include "command.h"
#include "host/device.h"
#include "options.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Walks the same list that find_command searches, so a command shows up here exactly when it can
// be run.
void print_usage()
{
    std::printf("usage: phone [--device DIR] COMMAND ...\n\n"
                "DIR defaults to $PELLORA_DEVICE, then $XDG_DATA_HOME/pellora/device\n"
                "(~/.local/share/pellora/device). Every command takes --help.\n\n"
                "commands:\n");
    for (const phone::PhoneCommand* command : phone::commands())
        std::printf("  %-10s %s\n", command->name, command->summary);
}

// Matches the whole name, case included, and answers null when nothing fits; there are no
// abbreviations, so `reg` does not find `registry`.
const phone::PhoneCommand* find_command(const std::string& name)
{
    for (const phone::PhoneCommand* command : phone::commands()) {
        if (name == command->name)
            return command;
    }
    return nullptr;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string device;
    bool device_given = false;
    size_t i = 0;
    // The tool's own options end at the first argument without a leading dash. In `phone --device
    // d sms list --json`, the loop stops at `sms` and --json is left for that command to parse.
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            print_usage();
            return 0;
        }
        if (arg == "--device") {
            if (i + 1 >= args.size())
                return phone::usage_error("--device needs a directory");
            device = args[++i];
            device_given = true;
        } else if (arg.starts_with("--device=")) {
            device = arg.substr(9);
            device_given = true;
        } else if (arg.starts_with("-")) {
            return phone::usage_error("unknown option " + arg + " (see phone --help)");
        } else {
            break;
        }
    }
    // device_given is kept apart from the text so that `--device=` or an empty argument is an
    // error instead of quietly falling back to the default directory.
    if (device_given && device.empty())
        return phone::usage_error("--device needs a directory");
    if (i >= args.size())
        return phone::usage_error("no command given (see phone --help)");

    const phone::PhoneCommand* command = find_command(args[i]);
    if (!command)
        return phone::usage_error("unknown command '" + args[i] + "' (see phone --help)");
    std::vector<std::string> command_args(args.begin() + long(i) + 1, args.end());
    // Must come before the open below and before the command runs, since both can ask device_dir()
    // for this path.
    phone::set_device_dir(device_given ? std::filesystem::path(device) : host::Device::default_dir());

    // Help needs no device: it must work before one exists.
    bool help = phone::asks_for_help(command_args);
    if (command->needs_device && !help) {
        std::string error;
        host::Device* device = host::Device::open(phone::device_dir(), error);
        if (!device) {
            std::fprintf(stderr, "phone: %s\n", error.c_str());
            return 1;
        }
        // Said once: the next command finds nothing left to change.
        if (device->tightened() > 0)
            std::fprintf(stderr, "phone: %s was readable by other users; made it private to its owner\n",
                device->root().c_str());
    }
    // Hooks run only when a device is current, so never for help. The question is asked again
    // after the command, because a device may have become current, or stopped being so, while it
    // ran.
    if (!help && host::Device::current()) {
        for (const phone::BeforeCommandHook* hook : phone::before_command_hooks())
            hook->run();
    }
    int status = command->run(command_args);
    // These run whatever status the command returned; a failed command does not skip them, and
    // they cannot change the status.
    if (!help && host::Device::current()) {
        for (const phone::AfterCommandHook* hook : phone::after_command_hooks())
            hook->run();
    }
    std::fflush(stdout);
    return status;
}
