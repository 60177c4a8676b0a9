#include "lang/language_choice.h"

#include "core/file_services.h"
#include "core/paths.h"
#include "core/registry_access.h"
#include "lang/language_file.h"
#include "lang/language_name.h"

#include <cstdint>

namespace {

constexpr std::u16string_view s_language_folder = u"%app_path%";
constexpr std::u16string_view s_language_pattern = u"*.lng";
// Matches no folder: the language files are not searched for below the
// program folder.
constexpr std::u16string_view s_no_folders = u"do_not_search";

// Collects the files find_files meets, up to a limit.
class LanguageFileList final : public FileVisitor {
public:
    explicit LanguageFileList(size_t limit)
        : m_limit(limit)
    {
    }

    bool on_file(std::u16string_view path) override
    {
        m_paths.emplace_back(path);
        return m_paths.size() < m_limit;
    }
    bool on_folder(std::u16string_view) override { return true; }

    std::vector<std::u16string>& paths() { return m_paths; }

private:
    size_t m_limit;
    std::vector<std::u16string> m_paths;
};

std::vector<std::u16string> list_language_files(size_t limit)
{
    LanguageFileList list(limit);
    find_files(list, s_language_folder, s_language_pattern, s_no_folders, false);
    return std::move(list.paths());
}

bool try_language(Properties& properties, std::u16string_view name)
{
    if (name.empty())
        return false;
    std::optional<std::u16string> path = language_file_path(name);
    return path && load_language(properties, *path);
}

}

std::u16string product_key(std::u16string_view product)
{
    return u"HKEY_CURRENT_USER\\Software\\Korvane\\" + std::u16string(product) + u"\\";
}

std::optional<std::u16string> language_file_path(std::u16string_view name)
{
    // The name comes from the registry or a menu command; a separator in it
    // would load a file from anywhere on the phone.
    for (char16_t unit : name) {
        if (is_separator(unit))
            return std::nullopt;
    }
    return std::u16string(s_language_folder) + u"/" + std::u16string(name) + u".lng";
}

std::vector<std::u16string> find_language_files()
{
    return list_language_files(SIZE_MAX);
}

bool choose_language(Properties& properties, std::u16string_view product)
{
    std::u16string chosen;
    reg_read_string(product_key(product), u"Language", chosen);
    if (try_language(properties, chosen))
        return true;
    if (try_language(properties, system_language_name()))
        return true;
    if (try_language(properties, u"english"))
        return true;
    // Each file by the same path form as the others, so the language menu
    // knows the loaded one again whichever step found it.
    for (const std::u16string& path : find_language_files()) {
        if (try_language(properties, base_name(path)))
            return true;
    }
    return false;
}

bool has_language_choice()
{
    return list_language_files(2).size() > 1;
}
