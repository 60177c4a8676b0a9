#pragma once
#include <filesystem>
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

// Copies Brisbel, the contact manager ($PELLORA_CONTACT_MANAGER, else the
// `brisbel` of this build), into \Program Files\Korvane Brisbel\Brisbel.exe
// and records that folder as its InstallDir in the registry.
bool install_contact_manager(std::vector<std::string>& copied, std::string& error);

// The build this tool belongs to (BUILD of BUILD/tools/phone/phone); empty
// when the tool cannot tell where it lies.
std::filesystem::path tool_build_dir();
// Copies one file to a device path (beside the target first, then renamed,
// so a running program never sees half of it), through the device's checked
// paths: a link on the way is refused and none is written through. An
// executable file may be run by its owner alone. `copied` lists the path.
bool install_file(const std::filesystem::path& from, const std::u16string& to, bool executable,
    std::vector<std::string>& copied, std::string& error);

}
