/*
 * Follows a language file through its stages: bytes are decoded to UTF-16, the text is split into
 * a table of keys and values, and the table goes into Properties together with its path. Bytes
 * that are not marked UTF-16 are read in the phone's code page, so the tests that use them set up
 * a device with a locale first. Loads are checked through translate, which returns the key itself
 * when the table has no entry for it.
 */
#include "host/faults.h"
#include "lang/language_file.h"
#include "language_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Table = Properties::TranslationTable;

// Makes a row readable in a failure trace by showing line ends and tabs as escapes. Converting one
// unit at a time is enough because no row of the parser test holds a surrogate pair.
std::string printable(std::u16string_view text)
{
    std::string out;
    for (char16_t unit : text) {
        if (unit == u'\r')
            out += "\\r";
        else if (unit == u'\n')
            out += "\\n";
        else if (unit == u'\t')
            out += "\\t";
        else
            out += host::to_utf8(std::u16string_view(&unit, 1));
    }
    return out;
}

std::optional<std::u16string> decode(std::string_view bytes)
{
    // Passes a view with an explicit size, so NUL bytes inside the text are kept and nothing is
    // copied here.
    return decode_language_file({ reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() });
}

}

TEST(LanguageText, SplitsEachLineIntoKeyAndValue)
{
    struct Case {
        std::u16string_view text;
        Table table;
    };
    // One rule covers the rows. Leading white space is skipped and the key runs to the next white
    // space or `=`. A `=` directly after the key is dropped and the rest of the line is the value;
    // after white space, the whole run is skipped and the value starts at whatever follows. So
    // `Copy = Kopie` ends its key at the space, and the `=` opens the value.
    const Case cases[] = {
        { u"Help_link=index.htm\r\nCancel\tAbbrechen\r\n",
            { { u"Help_link", u"index.htm" }, { u"Cancel", u"Abbrechen" } } },
        // After spaces a `=` belongs to the value; after `=` spaces do.
        { u"Copy = Kopie", { { u"Copy", u"= Kopie" } } },
        { u"Copy= Kopie", { { u"Copy", u" Kopie" } } },
        { u"Copy=Kopie", { { u"Copy", u"Kopie" } } },
        { u"Copy==Kopie", { { u"Copy", u"=Kopie" } } },
        { u"Copy \t =\tKopie", { { u"Copy", u"=\tKopie" } } },
        // Indentation and empty lines are skipped; trailing spaces stay.
        { u"\r\n\r\n  \t Indented=yes \t\r\n\n", { { u"Indented", u"yes \t" } } },
        // A key alone on its line keeps the empty text, whatever follows.
        { u"Alone\r\nNext=1", { { u"Alone", u"" }, { u"Next", u"1" } } },
        { u"Alone  \t\nNext=1", { { u"Alone", u"" }, { u"Next", u"1" } } },
        { u"Alone=\nNext=1", { { u"Alone", u"" }, { u"Next", u"1" } } },
        { u"Last", { { u"Last", u"" } } },
        { u"Last   ", { { u"Last", u"" } } },
        // A carriage return alone ends a line too.
        { u"A=1\rB=2", { { u"A", u"1" }, { u"B", u"2" } } },
        // An empty key is dropped with its value; the next line still counts.
        { u"=orphan\r\nKey=v", { { u"Key", u"v" } } },
        { u"Key=first\r\nKey=second", { { u"Key", u"second" } } },
        // No comments: a leading # is part of a key like any other.
        { u"# a note", { { u"#", u"a note" } } },
        { u"; Key=value", { { u";", u"Key=value" } } },
        // The C library's space class beyond ASCII separates as well.
        { u"Key\u3000Wide\u00A0value", { { u"Key", u"Wide\u00A0value" } } },
        { u"\u00A0Key=v", { { u"Key", u"v" } } },
        // Keys compare exactly: case makes another key.
        { u"cancel=a\nCancel=b", { { u"cancel", u"a" }, { u"Cancel", u"b" } } },
        { u"Отмена=Cancel\r\nЯзык\tLanguage", { { u"Отмена", u"Cancel" }, { u"Язык", u"Language" } } },
        { u"", {} },
        { u" \t\r\n\v\f", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.text));
        // Whole tables are compared, so an extra entry fails a row just as a missing one does.
        EXPECT_EQ(parse_language_text(c.text), c.table);
    }
}

