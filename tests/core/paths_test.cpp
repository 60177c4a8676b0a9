/*
 * Runs the path helpers over tables of input and expected text, covering macro expansion,
 * splitting, joining and case conversion. Each table loop puts its row's text, or the expected
 * result in the join test, into the failure trace, so a failing row can be told from its
 * neighbours. The tests that expand macros or ask for the program's path first create a
 * TempDevice, while splitting, joining and case conversion work on the text alone and go without
 * one.
 */
#include "core/paths.h"
#include "host/text.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(ExpandPath, ReplacesALeadingMacroAndWritesBackslashes)
{
    TempDevice device;
    struct Case {
        const char16_t* path;
        const char16_t* expanded;
    };
    // A macro is replaced as plain text, with no separator needed after it: %app_name%.txt becomes
    // Pellora.exe.txt. In /Temp/%app_name% the macro is not at the start, so it stays and only the
    // slashes change.
    const Case cases[] = {
        { u"%app_path%/skins/bin/alert.skin", u"\\Program Files\\Pellora\\skins\\bin\\alert.skin" },
        { u"%app_path%", u"\\Program Files\\Pellora" },
        { u"%app_name%", u"Pellora.exe" },
        { u"/Temp/%app_name%", u"\\Temp\\%app_name%" },
        { u"%app_name%.txt", u"Pellora.exe.txt" },
        { u"%app_full_name%", u"\\Program Files\\Pellora\\Pellora.exe" },
        { u"%my_documents%/notes.txt", u"\\My Documents\\notes.txt" },
        { u"%windows%", u"\\Windows" },
        { u"%startup%/x.lnk", u"\\Windows\\StartUp\\x.lnk" },
        { u"%programs%", u"\\Windows\\Start Menu\\Programs" },
        { u"%start_menu%", u"\\Windows\\Start Menu" },
        { u"%program_files%/Brisbel", u"\\Program Files\\Brisbel" },
        // Only a macro at the very start counts, spelled exactly.
        { u"skins/%app_path%", u"skins\\%app_path%" },
        { u"%APP_PATH%/x", u"%APP_PATH%\\x" },
        { u"%unknown%/x", u"%unknown%\\x" },
        { u"%app_path", u"%app_path" },
        // Every separator is rewritten, none is collapsed.
        { u"a\\/b//c", u"a\\\\b\\\\c" },
        { u"", u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.path));
        EXPECT_EQ(expand_path(c.path), c.expanded);
    }
}

TEST(AppPath, IsTheProgramFile)
{
    TempDevice device;
    EXPECT_EQ(get_app_path(), u"\\Program Files\\Pellora\\Pellora.exe");
}

TEST(PathHelpers, SplitPathsAtTheirLastSeparator)
{
    struct Case {
        const char16_t* path;
        const char16_t* stripped;
        const char16_t* folder;
        const char16_t* file;
        const char16_t* extension; // from the extension position on; nullptr: none
        const char16_t* base;
        const char16_t* parent;
    };
    // Splitting happens after the last separator of either kind. In skins/bin/ that is the
    // trailing one, so the file name is empty, but parent_folder passes over it and gives skins/.
    // A dot counts as an extension only after the last separator, so dir.d\name has none, while
    // .hidden is all extension and leaves an empty base name.
    const Case cases[] = {
        { u"\\Program Files\\Pellora\\Pellora.exe", u"\\Program Files\\Pellora\\Pellora.exe",
            u"\\Program Files\\Pellora\\", u"Pellora.exe", u".exe", u"Pellora", u"\\Program Files\\Pellora\\" },
        { u"skins/bin/", u"skins/bin", u"skins/bin/", u"", nullptr, u"", u"skins/" },
        { u"file.tar.gz", u"file.tar.gz", u"", u"file.tar.gz", u".gz", u"file.tar", u"" },
        { u"dir.d\\name", u"dir.d\\name", u"dir.d\\", u"name", nullptr, u"name", u"dir.d\\" },
        { u"a/b\\c.txt", u"a/b\\c.txt", u"a/b\\", u"c.txt", u".txt", u"c", u"a/b\\" },
        { u"\\", u"", u"\\", u"", nullptr, u"", u"" },
        { u"noext", u"noext", u"", u"noext", nullptr, u"noext", u"" },
        { u"\\Temp\\.hidden", u"\\Temp\\.hidden", u"\\Temp\\", u".hidden", u".hidden", u"", u"\\Temp\\" },
        { u"", u"", u"", u"", nullptr, u"", u"" },
    };
    for (const Case& c : cases) {
        std::u16string_view path = c.path;
        SCOPED_TRACE(host::to_utf8(path));
        EXPECT_EQ(strip_separator(path), c.stripped);
        EXPECT_EQ(folder_part(path), c.folder);
        EXPECT_EQ(file_name(path), c.file);
        std::optional<size_t> dot = extension_position(path);
        // The placeholder text turns a missing position into a readable mismatch; dereferencing an
        // empty optional would be undefined.
        if (c.extension)
            EXPECT_EQ(dot ? path.substr(*dot) : u"(none)", c.extension);
        else
            EXPECT_FALSE(dot.has_value());
        EXPECT_EQ(base_name(path), c.base);
        EXPECT_EQ(parent_folder(path), c.parent);
    }
}

TEST(PathHelpers, JoinPutsOneBackslashBetween)
{
    struct Case {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* joined;
    };
    // One trailing separator of either kind gives way to the backslash, so a// keeps its first
    // slash and yields a/\x. An empty folder adds no separator, yet a lone backslash still gives
    // \x, so the two must be told apart before anything is stripped.
    const Case cases[] = {
        { u"", u"a.lng", u"a.lng" },
        { u"\\Temp", u"x", u"\\Temp\\x" },
        { u"\\Temp\\", u"x", u"\\Temp\\x" },
        { u"%app_path%", u"*.lng", u"%app_path%\\*.lng" },
        { u"skins/", u"bin", u"skins\\bin" },
        { u"\\", u"x", u"\\x" },
        { u"a//", u"x", u"a/\\x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.joined));
        EXPECT_EQ(join_path(c.folder, c.name), c.joined);
    }
}

TEST(PathHelpers, CaseConversionCoversCyrillic)
{
    EXPECT_EQ(to_lower(u"FRENCH.lng"), u"french.lng");
    // Ё and ё lie outside the unbroken Cyrillic alphabet ranges, so adding one fixed offset to
    // each letter would not convert them.
    EXPECT_EQ(to_upper(u"Привет, Мир"), u"ПРИВЕТ, МИР");
    EXPECT_EQ(to_lower(u"ÄÖÜ Ёж"), u"äöü ёж");
}

}
