/*
 * Sorts a command's arguments into option values and plain words by the command's own table of
 * options, and holds the device directory for the whole tool. parse_command is the usual way in:
 * it runs parse_options and turns an error or a request for help into an exit status.
 * asks_for_help is a separate scan that knows no table, which lets main decide about opening a
 * device before the command has parsed anything. The directory is one variable of this file, empty
 * until set_device_dir is called.
 */
#include "options.h"

#include "command.h"

#include <cstdio>

namespace phone {

namespace {

std::filesystem::path s_device_dir;

}

std::optional<std::string> ParsedOptions::value(const std::string& name) const
{
    auto found = values.find(name);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

bool parse_options(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedOptions& parsed,
    std::string& error)
{
    // Drops whatever an earlier parse left in the object. After a failure it holds the arguments
    // handled up to the error.
    parsed = ParsedOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            parsed.words.insert(parsed.words.end(), args.begin() + long(i) + 1, args.end());
            return true;
        }
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so an unknown option later in the line still fails,
            // and parse_command then reports that error instead of printing the help.
            parsed.help = true;
            continue;
        }
        // Only long options exist; "-5" or "-" are words (numbers, texts).
        if (arg.size() <= 2 || !arg.starts_with("--")) {
            parsed.words.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inline_value;
        // Splits at the first equals sign only: `--name=a=b` gives the name `name` and the value
        // `a=b`. `--name=` gives an empty value that is present, which the checks below tell apart
        // from no value at all.
        if (size_t equals = name.find('='); equals != std::string::npos) {
            inline_value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& candidate : specs) {
            if (name == candidate.name)
                option = &candidate;
        }
        if (!option) {
            error = "unknown option --" + name;
            return false;
        }
        if (!option->takes_value) {
            if (inline_value) {
                error = "--" + name + " takes no value";
                return false;
            }
            parsed.values[name] = "";
            continue;
        }
        if (!inline_value) {
            if (i + 1 >= args.size()) {
                error = "--" + name + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like, so a value may begin with dashes,
            // and steps over it so that it is not parsed again.
            inline_value = args[++i];
        }
        // An option given twice keeps its last value.
        parsed.values[name] = *inline_value;
    }
    return true;
}

std::optional<int> parse_command(
    const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, const char* help, ParsedOptions& parsed)
{
    std::string error;
    if (!parse_options(args, specs, parsed, error))
        return usage_error(error);
    if (parsed.help)
        return print_help(help);
    return std::nullopt;
}

bool asks_for_help(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

const std::filesystem::path& device_dir()
{
    return s_device_dir;
}

void set_device_dir(const std::filesystem::path& dir)
{
    s_device_dir = dir;
}

int print_help(const char* text)
{
    std::fputs(text, stdout);
    return 0;
}

}
