#pragma once
#include <string>
#include <vector>

namespace phone {

// Copies the built program's files into the current device's
// \Program Files\Pellora: the program as Pellora.exe ($PELLORA_PROGRAM, else
// the `pellora` of the build this tool belongs to), the compiled skins, the
// language files and the help pages, whichever of them exist. `copied` lists
// what was copied (device paths); false with `error` when a copy failed, or
// when `require_program` is set and there is no built program.
bool install_program(std::vector<std::string>& copied, std::string& error, bool require_program = false);

}
