// phone install: a fresh build of Pellora into an existing device.
#include "command.h"
#include "host/device.h"
#include "host/files.h"
#include "host/process.h"
#include "host/text.h"
#include "install.h"
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The device path of a name below \Program Files\Pellora.
std::u16string program_folder_path(const fs::path& relative)
{
    std::u16string path = u"\\Program Files\\Pellora";
    for (const fs::path& part : relative)
        path += u"\\" + host::to_utf16(part.string());
    return path;
}

// Why a device path could not be written: the link or missing folder the
// checked lookup met on the way, else what the system said.
std::string write_problem(std::u16string_view path, int code)
{
    std::string problem = host::path_problem(path);
    return problem.empty() ? std::strerror(code) : problem;
}

// Makes each folder of `path` (a device path) that does not exist yet, through
// the device's checked lookup: a link on the way is refused, never followed.
bool make_folders(std::u16string_view path, std::string& error)
{
    for (size_t end = path.find(u'\\', 1); end != std::u16string_view::npos; end = path.find(u'\\', end + 1)) {
        std::u16string_view folder = path.substr(0, end);
        if (host::is_directory(folder))
            continue;
        if (!host::create_directory(folder)) {
            error = "cannot create " + host::to_utf8(folder) + ": " + write_problem(folder, errno);
            return false;
        }
    }
    return true;
}

bool copy_bytes(host::File& from, host::File& to)
{
    char buffer[65536];
    for (;;) {
        int64_t got = from.read(buffer, sizeof buffer);
        if (got <= 0)
            return got == 0;
        if (to.write(buffer, got) != got)
            return false;
    }
}

// Copies a host file to a device path. The copy goes beside the file and is
// renamed over it, so a running instance never sees half a file; whatever
// stood at the temporary name (a leftover, or a link planted there) is
// removed first, and the copy is made anew, so no link is written through.
bool copy_one(const fs::path& from, const std::u16string& to, bool executable, std::vector<std::string>& copied,
    std::string& error)
{
    std::string shown = host::to_utf8(to);
    host::File source;
    if (!source.open_native(from, host::FileAccess::Read, host::FileCreation::OpenExisting)) {
        error = "cannot read " + from.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!make_folders(to, error))
        return false;
    std::u16string temporary = to + u".installing";
    host::delete_file(temporary);
    host::File file;
    if (!file.open(temporary, host::FileAccess::Write, host::FileCreation::CreateNew)) {
        error = "cannot write " + host::to_utf8(temporary) + ": " + write_problem(temporary, errno);
        return false;
    }
    bool written = copy_bytes(source, file) && (!executable || host::make_executable(file));
    int code = errno;
    file.close();
    if (!written || !host::rename_replace(temporary, to)) {
        code = written ? errno : code;
        host::delete_file(temporary);
        error = "cannot write " + shown + ": " + write_problem(to, code);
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

int run_install(const std::vector<std::string>& args)
{
    ParsedOptions options;
    if (std::optional<int> status = parse_command(args, { { "contact-manager", false } }, s_help, options))
        return *status;
    if (!options.words.empty())
        return usage_error("install takes no arguments");
    std::string error;
    std::vector<std::string> copied;
    bool installed = options.has("contact-manager") ? install_contact_manager(copied, error)
                                                    : install_program(copied, error, true);
    if (!installed) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& file : copied)
        std::printf("installed %s\n", file.c_str());
    return 0;
}

PhoneCommand s_install { "install", "copy the built program into the device", &run_install };

}

bool install_program(std::vector<std::string>& copied, std::string& error, bool require_program)
{
    fs::path program = program_file();
    std::error_code code;
    if (!program.empty() && fs::is_regular_file(program, code)) {
        if (!copy_one(program, program_folder_path("Pellora.exe"), true, copied, error))
            return false;
    } else if (require_program) {
        error = "no program to install: " + (program.empty() ? std::string("the build is unknown") : program.string())
            + " is not a built program (build Pellora, or set $PELLORA_PROGRAM)";
        return false;
    }

    fs::path build = build_dir();
    fs::path skins = build.empty() ? fs::path() : build / "skins" / "bin";
    for (const fs::path& file : files_below(skins)) {
        if (!copy_one(skins / file, program_folder_path(fs::path("skins") / "bin" / file), false, copied, error))
            return false;
    }
    fs::path source = PELLORA_SOURCE_DIR;
    for (const fs::path& file : files_in(source.empty() ? fs::path() : source / "data" / "lang", ".lng")) {
        if (!copy_one(file, program_folder_path(file.filename()), false, copied, error))
            return false;
    }
    for (const fs::path& file : files_in(source.empty() ? fs::path() : source / "data" / "help", "")) {
        if (!copy_one(file, program_folder_path(fs::path("help") / file.filename()), false, copied, error))
            return false;
    }
    return true;
}

fs::path tool_build_dir()
{
    return build_dir();
}

bool install_file(const fs::path& from, const std::u16string& to, bool executable, std::vector<std::string>& copied,
    std::string& error)
{
    return copy_one(from, to, executable, copied, error);
}

}