TEST(LanguageFileBytes, AreUtf16OnlyWithTheMarkAndAnEvenSize)
{
    // A ru_RU phone: bytes that are not UTF-16 are read in code page 1251.
    LanguageDevice device("ru_RU");
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
    };
    // Strings with NUL bytes carry their length, as they would otherwise end at the first NUL. In
    // the odd-sized row the mark is there, but five bytes cannot be whole UTF-16 units, so all are
    // read in code page 1251 and the mark itself turns into the letters я and ю.
    const Case cases[] = {
        { "marked UTF-16", std::string("\xFF\xFEH\0i\0", 6), u"Hi" },
        { "the mark alone", "\xFF\xFE", u"" },
        { "nothing", "", u"" },
        { "a surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), u"\U0001F600" },
        { "Cyrillic in UTF-16", utf16_file(u"Язык"), u"Язык" },
        { "UTF-16 without the mark", std::string("H\0i\0", 4), std::u16string(u"H\0i\0", 4) },
        { "UTF-16 of odd size", std::string("\xFF\xFEH\0i", 5), std::u16string(u"яюH\0i", 5) },
        { "a big-endian mark", std::string("\xFE\xFF\0H", 4), std::u16string(u"юя\0H", 4) },
        { "one byte", "\xFF", u"я" },
        { "code page 1251", "\xDF\xE7\xFB\xEA", u"Язык" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty optional is not equal to an empty text, so the two empty rows also prove that
        // decoding succeeded.
        EXPECT_EQ(decode(c.bytes), c.text);
    }
}

TEST(LanguageFileBytes, AnsiTextFollowsThePhonesCodePage)
{
    // The same bytes for both phones: 0xF6 is ö in code page 1252 and ц in 1251, and 0x80 is € in
    // the one and Ђ in the other.
    const std::string bytes = "L\xF6schen \x80";
    {
        // The inner scope ends this device before the next one sets another locale.
        LanguageDevice device("de_DE");
        EXPECT_EQ(decode(bytes), u"Löschen €");
    }
    {
        LanguageDevice device("ru_RU");
        EXPECT_EQ(decode(bytes), u"Lцschen Ђ");
    }
}

// The phone is Russian, so unmarked files are read in code page 1251. The German test needs
// another locale and therefore builds its own device instead of using this fixture.
class LoadLanguage : public ::testing::Test {
protected:
    // The table a test starts from, so that a refused load can be told apart.
    void load_start()
    {
        m_device.put("start.lng", utf16_file(u"Cancel=Start\r\n"));
        ASSERT_TRUE(load_language(m_properties, u"%app_path%/start.lng"));
    }
    void expect_start_kept()
    {
        // Text and path are checked together, because a refused load that changed only one of them
        // would leave Properties naming a file it does not hold.
        EXPECT_EQ(m_properties.translate(u"Cancel"), u"Start");
        EXPECT_EQ(m_properties.language_path(), u"%app_path%/start.lng");
    }

    LanguageDevice m_device { "ru_RU" };
    Properties m_properties;
};

TEST_F(LoadLanguage, RussianInCodePage1251OnARussianPhone)
{
    // The keys are ASCII and would be found under either code page used here; only the translated
    // texts show that the right one was used.
    m_device.put("russian.lng", fixture_bytes("russian_cp1251.lng"));
    ASSERT_TRUE(load_language(m_properties, u"%app_path%/russian.lng"));
    EXPECT_EQ(m_properties.translate(u"Cancel"), u"Отмена");
    EXPECT_EQ(m_properties.translate(u"About"), u"О программе");
    EXPECT_EQ(m_properties.translate(u"Language"), u"Язык");
    EXPECT_EQ(m_properties.translate(u"Help_link"), u"index_ru.htm");
    EXPECT_EQ(m_properties.translate(u"Missing"), u"Missing");
    EXPECT_EQ(m_properties.language_path(), u"%app_path%/russian.lng") << "kept unexpanded";
}

TEST(LoadLanguageAnsi, GermanInCodePage1252OnAGermanPhone)
{
    LanguageDevice device("de_DE");
    Properties properties;
    device.put("german.lng", fixture_bytes("german_cp1252.lng"));
    ASSERT_TRUE(load_language(properties, u"%app_path%/german.lng"));
    EXPECT_EQ(properties.translate(u"Cancel"), u"Abbrechen");
    EXPECT_EQ(properties.translate(u"About"), u"Über Pellora");
    EXPECT_EQ(properties.translate(u"Delete"), u"Löschen");
    // The quotation marks are 0x84 and 0x93 in code page 1252, where Latin-1 has control
    // characters. The ö and ß are the same in both and could not tell them apart.
    EXPECT_EQ(properties.translate(u"Quote"), u"„Größe“") << "code page 1252, not Latin-1";
}

TEST_F(LoadLanguage, Utf16FileWithItsMark)
{
    m_device.put("russian.lng", utf16_file(u"Cancel=Отмена\r\nCopy = Копия\r\n"));
    ASSERT_TRUE(load_language(m_properties, u"%app_path%/russian.lng"));
    EXPECT_EQ(m_properties.translate(u"Cancel"), u"Отмена");
    EXPECT_EQ(m_properties.translate(u"Copy"), u"= Копия");
}

TEST_F(LoadLanguage, Utf16WithoutTheMarkIsAnsiText)
{
    // Cuts off the two bytes of the mark and leaves the rest unchanged.
    std::string bytes = utf16_file(u"Cancel=Abbrechen").substr(2);
    m_device.put("german.lng", bytes);
    ASSERT_TRUE(load_language(m_properties, u"%app_path%/german.lng"));
    EXPECT_EQ(m_properties.translate(u"Cancel"), u"Cancel") << "every other byte is a NUL character";
    // A NUL neither separates nor ends a line. The key is six letters with a NUL after each, 12
    // characters. The value starts with the NUL that followed the `=` and goes on with nine such
    // pairs, 1 + 18 = 19.
    std::u16string spread(u"C\0a\0n\0c\0e\0l\0", 12);
    EXPECT_EQ(m_properties.translate(spread), std::u16string(u"\0A\0b\0b\0r\0e\0c\0h\0e\0n\0", 19));
}

TEST_F(LoadLanguage, FileNamesIgnoreCase)
{
    m_device.put("french.lng", utf16_file(u"Cancel=Annuler"));
    ASSERT_TRUE(load_language(m_properties, u"%app_path%/FRENCH.lng"));
    EXPECT_EQ(m_properties.translate(u"Cancel"), u"Annuler");
    // The path keeps the spelling that was asked for, not the one on disk.
    EXPECT_EQ(m_properties.language_path(), u"%app_path%/FRENCH.lng");
}

TEST_F(LoadLanguage, EmptyFileGivesAnEmptyTable)
{
    load_start();
    m_device.put("empty.lng", "");
    // A file without bytes loads successfully and replaces the table instead of adding to it, so
    // Cancel falls back to its key.
    ASSERT_TRUE(load_language(m_properties, u"%app_path%/empty.lng"));
    EXPECT_EQ(m_properties.translate(u"Cancel"), u"Cancel");
    EXPECT_EQ(m_properties.language_path(), u"%app_path%/empty.lng");
}

TEST_F(LoadLanguage, RefusedFilesKeepTheTableAndThePath)
{
    load_start();
    m_device.put("good.lng", utf16_file(u"Cancel=Good"));
    std::filesystem::create_directories(m_device.app() / "folder.lng");
    struct Case {
        const char* what;
        std::u16string_view path;
        const char* fault;
    };
    // The rows with a fault all name good.lng, which loads without one, so the refusal can only
    // come from the step that was made to fail.
    const Case cases[] = {
        { "a missing file", u"%app_path%/missing.lng", nullptr },
        { "a folder", u"%app_path%/folder.lng", nullptr },
        { "a missing folder", u"%app_path%/nowhere/good.lng", nullptr },
        { "an open that fails", u"%app_path%/good.lng", "file.open" },
        { "a read that fails", u"%app_path%/good.lng", "file.read" },
        { "a size that fails", u"%app_path%/good.lng", "file.size" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fault)
            host::inject_fault(c.fault);
        EXPECT_FALSE(load_language(m_properties, c.path));
        // Cleared before the next row, so that a fault this load did not use up cannot affect a
        // later one.
        host::clear_faults();
        // Properties is not reloaded between rows, so the starting table has to survive all the
        // refusals in turn.
        expect_start_kept();
    }
    EXPECT_TRUE(load_language(m_properties, u"%app_path%/good.lng")) << "the file itself is sound";
}
