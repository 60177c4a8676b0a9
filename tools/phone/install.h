#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace phone {

// Copies the built program's files into the current device's
// \Program Files\Pellora: the program as Pellora.exe ($PELLORA_PROGRAM, else
// the `pellora` of the build this tool belongs to), the compiled skins, the
// language files and the help pages, whichever of them exist. `copied` lists
// what was copied (device paths); false with `error` when a copy failed.
bool install_program(std::vector<std::string>& copied, std::string& error);

// Copies Brisbel, the contact manager ($PELLORA_CONTACT_MANAGER, else the
// `brisbel` of this build), into \Program Files\Korvane Brisbel\Brisbel.exe
// and records that folder as its InstallDir in the registry.
bool install_contact_manager(std::vector<std::string>& copied, std::string& error);

// The build this tool belongs to (BUILD of BUILD/tools/phone/phone); empty
// when the tool cannot tell where it lies.
std::filesystem::path tool_build_dir();
// Copies one file into the device (beside the target first, then renamed, so
// a running program never sees half of it); `shown` is what `copied` lists.
bool install_file(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& shown,
    std::vector<std::string>& copied, std::string& error);

}
