/*
 * Drives language_menu on a temporary device whose program folder holds a few language files, and
 * compares the entries it gives as plain text. A test writes its files, usually loads a language,
 * then opens the menu with the command Language or sends Language# and a name to switch. The
 * fixture's Properties carries the loaded language from one call to the next, so what was loaded
 * before decides which entry is checked. The switching tests also read the Language value in the
 * registry, to see whether a choice was remembered.
 */
#include "lang/language_choice.h"
#include "lang/language_file.h"
#include "lang/language_menu.h"
#include "language_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// An entry as the test compares it: command, title, style and the marks.
std::string describe(const MenuItem& item)
{
    // An empty string keeps its place between the bars: an entry without a style ends in a bare
    // bar, as Language#english|english|, and one without a title gives Cancel||MenuElement.
    std::string text = host::to_utf8(item.command) + "|" + host::to_utf8(item.title) + "|" + host::to_utf8(item.style);
    // A mark appears only when it departs from a plain enabled entry, so an expected text without
    // marks also asserts that they are off.
    if (!item.enabled)
        text += " disabled";
    if (item.separator)
        text += " separator";
    if (item.checked)
        text += " checked";
    return text;
}

std::vector<std::string> describe(const std::vector<MenuItem>& items)
{
    std::vector<std::string> texts;
    for (const MenuItem& item : items)
        texts.push_back(describe(item));
    return texts;
}

class LanguageMenu : public ::testing::Test {
protected:
    std::vector<std::string> open_language_menu()
    {
        std::vector<MenuItem> entries;
        EXPECT_FALSE(language_menu(m_properties, u"Pellora", u"Language", entries, u"MenuElement"))
            << "listing the languages switches nothing";
        return describe(entries);
    }
    bool choose(std::u16string_view command)
    {
        std::vector<MenuItem> entries;
        bool switched = language_menu(m_properties, u"Pellora", command, entries, u"MenuElement");
        EXPECT_TRUE(entries.empty()) << "a switch gives no next level";
        return switched;
    }

    // Declared before m_properties, so the device is set up first and removed last.
    LanguageDevice m_device { "ru_RU" };
    Properties m_properties;
};

}

TEST_F(LanguageMenu, ListsTheLanguagesWithTheLoadedOneChecked)
{
    m_device.put_language("english.lng");
    m_device.put_language("russian.lng");
    ASSERT_TRUE(load_language(m_properties, u"%app_path%/russian.lng"));
    EXPECT_EQ(open_language_menu(),
        (std::vector<std::string> {
            "Language#english|english|",
            "Language#russian|russian| checked",
            "Cancel||MenuElement",
        }));
}

// Ordinal order puts capitals before small letters: E is 0x45, Z 0x5A, g 0x67 and r 0x72. The
// extension counts in either case, and readme.txt is left out.
TEST_F(LanguageMenu, SortsByOrdinalPathAndKeepsTheFilesSpelling)
{
    for (const char* file : { "russian.lng", "English.lng", "german.LNG", "Zulu.lng", "readme.txt" })
        m_device.put_language(file);
    // A folder with a language file's extension must not be listed.
    std::filesystem::create_directories(m_device.app() / "old.lng");
    // Loaded under another spelling than the file's, yet german must get the check mark.
    ASSERT_TRUE(load_language(m_properties, u"%app_path%/GERMAN.lng"));
    EXPECT_EQ(open_language_menu(),
        (std::vector<std::string> {
            "Language#English|English|",
            "Language#Zulu|Zulu|",
            "Language#german|german| checked",
            "Language#russian|russian|",
            "Cancel||MenuElement",
        }));
}

TEST_F(LanguageMenu, ChecksNothingWhileNoLanguageIsLoaded)
{
    m_device.put_language("english.lng");
    m_device.put("empty.lng", "");
    // A name that is nothing but the extension still gives an entry, with an empty title and the
    // bare command Language#.
    m_device.put(".lng", "");
    EXPECT_EQ(open_language_menu(),
        (std::vector<std::string> {
            "Language#||",
            "Language#empty|empty|",
            "Language#english|english|",
            "Cancel||MenuElement",
        }));
}

