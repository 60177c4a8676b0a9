/*
 * Checks which language file is picked at start, how a language id becomes a name, and when there
 * are enough files to offer a choice. Most tests loop over a table and build a new LanguageDevice
 * for each row, so files, locale and registry value do not carry over. The picking tests lay out
 * files, call choose_language and read the outcome from Properties, where the Name text tells
 * which file was loaded.
 */
#include "core/registry_access.h"
#include "lang/language_choice.h"
#include "lang/language_file.h"
#include "lang/language_name.h"
#include "language_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(ChooseLanguage, TakesTheChoiceThenThePhonesLanguageThenEnglish)
{
    struct Case {
        const char* what;
        const char* locale;
        const char16_t* chosen; // the registry value, none when absent
        std::vector<std::string> files;
        std::u16string loaded; // its Name text
        // Shows which step found the file. A choice keeps its registry spelling, the phone's
        // language gives the upper-case table name, and the English fallback and the listing give
        // lower case.
        std::u16string path;
    };
    // Take the klingon row: klingon.lng does not exist, de_DE names GERMAN, and GERMAN.lng finds
    // german.lng because case is ignored, so English is not reached. In the fy_NL row the phone's
    // language has no name, so dutch.lng is passed over and English is loaded.
    const Case cases[] = {
        { "the user's choice", "ru_RU", u"german", { "english.lng", "german.lng", "russian.lng" }, u"german",
            u"%app_path%/german.lng" },
        { "a choice spelled in another case", "ru_RU", u"GERMAN", { "english.lng", "german.lng" }, u"german",
            u"%app_path%/GERMAN.lng" },
        { "no choice, the phone's language", "ru_RU", nullptr, { "english.lng", "russian.lng" }, u"russian",
            u"%app_path%/RUSSIAN.lng" },
        { "no choice, no file of the phone's language", "fr_FR", nullptr, { "english.lng", "german.lng" }, u"english",
            u"%app_path%/english.lng" },
        { "a choice whose file is gone", "de_DE", u"klingon", { "english.lng", "german.lng" }, u"german",
            u"%app_path%/GERMAN.lng" },
        { "an empty choice", "fr_FR", u"", { "french.lng", "english.lng" }, u"french", u"%app_path%/FRENCH.lng" },
        { "a phone language without a name", "fy_NL", nullptr, { "english.lng", "dutch.lng" }, u"english",
            u"%app_path%/english.lng" },
        { "neither choice nor English: any file", "fr_FR", u"german", { "russian.lng" }, u"russian",
            u"%app_path%/russian.lng" },
        { "a choice that reaches outside the program folder", "fr_FR", u"..\\..\\Temp\\evil", { "english.lng" },
            u"english", u"%app_path%/english.lng" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageDevice device(c.locale);
        for (const std::string& file : c.files)
            device.put_language(file);
        // Gives the choice with the `..` steps a loadable file to aim at, so that its refusal is
        // not merely a missing file.
        device.device().write_file("files/Temp/evil.lng", utf16_file(u"Name=evil"));
        // A null leaves the value absent, which is a different case from the row that stores an
        // empty text.
        if (c.chosen)
            device.set_language_value(c.chosen);
        Properties properties;
        EXPECT_TRUE(choose_language(properties, u"Pellora"));
        EXPECT_EQ(properties.translate(u"Name"), c.loaded);
        EXPECT_EQ(properties.language_path(), c.path);
        // A fallback is not written back: in the klingon row the registry still says klingon after
        // german was loaded.
        EXPECT_EQ(device.language_value(), c.chosen ? std::optional<std::u16string>(c.chosen) : std::nullopt)
            << "choosing at start only reads the registry";
    }
}

TEST(ChooseLanguage, SkipsListedFilesThatDoNotLoad)
{
    LanguageDevice device("fr_FR");
    // Listed first, like any language file, but the phone will not open a
    // file outside its own file system.
    std::filesystem::create_symlink(device.device().root() / "device.ini", device.app() / "aaa.lng");
    // There is neither a French nor an English file, so the search comes down to the listing,
    // where aaa.lng fails and spanish.lng is tried next.
    device.put_language("spanish.lng");
    // Guards the setup: were the link not listed first, the test could pass without meeting a file
    // that fails. Listed paths have a backslash, unlike the path that Properties keeps.
    ASSERT_EQ(find_language_files().front(), u"%app_path%\\aaa.lng");
    Properties properties;
    EXPECT_TRUE(choose_language(properties, u"Pellora"));
    EXPECT_EQ(properties.translate(u"Name"), u"spanish");
}

TEST(ChooseLanguage, WithoutLanguageFilesEveryTextIsItsKey)
{
    LanguageDevice device("de_DE");
    device.set_language_value(u"german");
    // A folder with the right name and a file with the wrong extension: neither may count,
    // although the choice and the phone's language both ask for german.
    std::filesystem::create_directories(device.app() / "german.lng");
    device.put("german.txt", utf16_file(u"Cancel=Abbrechen"));
    Properties properties;
    EXPECT_FALSE(choose_language(properties, u"Pellora"));
    EXPECT_EQ(properties.translate(u"Cancel"), u"Cancel");
    EXPECT_EQ(properties.language_path(), u"");
}

TEST(ChooseLanguage, AValueOfAnotherTypeCountsAsNoChoice)
{
    LanguageDevice device("ru_RU");
    device.put_language("english.lng");
    device.put_language("russian.lng");
    // A number under the name that normally holds text. It is passed over rather than treated as
    // an error, so the phone's language decides, ahead of English.
    ASSERT_TRUE(reg_write_dword(product_key(u"Pellora"), u"Language", 7));
    Properties properties;
    EXPECT_TRUE(choose_language(properties, u"Pellora"));
    EXPECT_EQ(properties.translate(u"Name"), u"russian");
}

TEST(LanguageName, NamesTheSlotsOfTheTable)
{
    struct Case {
        uint16_t id;
        std::u16string_view name;
    };
    // The rows sit at the edges: the unnamed slots 0x00 and 0x17, the last named slot 0x61 and
    // 0x62 just after it. Larger ids must also give an empty name instead of reading beyond the
    // table.
    const Case cases[] = {
        { 0x00, u"" },
        { 0x01, u"ARABIC" },
        { 0x07, u"GERMAN" },
        { 0x09, u"ENGLISH" },
        { 0x0C, u"FRENCH" },
        { 0x16, u"PORTUGUESE" },
        { 0x17, u"" },
        { 0x19, u"RUSSIAN" },
        { 0x23, u"BYELORUSSIAN" },
        { 0x28, u"" },
        { 0x2F, u"MACEDONIAN" },
        { 0x30, u"" },
        { 0x36, u"AFRIKAANS" },
        { 0x40, u"" },
        { 0x59, u"SINDHI" },
        { 0x5A, u"" },
        { 0x60, u"KASHMIRI" },
        { 0x61, u"NEPALI" },
        { 0x62, u"" },
        { 0x3FF, u"" },
        { 0xFFFF, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(language_name(c.id), c.name);
    }
}

TEST(LanguageName, OfThePhoneComesFromItsPrimaryLanguage)
{
    struct Case {
        const char* locale;
        std::u16string_view name;
    };
    // The country does not matter: de_AT gives GERMAN and pt_BR gives PORTUGUESE.
    const Case cases[] = {
        { "ru_RU", u"RUSSIAN" }, { "de_AT", u"GERMAN" }, { "en_GB", u"ENGLISH" }, { "fr_CA", u"FRENCH" },
        { "pt_BR", u"PORTUGUESE" }, { "uk_UA", u"UKRAINIAN" }, { "rm_CH", u"" }, // 0x17: no name in the table
        { "fy_NL", u"" }, // 0x62: beyond the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        LanguageDevice device(c.locale);
        EXPECT_EQ(system_language_name(), c.name);
    }
}

TEST(HasLanguageChoice, NeedsTwoLanguageFilesInTheProgramFolder)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        bool choice;
    };
    // From the fifth row on, one file counts and the rest are near misses: another extension, a
    // name without the dot, a folder, a file in a subfolder. Counting any of them would make two
    // and turn the answer to true.
    const Case cases[] = {
        { "none", {}, {}, false },
        { "one", { "english.lng" }, {}, false },
        { "two", { "english.lng", "russian.lng" }, {}, true },
        { "three, one upper-case", { "english.lng", "russian.lng", "GERMAN.LNG" }, {}, true },
        { "one and other files", { "english.lng", "english.txt", "lng" }, {}, false },
        { "one and a folder", { "english.lng" }, { "old.lng" }, false },
        { "one and one further down", { "english.lng", "help/russian.lng" }, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageDevice device;
        for (const std::string& file : c.files)
            device.put_language(file);
        for (const std::string& folder : c.folders)
            std::filesystem::create_directories(device.app() / folder);
        EXPECT_EQ(has_language_choice(), c.choice);
    }
}
