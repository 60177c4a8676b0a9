// phone run: starts Pellora on the device the way the phone does, through
// the shell with the program file and one parameter text.
#include "command.h"
#include "host/files.h"
#include "host/shell.h"
#include "host/text.h"
#include "options.h"

#include <cstdio>

namespace phone {

namespace {

const char* const s_help = "usage: phone run [--] [COMMAND LINE]\n\n"
                           "Starts \\Program Files\\Pellora\\Pellora.exe on the device with the words\n"
                           "as its command line (empty for a normal start, `message` for the background\n"
                           "start that the unread notification makes, `open:NUMBER` to open a chat), as\n"
                           "the phone's shell does; it does not wait for the program. When Pellora runs\n"
                           "already, the new start hands its command line over and ends.\n";

// A path on the device, not on the host, so it goes through the host:: functions and not to the
// system directly.
constexpr std::u16string_view s_program = u"\\Program Files\\Pellora\\Pellora.exe";

int run_run(const std::vector<std::string>& args)
{
    ParsedOptions options;
    if (std::optional<int> status = parse_command(args, {}, s_help, options))
        return *status;
    // Tested first so that a missing program gets a hint to install it, and not the general
    // message below.
    if (!host::exists(s_program)) {
        std::fprintf(stderr, "phone: Pellora is not installed on this device (see phone install)\n");
        return 1;
    }
    std::string command_line;
    // The shell takes one parameter text, so the words are joined by single spaces and nothing is
    // quoted: the arguments `a b` and `c` arrive as `a b c`.
    for (const std::string& word : options.words)
        command_line += (command_line.empty() ? "" : " ") + word;
    // Success means only that the start was accepted; how the program later ends does not reach
    // this status.
    if (!host::shell_execute(s_program, host::to_utf16(command_line))) {
        std::fprintf(stderr, "phone: cannot start Pellora.exe\n");
        return 1;
    }
    return 0;
}

PhoneCommand s_run { "run", "start Pellora on the device", &run_run };

}

}
