// phone install: a fresh build of Pellora into an existing device.
#include "command.h"
#include "host/device.h"
#include "host/process.h"
#include "install.h"
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef PELLORA_SOURCE_DIR
#define PELLORA_SOURCE_DIR ""
#endif

namespace phone {

namespace fs = std::filesystem;

namespace {

const char* const s_help = "usage: phone install [--contact-manager]\n\n"
                           "Copies the built program into the device's \\Program Files\\Pellora: the\n"
                           "program as Pellora.exe ($PELLORA_PROGRAM, else src/pellora of this build),\n"
                           "skins/bin/* of the build, data/lang/*.lng and data/help/* of the sources.\n"
                           "--contact-manager installs Brisbel, the contact manager, instead: the\n"
                           "program tools/brisbel/brisbel of this build ($PELLORA_CONTACT_MANAGER\n"
                           "names another) as \\Program Files\\Korvane Brisbel\\Brisbel.exe, with\n"
                           "InstallDir under HKEY_LOCAL_MACHINE\\Software\\Apps\\Korvane Brisbel.\n";

// The build this tool was built in: BUILD/tools/phone/phone.
fs::path build_dir()
{
    fs::path self = host::executable_path();
    if (self.empty())
        return {};
    return self.parent_path().parent_path().parent_path();
}

fs::path program_file()
{
    if (const char* program = std::getenv("PELLORA_PROGRAM"); program && *program)
        return program;
    fs::path build = build_dir();
    return build.empty() ? fs::path() : build / "src" / "pellora";
}

bool copy_one(const fs::path& from, const fs::path& to, const std::string& shown, std::vector<std::string>& copied,
    std::string& error)
{
    std::error_code code;
    fs::create_directories(to.parent_path(), code);
    // Copy beside and rename, so a running instance never sees half a file.
    fs::path temporary = to;
    temporary += ".installing";
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, code);
    if (!code)
        fs::rename(temporary, to, code);
    if (code) {
        fs::remove(temporary);
        error = "cannot copy " + from.string() + " to " + to.string() + ": " + code.message();
        return false;
    }
    copied.push_back(shown);
    return true;
}

// Every regular file of `dir` whose name ends with `suffix` (any when empty).
std::vector<fs::path> files_in(const fs::path& dir, const std::string& suffix)
{
    std::vector<fs::path> found;
    std::error_code code;
    if (dir.empty() || !fs::is_directory(dir, code))
        return found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, code)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file(code) && (suffix.empty() || name.ends_with(suffix)))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Every regular file below `dir`, as paths relative to it: compiled skins keep
// their artwork in a folder per skin.
std::vector<fs::path> files_below(const fs::path& dir)
{
    std::vector<fs::path> found;
    std::error_code code;
    if (dir.empty() || !fs::is_directory(dir, code))
        return found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir, code)) {
        if (entry.is_regular_file(code))
            found.push_back(fs::relative(entry.path(), dir, code));
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string device_form(const fs::path& relative)
{
    std::string text = relative.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

int run_install(const std::vector<std::string>& args)
{
    ParsedOptions options;
    if (std::optional<int> status = parse_command(args, { { "contact-manager", false } }, s_help, options))
        return *status;
    if (!options.words.empty())
        return usage_error("install takes no arguments");
    std::string error;
    std::vector<std::string> copied;
    bool installed
        = options.has("contact-manager") ? install_contact_manager(copied, error) : install_program(copied, error);
    if (!installed) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    if (copied.empty())
        std::printf("nothing to install yet (no built program, skins, language files or help)\n");
    for (const std::string& file : copied)
        std::printf("installed %s\n", file.c_str());
    return 0;
}

PhoneCommand s_install { "install", "copy the built program into the device", &run_install };

}

bool install_program(std::vector<std::string>& copied, std::string& error)
{
    fs::path target = host::Device::the().files_dir() / "Program Files" / "Pellora";
    const std::string shown = "\\Program Files\\Pellora\\";

    fs::path program = program_file();
    std::error_code code;
    if (!program.empty() && fs::is_regular_file(program, code)) {
        if (!copy_one(program, target / "Pellora.exe", shown + "Pellora.exe", copied, error))
            return false;
        fs::permissions(target / "Pellora.exe", fs::perms(0755), code);
    }

    fs::path build = build_dir();
    fs::path skins = build.empty() ? fs::path() : build / "skins" / "bin";
    for (const fs::path& file : files_below(skins)) {
        if (!copy_one(skins / file, target / "skins" / "bin" / file, shown + "skins\\bin\\" + device_form(file), copied,
                error))
            return false;
    }
    fs::path source = PELLORA_SOURCE_DIR;
    for (const fs::path& file : files_in(source.empty() ? fs::path() : source / "data" / "lang", ".lng")) {
        std::string name = file.filename().string();
        if (!copy_one(file, target / name, shown + name, copied, error))
            return false;
    }
    for (const fs::path& file : files_in(source.empty() ? fs::path() : source / "data" / "help", "")) {
        std::string name = file.filename().string();
        if (!copy_one(file, target / "help" / name, shown + "help\\" + name, copied, error))
            return false;
    }
    return true;
}

fs::path tool_build_dir()
{
    return build_dir();
}

bool install_file(const fs::path& from, const fs::path& to, const std::string& shown, std::vector<std::string>& copied,
    std::string& error)
{
    return copy_one(from, to, shown, copied, error);
}

}
