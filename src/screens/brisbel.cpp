/*
 * Finds an installed program through the registry and starts it with a number, the path from
 * find_brisbel serving start_brisbel.
 */
#include "screens/brisbel.h"

#include "core/file_services.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/registry_access.h"

namespace {

constexpr std::u16string_view s_install_key = u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Korvane Brisbel";
constexpr std::u16string_view s_install_value = u"InstallDir";
constexpr std::u16string_view s_program_name = u"Brisbel.exe";
constexpr std::u16string_view s_open_prefix = u"open:";

}

bool find_brisbel(std::u16string& path)
{
    path.clear();
    if (!reg_read_string(s_install_key, s_install_value, path) || path.empty())
        return false;
    // A folder written with its trailing separator names the same folder.
    path = join_path(path, s_program_name);
    // On failure `path` still holds the file name that was tried, so callers must go by the
    // result, not by an empty path.
    return path_exists(path);
}

bool start_brisbel(std::u16string_view path, std::u16string_view number)
{
    log() << u"Brisbel path:" << path << u"\n";
    std::u16string parameters(s_open_prefix);
    parameters += number;
    return execute_file(path, parameters);
}
