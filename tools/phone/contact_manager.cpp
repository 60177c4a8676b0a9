// phone install --contact-manager: Brisbel, the contact manager that Pellora
// starts to show or add a chat's contact, installed where Pellora looks for
// it.
#include "host/registry.h"
#include "install.h"

#include <cstdlib>
#include <filesystem>

namespace phone {

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view s_apps_key = u"Software\\Apps\\Korvane Brisbel";
constexpr std::u16string_view s_install_folder = u"\\Program Files\\Korvane Brisbel";

// The environment variable wins when it is set and not empty; an empty one counts as unset.
// Without a build folder the answer is an empty path, which the caller must test for.
fs::path contact_manager_file()
{
    if (const char* program = std::getenv("PELLORA_CONTACT_MANAGER"); program && *program)
        return program;
    fs::path build = tool_build_dir();
    return build.empty() ? fs::path() : build / "tools" / "brisbel" / "brisbel";
}

}

bool install_contact_manager(std::vector<std::string>& copied, std::string& error)
{
    fs::path program = contact_manager_file();
    std::error_code code;
    // The overload with an error code does not throw, so a path that cannot be examined ends in
    // the same message as a missing file.
    if (program.empty() || !fs::is_regular_file(program, code)) {
        error = "no contact manager to install (" + (program.empty() ? std::string("no build") : program.string())
            + " is missing)";
        return false;
    }
    if (!install_file(program, std::u16string(s_install_folder) + u"\\Brisbel.exe", true, copied, error))
        return false;
    // Written after the file is copied, so a failed copy leaves InstallDir untouched. The value
    // names the folder, without Brisbel.exe.
    if (!host::Registry::the().set(
            host::RegRoot::LocalMachine, s_apps_key, u"InstallDir", host::RegValue::string(s_install_folder))) {
        error = "cannot write InstallDir under HKEY_LOCAL_MACHINE\\Software\\Apps\\Korvane Brisbel";
        return false;
    }
    return true;
}

}
