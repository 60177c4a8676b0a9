/*
 * Turns two kinds of menu command into language actions. The plain command fills the entry list,
 * and each entry carries the command that comes back when it is chosen. The prefixed form takes
 * the name after the prefix, loads that file and stores the name. Listing changes no language
 * state, so it answers false, as does a switch that fails or finds the language already loaded.
 */
#include "lang/language_menu.h"

#include "core/paths.h"
#include "core/registry_access.h"
#include "lang/language_choice.h"
#include "lang/language_file.h"

#include <algorithm>

namespace {

constexpr std::u16string_view s_language_command = u"Language";
constexpr std::u16string_view s_switch_prefix = u"Language#";

void list_languages(const Properties& properties, std::vector<MenuItem>& entries, std::u16string_view default_style)
{
    std::vector<std::u16string> paths = find_language_files();
    std::sort(paths.begin(), paths.end());
    const std::u16string& loaded_path = properties.language_path();
    // Upper case on both sides, because the loaded path may spell the name differently from the
    // file the folder lists.
    std::u16string loaded = to_upper(base_name(loaded_path));
    for (const std::u16string& path : paths) {
        std::u16string name = base_name(path);
        MenuItem entry;
        entry.command = std::u16string(s_switch_prefix) + name;
        entry.title = name;
        // With no language loaded there is no path, and nothing is checked.
        entry.checked = !loaded_path.empty() && to_upper(name) == loaded;
        entries.push_back(std::move(entry));
    }
    MenuItem cancel;
    cancel.command = u"Cancel";
    cancel.style = std::u16string(default_style);
    entries.push_back(std::move(cancel));
}

bool switch_language(Properties& properties, std::u16string_view product, std::u16string_view name)
{
    // The name comes from the command text, so it can have no path: one reaching outside the
    // program folder is refused here.
    std::optional<std::u16string> path = language_file_path(name);
    // The phone's file names ignore case: RUSSIAN.lng, found from the
    // phone's language at start, is the russian.lng the menu lists.
    if (!path || to_upper(*path) == to_upper(properties.language_path()))
        return false;
    if (!load_language(properties, *path))
        return false;
    // Written only after the load succeeded, so a file that cannot be read never becomes the
    // stored choice for the next start.
    reg_write_string(product_key(product), u"Language", name);
    return true;
}

}

bool language_menu(Properties& properties, std::u16string_view product, std::u16string_view command,
    std::vector<MenuItem>& entries, std::u16string_view default_style)
{
    if (command == s_language_command) {
        list_languages(properties, entries, default_style);
        return false;
    }
    if (command.starts_with(s_switch_prefix))
        return switch_language(properties, product, command.substr(s_switch_prefix.size()));
    return false;
}
