#pragma once
#include <string>
#include <string_view>
#include <vector>

// ShellExecute: opening a device program, a document or a link.
//
// A device program (a file under files/ ending in .exe that is executable on
// the host, such as the installed Pellora.exe) is started directly with the
// argument vector {program, parameters} (the parameter text is one argument,
// left out when empty) and PELLORA_DEVICE set to the device root; never
// through a shell command line. A document (any other device file) or a link
// goes to $PELLORA_OPEN when set, else xdg-open, with the host path (for
// device files) or the link text as its only argument. Nothing is waited for.
// What is started runs in a session of its own with standard input, output
// and error on /dev/null: it never holds the starter's terminal or pipes.
namespace host {

bool shell_execute(std::u16string_view file, std::u16string_view parameters);

// Starts a host program with an argument vector and PELLORA_DEVICE of the
// current device, without waiting; false when it could not be started.
bool spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

}
