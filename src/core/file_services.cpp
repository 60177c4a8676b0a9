/*
 * Deletes, looks up, enumerates and opens files through the host calls, expanding paths only at
 * the moment of the call. find_files goes depth first and carries unexpanded paths, so the visitor
 * and the nested searches get the macro form. A false answer from the visitor unwinds every level
 * of the recursion.
 */
#include "core/file_services.h"

#include "core/log.h"
#include "core/paths.h"
#include "host/files.h"
#include "host/shell.h"

#include <string>

bool remove_file(std::u16string_view path)
{
    return host::delete_file(expand_path(path));
}

bool path_exists(std::u16string_view path)
{
    return !host::find(expand_path(path)).empty();
}

bool find_files(FileVisitor& visitor, std::u16string_view folder, std::u16string_view file_pattern,
    std::u16string_view folder_pattern, bool recursive)
{
    for (const host::FindEntry& entry : host::find(expand_path(join_path(folder, file_pattern)))) {
        if (entry.directory)
            continue;
        if (!visitor.on_file(join_path(folder, entry.name)))
            return false;
    }
    // A second search, since a file pattern such as *.txt would seldom match the folders to
    // descend into.
    for (const host::FindEntry& entry : host::find(expand_path(join_path(folder, folder_pattern)))) {
        // Following "." or ".." would search the same folder or its parent again without end.
        if (!entry.directory || entry.name == u"." || entry.name == u"..")
            continue;
        std::u16string path = join_path(folder, entry.name);
        if (!visitor.on_folder(path))
            return false;
        if (recursive && !find_files(visitor, path, file_pattern, folder_pattern, recursive))
            return false;
    }
    return true;
}

namespace {

// "scheme://..." with a scheme of letters, digits, "+", "-" and ".", starting
// with a letter.
bool is_link(std::u16string_view file)
{
    size_t colon = file.find(u"://");
    if (colon == std::u16string_view::npos || colon == 0)
        return false;
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!letter(file[0]))
        return false;
    for (char16_t c : file.substr(0, colon)) {
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

}

bool execute_file(std::u16string_view file, std::u16string_view parameters)
{
    // A link is no path: turning its slashes into the phone's separators
    // would give the opener "https:\\..." and nothing would open.
    std::u16string expanded = is_link(file) ? std::u16string(file) : expand_path(file);
    log() << u"execute_file(" << expanded << u"} {" << parameters << u")" << u"\n";
    return host::shell_execute(expanded, parameters);
}
