#include "core/paths.h"

#include "core/log.h"
#include "host/files.h"
#include "host/text.h"

#include <utility>

namespace {

constexpr size_t max_path = 1024;

// The program's own three macros are fixed for the whole run, so they are
// worked out once, by the entry routine before anything else.
struct AppNames {
    std::u16string full_name;
    std::u16string path;
    std::u16string name;
};

AppNames s_app_names;
bool s_app_names_known = false;

// Code that runs without the entry routine (tests, tools) has them worked
// out when it first expands one.
const AppNames& app_names()
{
    if (!s_app_names_known)
        compute_app_paths();
    return s_app_names;
}

struct ShellFolder {
    std::u16string_view macro;
    int csidl;
};

constexpr ShellFolder shell_folders[] = {
    { u"%my_documents%", 5 },
    { u"%windows%", 36 },
    { u"%startup%", 7 },
    { u"%programs%", 2 },
    { u"%start_menu%", 11 },
    { u"%program_files%", 38 },
};

// Writes the value of the macro that `path` begins with into `out` and
// answers the macro's length; 0 when the path begins with none.
size_t expand_macro(std::u16string_view path, std::u16string& out)
{
    if (path.empty() || path[0] != u'%')
        return 0;
    const std::pair<std::u16string_view, const std::u16string AppNames::*> app_macros[] = {
        { u"%app_full_name%", &AppNames::full_name },
        { u"%app_path%", &AppNames::path },
        { u"%app_name%", &AppNames::name },
    };
    for (const auto& [macro, member] : app_macros) {
        if (path.starts_with(macro)) {
            out = app_names().*member;
            return macro.size();
        }
    }
    for (const ShellFolder& folder : shell_folders) {
        if (path.starts_with(folder.macro)) {
            out = host::special_folder(folder.csidl);
            return folder.macro.size();
        }
    }
    return 0;
}

size_t last_separator(std::u16string_view path)
{
    return path.find_last_of(u"\\/");
}

}

void compute_app_paths()
{
    std::u16string full = host::module_file_name();
    // Known before the length check: its fatal report writes the log, whose
    // file is named after the program, and must find the names in place
    // rather than work them out again.
    s_app_names = AppNames { full, strip_separator(folder_part(full)), file_name(full) };
    s_app_names_known = true;
    get_app_path();
}

std::u16string get_app_path()
{
    std::u16string path = host::module_file_name();
    if (path.size() >= max_path)
        report_fatal(u"get_app_path()", u"path is more then MAX_PATH long");
    return path;
}

std::u16string expand_path(std::u16string_view path)
{
    std::u16string out;
    size_t start = expand_macro(path, out);
    out.reserve(out.size() + path.size() - start);
    for (char16_t unit : path.substr(start))
        out.push_back(is_separator(unit) ? u'\\' : unit);
    return out;
}

bool is_separator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

std::u16string strip_separator(std::u16string_view path)
{
    if (!path.empty() && is_separator(path.back()))
        path.remove_suffix(1);
    return std::u16string(path);
}

std::u16string folder_part(std::u16string_view path)
{
    size_t separator = last_separator(path);
    if (separator == std::u16string_view::npos)
        return {};
    return std::u16string(path.substr(0, separator + 1));
}

std::u16string file_name(std::u16string_view path)
{
    size_t separator = last_separator(path);
    if (separator == std::u16string_view::npos)
        return std::u16string(path);
    return std::u16string(path.substr(separator + 1));
}

std::optional<size_t> extension_position(std::u16string_view path)
{
    size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string_view::npos)
        return std::nullopt;
    size_t separator = last_separator(path);
    if (separator != std::u16string_view::npos && dot < separator)
        return std::nullopt;
    return dot;
}

std::u16string base_name(std::u16string_view path)
{
    size_t separator = last_separator(path);
    size_t start = separator == std::u16string_view::npos ? 0 : separator + 1;
    std::optional<size_t> dot = extension_position(path);
    size_t end = dot ? *dot : path.size();
    return std::u16string(path.substr(start, end - start));
}

std::u16string parent_folder(std::u16string_view path)
{
    return folder_part(strip_separator(path));
}

std::u16string join_path(std::u16string_view folder, std::u16string_view name)
{
    if (folder.empty())
        return std::u16string(name);
    std::u16string joined = strip_separator(folder);
    joined += u'\\';
    joined += name;
    return joined;
}

std::u16string to_lower(std::u16string_view text)
{
    return host::lower(text);
}

std::u16string to_upper(std::u16string_view text)
{
    return host::upper(text);
}