TEST_F(LanguageMenu, ChoosingTheLoadedLanguageChangesAndWritesNothing)
{
    m_device.put_language("english.lng");
    m_device.put_language("russian.lng");
    // The phone's language, found as RUSSIAN.lng; the menu offers russian.
    ASSERT_TRUE(choose_language(m_properties, u"Pellora"));
    std::vector<MenuItem> entries;
    language_menu(m_properties, u"Pellora", u"Language", entries, u"MenuElement");
    ASSERT_EQ(describe(entries[1]), "Language#russian|russian| checked");

    // Makes a second read visible, since Name would then translate to the new text.
    m_device.put("russian.lng", utf16_file(u"Name=changed on disk"));
    EXPECT_FALSE(choose(entries[1].command));
    EXPECT_EQ(m_properties.translate(u"Name"), u"russian") << "not read again";
    EXPECT_EQ(m_properties.language_path(), u"%app_path%/RUSSIAN.lng");
    EXPECT_EQ(m_device.language_value(), std::nullopt);
}

TEST_F(LanguageMenu, ChoosingAnotherLanguageLoadsAndRemembersIt)
{
    m_device.put_language("english.lng");
    m_device.put_language("russian.lng");
    ASSERT_TRUE(choose_language(m_properties, u"Pellora"));
    EXPECT_TRUE(choose(u"Language#english"));
    EXPECT_EQ(m_properties.translate(u"Name"), u"english");
    EXPECT_EQ(m_properties.language_path(), u"%app_path%/english.lng");
    EXPECT_EQ(m_device.language_value(), u"english");

    // The next start finds the choice again.
    Properties restarted;
    ASSERT_TRUE(choose_language(restarted, u"Pellora"));
    EXPECT_EQ(restarted.translate(u"Name"), u"english");
    EXPECT_EQ(restarted.language_path(), u"%app_path%/english.lng");
    EXPECT_EQ(open_language_menu()[0], "Language#english|english| checked");
}

TEST_F(LanguageMenu, ALanguageThatDoesNotLoadIsRefused)
{
    m_device.put_language("english.lng");
    m_device.device().write_file("files/Temp/evil.lng", utf16_file(u"Name=evil"));
    ASSERT_TRUE(load_language(m_properties, u"%app_path%/english.lng"));
    // Matches the loaded language, so a refused command that stored its own name would show.
    m_device.set_language_value(u"english");
    for (std::u16string_view command :
        { u"Language#french", u"Language#", u"Language#..\\..\\Temp\\evil", u"Language#../../Temp/evil" }) {
        SCOPED_TRACE(host::to_utf8(command));
        EXPECT_FALSE(choose(command));
        EXPECT_EQ(m_properties.translate(u"Name"), u"english");
        EXPECT_EQ(m_properties.language_path(), u"%app_path%/english.lng");
        EXPECT_EQ(m_device.language_value(), u"english");
    }
}

TEST_F(LanguageMenu, OtherCommandsAreNotTheLanguageMenus)
{
    m_device.put_language("english.lng");
    m_device.put_language("russian.lng");
    for (std::u16string_view command : { u"MainMenu", u"About", u"Cancel", u"language", u"Languages", u"Language " }) {
        SCOPED_TRACE(host::to_utf8(command));
        // Starts with one entry, to show that a command of another menu neither clears the vector
        // nor adds to it.
        std::vector<MenuItem> entries(1);
        entries[0].command = u"About";
        EXPECT_FALSE(language_menu(m_properties, u"Pellora", command, entries, u"MenuElement"));
        EXPECT_EQ(describe(entries), (std::vector<std::string> { "About||" }));
    }
    EXPECT_EQ(m_properties.language_path(), u"");
}
