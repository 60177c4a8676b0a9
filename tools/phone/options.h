#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Option parsing shared by the phone's commands: `--name VALUE`,
// `--name=VALUE` and flags; `--` ends the options.
namespace phone {

struct OptionSpec {
    const char* name; // without the dashes
    bool takes_value;
};

struct ParsedOptions {
    std::map<std::string, std::string> values; // a flag maps to ""
    std::vector<std::string> words; // everything that is not an option
    bool help = false; // --help or -h was given

    bool has(const std::string& name) const { return values.contains(name); }
    std::optional<std::string> value(const std::string& name) const;
};

// False with one line in `error` for an unknown option or a missing value.
bool parse_options(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedOptions& parsed,
    std::string& error);

// How every command starts: parses `args` into `parsed` and answers the exit
// status when the command is done already (a usage error, or --help
// printed with `help`), nullopt when it goes on.
std::optional<int> parse_command(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
    const char* help, ParsedOptions& parsed);

// True when args ask for help before any `--`.
bool asks_for_help(const std::vector<std::string>& args);

// The device directory the tool was started for (--device, $PELLORA_DEVICE,
// the default); set by main before the command runs.
const std::filesystem::path& device_dir();
void set_device_dir(const std::filesystem::path& dir);

// Prints `text` to stdout and answers 0 (for --help).
int print_help(const char* text);

}
