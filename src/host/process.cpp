/*
 * Answers questions about the user, the executable and process states from the password database,
 * the environment and /proc. Both user functions share one lookup and fall back to the number for
 * a uid without a name.
 */
#include "host/process.h"

#include "host/text.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

std::optional<std::string> user_name_of(uid_t uid)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system states no size.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // An unknown uid also returns 0 but leaves `found` null. The name points into `buffer`, so it
    // is copied out.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return std::string(found->pw_name);
    return std::nullopt;
}

}

std::u16string current_user_name()
{
    uid_t uid = getuid();
    if (std::optional<std::string> name = user_name_of(uid))
        return to_utf16(*name);
    if (const char* name = std::getenv("USER"); name && *name)
        return to_utf16(name);
    return to_utf16(std::to_string(uid));
}

std::string describe_user(uint32_t uid)
{
    if (std::optional<std::string> name = user_name_of(uid_t(uid)))
        return "user " + *name + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

std::filesystem::path executable_path()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

int process_id()
{
    return int(getpid());
}

bool process_is_stopped(int pid)
{
    // /proc/PID/stat: "PID (NAME) STATE ...", and NAME may hold anything.
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    // The last ')' ends the name even when the name contains one: "7 (a) b) S 1" gives S.
    size_t close = text.rfind(')');
    // A process that is gone leaves the text empty and counts as not stopped.
    if (close == std::string::npos || close + 2 >= text.size())
        return false;
    char state = text[close + 2];
    return state == 'T' || state == 't';
}

}
