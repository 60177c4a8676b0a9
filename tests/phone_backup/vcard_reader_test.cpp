// Reading contact cards of the three versions, with what real files hold.
#include "host/text.h"
#include "phone/backup/vcard_reader.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <sstream>

namespace host {

// The test library finds this by the namespace of its argument, so it has to stand in host beside
// ContactPhone and not in the unnamed namespace below. A failed comparison then shows name and
// number in place of raw bytes. A tag with no name prints as "?".
void PrintTo(const ContactPhone& phone, std::ostream* out)
{
    *out << to_utf8(phone_property_name(phone.tag).value_or(u"?")) << "=" << to_utf8(phone.text);
}

}

namespace {

using host::Contact;
using host::ContactPhone;

struct Reading {
    // cards and lines are filled together: lines[i] is the line on which cards[i] begins.
    std::vector<Contact> cards;
    std::vector<int> lines;
    std::vector<phone::BackupProblem> problems;
    int empty = 0;
};

Reading read_cards(const std::string& text)
{
    Reading reading;
    phone::VcardReader reader(
        [&](Contact&& contact, int line) {
            reading.cards.push_back(std::move(contact));
            reading.lines.push_back(line);
            return true;
        },
        [&](const phone::BackupProblem& problem) { reading.problems.push_back(problem); });
    std::istringstream in(text);
    // This holds for every text the tests pass in, damaged ones too. A bad card becomes a problem
    // and the reading still succeeds, unlike the SMS reader, where damage makes read() return
    // false.
    EXPECT_TRUE(reader.read(in));
    reading.empty = reader.empty();
    return reading;
}

uint32_t tag(const char16_t* name)
{
    // The name must be one that phone_property_tag knows, as the result is used without a check.
    return *host::phone_property_tag(name);
}

// Wraps the value so that it compares with the optional names of a contact; a name that is missing
// then fails the check and is not dereferenced.
std::optional<std::u16string> text(const char16_t* value)
{
    return std::u16string(value);
}

// Each line is decoded by its own parameters, so one card can mix charsets. ORG has the bare word
// QUOTED-PRINTABLE without ENCODING=, a form that version 2.1 allows.
TEST(VcardReader, ReadsVersionTwoOneWithQuotedPrintableAndCharsets)
{
    // "Иван" in windows-1251 is C8 E2 E0 ED; "Петров" in UTF-8, quoted-printable,
    // broken over two lines by a soft line break.
    Reading reading = read_cards("BEGIN:VCARD\r\n"
                                 "VERSION:2.1\r\n"
                                 "N;CHARSET=windows-1251:\xCF\xE5\xF2\xF0\xEE\xE2;\xC8\xE2\xE0\xED;;;\r\n"
                                 "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=98=D0=B2=D0=B0=D0=BD =D0=9F=D0=B5=\r\n"
                                 "=D1=82=D1=80=D0=BE=D0=B2\r\n"
                                 "ORG;QUOTED-PRINTABLE;CHARSET=UTF-8:=D0=9E=D0=9E=D0=9E =C2=AB=D0=A0=D0=BE=D0=B3=\r\n"
                                 "=D0=B0=C2=BB\r\n"
                                 "TEL;CELL;VOICE:+7 916 111-22-33\r\n"
                                 "TEL;WORK:+7 495 580-11-22\r\n"
                                 "TEL;HOME:\r\n"
                                 "END:VCARD\r\n");
    ASSERT_EQ(reading.cards.size(), 1u);
    // The TEL;HOME line has no number. It is dropped without a problem, and the phones below hold
    // only the other two.
    EXPECT_TRUE(reading.problems.empty());
    const Contact& card = reading.cards[0];
    EXPECT_EQ(card.first_name, text(u"Иван"));
    EXPECT_EQ(card.last_name, text(u"Петров"));
    EXPECT_EQ(card.other_name, text(u"ООО «Рога»"));
    EXPECT_EQ(card.phones,
        (std::vector<ContactPhone> {
            { tag(u"mobile"), u"+7 916 111-22-33" }, { tag(u"business"), u"+7 495 580-11-22" } }));
}

// A line that begins with a blank continues the one before, and that blank goes with the line
// break: "+44 77" and "00 900123" join to "+44 7700 900123". A label stands on a line after its
// number, so the kind of a number is not settled until later lines are read.
TEST(VcardReader, ReadsVersionThreeWithFoldsTypeListsEscapesAndLabels)
{
    Reading reading = read_cards("BEGIN:VCARD\n"
                                 "VERSION:3.0\n"
                                 "N:Miller;Sarah Jane;;Dr.;\n"
                                 "FN:Dr. Sarah Jane Mil\n"
                                 " ler\n"
                                 "ORG:Smith\\, Jones \\& Co\\;;Sales\n"
                                 "TEL;TYPE=WORK,VOICE:+44 20 7946 0000\n"
                                 "TEL;TYPE=work;TYPE=fax:+44 20 7946 0001\n"
                                 "TEL;type=CELL;type=pref:+44 77\n"
                                 " 00 900123\n"
                                 "item1.TEL:+44 7700 900999\n"
                                 "item1.X-ABLabel:_$!<Home>!$_\n"
                                 "item2.TEL;type=pref:+44 7700 900555\n"
                                 "item2.X-ABLabel:Boat\n"
                                 "EMAIL;TYPE=INTERNET:sarah@example.org\n"
                                 "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\n"
                                 " /2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHR\n"
                                 "END:VCARD\n");
    ASSERT_EQ(reading.cards.size(), 1u) << (reading.problems.empty() ? "" : reading.problems[0].reason);
    const Contact& card = reading.cards[0];
    EXPECT_EQ(card.first_name, text(u"Sarah Jane"));
    EXPECT_EQ(card.last_name, text(u"Miller"));
    // Only the first part of ORG is kept, and an escaped semicolon does not end it, so "Sales"
    // goes and the ";" stays. A backslash before a character that needs no escape, as in "\&", is
    // left as it is.
    EXPECT_EQ(card.other_name, text(u"Smith, Jones \\& Co;"));
    // In the database's order, whatever the card's.
    EXPECT_EQ(card.phones,
        (std::vector<ContactPhone> { { tag(u"mobile"), u"+44 7700 900123" }, { tag(u"business"), u"+44 20 7946 0000" },
            { tag(u"home"), u"+44 7700 900999" }, { tag(u"business_fax"), u"+44 20 7946 0001" },
            { tag(u"other1"), u"+44 7700 900555" } }));
}

TEST(VcardReader, ReadsVersionFourWithTelUrisAndQuotedTypes)
{
    // The comma inside the quotes still separates two types, so "voice,cell" gives a mobile
    // number. The tel: prefix and the ;ext=12 after the number are not part of what is kept.
    Reading reading = read_cards("BEGIN:VCARD\r\n"
                                 "VERSION:4.0\r\n"
                                 "FN:Tom Becker\r\n"
                                 "N:Becker;Tom;;;\r\n"
                                 "TEL;VALUE=uri;TYPE=\"voice,cell\";PREF=1:tel:+49-151-12345678\r\n"
                                 "TEL;VALUE=uri;TYPE=home:tel:+49-30-8812345;ext=12\r\n"
                                 "TEL;VALUE=uri:tel:+49-30-1111111\r\n"
                                 "END:VCARD\r\n");
    ASSERT_EQ(reading.cards.size(), 1u);
    EXPECT_EQ(reading.cards[0].phones,
        (std::vector<ContactPhone> { { tag(u"mobile"), u"+49-151-12345678" }, { tag(u"home"), u"+49-30-8812345" },
            { tag(u"other1"), u"+49-30-1111111" } }))
        << "a number of no kind goes to mobile only while that is free";
}

TEST(VcardReader, NamesComeFromTheFormattedNameWhenTheCardHasNoOther)
{
    struct Case {
        const char* lines;
        std::optional<std::u16string> first;
        std::optional<std::u16string> other;
    };
    // N wins over FN: with a first name in N, the longer FN is ignored. When N has only empty
    // parts, FN stands in for it, unless it merely repeats ORG, which would give the contact the
    // same name twice.
    const Case cases[] = {
        { "FN:Мама\n", u"Мама", std::nullopt },
        { "N:;;;;\nFN:Такси\nORG:Такси\n", std::nullopt, u"Такси" },
        { "N:;Пётр;;;\nFN:Пётр Великий\n", u"Пётр", std::nullopt },
        { "ORG:Korvane Support\n", std::nullopt, u"Korvane Support" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Reading reading = read_cards(std::string("BEGIN:VCARD\nVERSION:3.0\n") + c.lines + "END:VCARD\n");
        ASSERT_EQ(reading.cards.size(), 1u);
        EXPECT_EQ(reading.cards[0].first_name, c.first);
        // No case sets a last name. An FN is taken whole as the first name and not split at its
        // blanks.
        EXPECT_FALSE(reading.cards[0].last_name);
        EXPECT_EQ(reading.cards[0].other_name, c.other);
    }
}

TEST(VcardReader, GivesEveryNumberAPropertyOfItsKindWhileOneIsFree)
{
    std::string card = "BEGIN:VCARD\nVERSION:3.0\nFN:Many\n"
                       "TEL;TYPE=CELL:1\nTEL;TYPE=CELL:2\nTEL;TYPE=WORK:3\nTEL;TYPE=WORK:4\nTEL;TYPE=WORK:5\n"
                       "TEL;TYPE=HOME:6\nTEL;X-PELLORA-KIND=other1:7\nTEL;TYPE=OTHER:8\nTEL;TYPE=PAGER:9\n"
                       "TEL;TYPE=CAR:10\nTEL;TYPE=HOME,FAX:11\n";
    Reading reading = read_cards(card + "END:VCARD\n");
    ASSERT_EQ(reading.cards.size(), 1u);
    // The order is that of the properties and not of the card. The second CELL and the third WORK
    // find their kind full and move to the other numbers. Number 7 asks for other1 by name and
    // gets it, though number 2 comes earlier in the card, so such claims are met before the
    // overflow is placed. 2, 5 and 8 then take other2 to other4 in card order.
    std::vector<ContactPhone> expected = {
        { tag(u"mobile"), u"1" },
        { tag(u"business"), u"3" },
        { tag(u"business2"), u"4" },
        { tag(u"home"), u"6" },
        { tag(u"car"), u"10" },
        { tag(u"pager"), u"9" },
        { tag(u"home_fax"), u"11" },
        { tag(u"other1"), u"7" },
        { tag(u"other2"), u"2" },
        { tag(u"other3"), u"5" },
        { tag(u"other4"), u"8" },
    };
    EXPECT_EQ(reading.cards[0].phones, expected);

    // More numbers than a contact has properties: the rest are told, not kept.
    for (int i = 0; i < 10; ++i)
        card += "TEL:+7 916 000-00-" + std::to_string(10 + i) + "\n";
    reading = read_cards(card + "END:VCARD\n");
    ASSERT_EQ(reading.cards.size(), 1u);
    // The eleven numbers from before and eight of the ten new ones fill every property, so the
    // last two each give a problem.
    EXPECT_EQ(reading.cards[0].phones.size(), host::phone_property_tags().size());
    ASSERT_EQ(reading.problems.size(), 2u);
    EXPECT_EQ(reading.problems[0].line, 23);
    EXPECT_NE(reading.problems[0].reason.find("'+7 916 000-00-18' was left out"), std::string::npos);
}

TEST(VcardReader, SkipsADamagedCardWithItsLineAndReadsTheNext)
{
    struct Case {
        const char* name;
        std::string file;
        int line;
        const char* reason;
        size_t cards;
    };
    const std::string good = "BEGIN:VCARD\nVERSION:3.0\nFN:Good\nTEL:1\nEND:VCARD\n";
    const Case cases[] = {
        { "a line that is no property", "BEGIN:VCARD\nVERSION:3.0\nFN:Bad\nthis is no property\nEND:VCARD\n" + good, 4,
            "not a property of a card", 1 },
        { "no end", "BEGIN:VCARD\nVERSION:3.0\nFN:Bad\n" + good, 4, "a new card begins", 1 },
        { "cut off", good + "BEGIN:VCARD\nVERSION:3.0\nFN:Cut\nTEL;TYPE=CELL:+7 91", 9, "the file ends inside a card",
            1 },
        { "an end alone", "END:VCARD\n" + good, 1, "END:VCARD without a card", 1 },
        { "text outside", "garbage\n" + good, 1, "a line outside any card", 1 },
        { "no card at all", "hello\nworld\n", 1, "outside any card", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reading reading = read_cards(c.file);
        // One fault gives one problem. The END:VCARD after a bad property is not told as an end
        // without a card, and two stray lines in a row are told once, at the first.
        ASSERT_EQ(reading.problems.size(), 1u);
        EXPECT_EQ(reading.problems[0].line, c.line);
        EXPECT_NE(reading.problems[0].reason.find(c.reason), std::string::npos) << reading.problems[0].reason;
        ASSERT_EQ(reading.cards.size(), c.cards);
        if (c.cards) {
            EXPECT_EQ(reading.cards[0].first_name, text(u"Good"));
        }
    }
}

TEST(VcardReader, LeavesOutCardsWithNeitherNameNorNumber)
{
    // The e-mail address is neither name nor number, so the first card counts as empty. A number
    // alone is enough to keep a card, even with no name to show.
    Reading reading = read_cards("BEGIN:VCARD\nVERSION:3.0\nEMAIL:a@b.c\nEND:VCARD\n"
                                 "BEGIN:VCARD\nVERSION:3.0\nTEL;TYPE=CELL:+79161234567\nEND:VCARD\n");
    EXPECT_EQ(reading.empty, 1);
    ASSERT_EQ(reading.cards.size(), 1u);
    EXPECT_EQ(reading.lines[0], 5);
    EXPECT_FALSE(reading.cards[0].first_name);
}

TEST(VcardReader, ReadsOldCardsWithoutACharsetInTheDevicesCodePage)
{
    // The default device is Russian: windows-1251.
    TempDevice device;
    // The card names no charset, and its bytes are not valid UTF-8: CC opens a sequence that E0
    // cannot continue. The device has to exist before the reading, as its code page decides what
    // these bytes mean.
    Reading reading = read_cards("BEGIN:VCARD\nVERSION:2.1\nN:;\xCC\xE0\xEC\xE0\nEND:VCARD\n");
    ASSERT_EQ(reading.cards.size(), 1u);
    EXPECT_EQ(reading.cards[0].first_name, text(u"Мама"));
}

}
