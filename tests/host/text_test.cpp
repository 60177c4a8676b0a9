/*
 * Checks the text helpers: conversion between UTF-8 and UTF-16, case mapping, white space and file
 * name patterns. The conversion tests first settle what single sequences give, broken ones
 * included, and then join such sequences at random to show that the result does not depend on
 * where they stand. Broken input is expected to turn into U+FFFD and not to stop a conversion.
 */
#include "host/text.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace host;

TEST(Text, Utf8RoundTripsEveryPlane)
{
    // Holds sequences of one, two, three and four bytes; U+1F600 also needs a surrogate pair in
    // UTF-16.
    std::u16string text = u"Ж plain é \u20AC \U0001F600 end";
    EXPECT_EQ(to_utf16(to_utf8(text)), text);
    // Compared with fixed bytes, because a round trip alone would also pass if both directions
    // shared the same mistake.
    EXPECT_EQ(to_utf8(u"Привет"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

TEST(Text, BrokenSequencesBecomeReplacement)
{
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    // A broken sequence gives one U+FFFD as a whole, not one for each byte: the three bytes of the
    // encoded surrogate become a single unit. The first literal is split because the hex escape
    // would otherwise take in the letter b.
    const Case cases[] = {
        { "a\xFF"
          "b",
            u"a\uFFFDb" },
        { "\xC3", u"\uFFFD" }, // truncated two-byte sequence
        { "\xC3("
          "x",
            u"\uFFFD(x" }, // a lead byte without its continuation
        { "\xC0\xAF", u"\uFFFD" }, // overlong '/'
        { "\xED\xA0\x80", u"\uFFFD" }, // an encoded surrogate
        { "\xF4\x90\x80\x80", u"\uFFFD" }, // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_utf16(c.bytes), c.expected) << c.bytes;
        EXPECT_FALSE(is_valid_utf8(c.bytes)) << c.bytes;
    }
    // A surrogate without its partner has no UTF-8 form, so the three bytes of U+FFFD take its
    // place.
    EXPECT_EQ(to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(to_utf8(std::u16string { u'x', char16_t(0xDC00) }), "x\xEF\xBF\xBD");
    // U+FFFD is itself a valid character, so finding it in decoded text does not prove that the
    // input was broken.
    EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD plain"));
}

// Texts of every length and mix decode piece by piece, wherever the
// pieces fall against the runs that are decoded at once.
TEST(Text, LongAndMixedTextsDecodeAsTheirPieces)
{
    struct Piece {
        std::string bytes;
        std::u16string text;
    };
    // No piece starts with a continuation byte. That keeps a lone \xC3 broken whatever follows it,
    // and lets the expected text be a plain concatenation; a new piece has to keep to this.
    const std::vector<Piece> pieces = { { "a", u"a" }, { "0123456789", u"0123456789" },
        { "+79161234567", u"+79161234567" }, { "\xD0\x96", u"\u0416" }, { "\xD1\x8F\xD0\xB0", u"\u044F\u0430" },
        { "\xC3\xA9", u"\u00E9" }, { "\xE2\x82\xAC", u"\u20AC" }, { "\xF0\x9F\x98\x80", u"\U0001F600" },
        { "\xFF", u"\uFFFD" }, { "\xC3", u"\uFFFD" }, { "\xC0\xAF", u"\uFFFD" }, { "\xC1\xBF", u"\uFFFD" },
        { "\xED\xA0\x80", u"\uFFFD" }, { " ", u" " }, { "IPM.SMStext", u"IPM.SMStext" } };
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string bytes;
        std::u16string expected;
        int count = 1 + int(random() % 14);
        for (int i = 0; i < count; ++i) {
            const Piece& piece = pieces[random() % pieces.size()];
            bytes += piece.bytes;
            expected += piece.text;
        }
        ASSERT_EQ(to_utf16(bytes), expected) << bytes;
    }
    // Seven plain bytes put the two-byte character across an eight-byte boundary; in the next
    // check the truncated lead byte comes right after eight plain ones.
    EXPECT_EQ(to_utf16("0123456\xD0\x96xyz"), u"0123456\u0416xyz");
    EXPECT_EQ(to_utf16("01234567\xC3"), u"01234567\uFFFD");
}

TEST(Text, CaseMappingCoversTheBmp)
{
    EXPECT_EQ(lower(u"ПРИВЕТ Straße ÄÖÜ ABC"), u"привет straße äöü abc");
    EXPECT_EQ(upper(u"привет äöü abc"), u"ПРИВЕТ ÄÖÜ ABC");
    EXPECT_EQ(fold_case(u'Ё'), u'ё');
    EXPECT_EQ(fold_case(u'1'), u'1');
    EXPECT_TRUE(equal_ignoring_case(u"FRENCH.lng", u"french.LNG"));
    EXPECT_TRUE(equal_ignoring_case(u"Папка", u"ПАПКА"));
    EXPECT_FALSE(equal_ignoring_case(u"abc", u"abd"));
    EXPECT_FALSE(equal_ignoring_case(u"abc", u"abcd"));
}

TEST(Text, CharLowerBuffLowersInPlaceAndKeepsTheLength)
{
    // Each unit maps to one unit, so positions found in the lowered text
    // stand for the same characters of the original.
    std::u16string text = u"Анна BERG +49 171 Ёлка İ";
    std::u16string original = text;
    EXPECT_EQ(char_lower_buff(text.data(), text.size()), original.size());
    // The dotted capital İ becomes a plain i, because its full lower case takes two units and
    // would shift all that follows.
    EXPECT_EQ(text, u"анна berg +49 171 ёлка i");
    EXPECT_EQ(text, lower(original));
    std::u16string part = u"ABC";
    // Only the given count is lowered, so the third letter keeps its case.
    EXPECT_EQ(char_lower_buff(part.data(), 2), 2u);
    EXPECT_EQ(part, u"abC");
}

TEST(Text, WideSpacesAreUnicodeWhiteSpace)
{
    // Looping over a string literal also visits its terminating zero, which is no white space and
    // is skipped.
    for (char16_t unit : u"\t\n\v\f\r \u0085\u00A0\u2003\u2028\u3000") {
        if (unit == 0)
            continue;
        SCOPED_TRACE(int(unit));
        EXPECT_TRUE(is_wide_space(unit));
    }
    // Here the terminating zero stays in and must be refused too. U+200B and U+FEFF do not count
    // as white space in Unicode, though they are invisible.
    for (char16_t unit : u"=a_#\u200B\uFEFF\u0416") {
        SCOPED_TRACE(int(unit));
        EXPECT_FALSE(is_wide_space(unit));
    }
}

TEST(Text, PatternsMatchLikeFindFirstFile)
{
    struct Case {
        std::u16string_view pattern;
        std::u16string_view name;
        bool matches;
    };
    // A pattern has to cover the whole name, which is why a trailing .bak fails. As on Windows,
    // *.* also accepts a name without a dot. In a*b*c the stars take XX and YY; without the final
    // c there is no match.
    const Case cases[] = {
        { u"*.lng", u"german.lng", true },
        { u"*.lng", u"FRENCH.LNG", true },
        { u"*.lng", u"german.lng.bak", false },
        { u"*", u"anything", true },
        { u"*.*", u"no_dot", true },
        { u"?.txt", u"a.txt", true },
        { u"?.txt", u"ab.txt", false },
        { u"a*b*c", u"aXXbYYc", true },
        { u"a*b*c", u"aXXbYY", false },
        { u"do_not_search", u"skins", false },
        { u"Skins", u"skins", true },
        { u"", u"x", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches_pattern(c.pattern, c.name), c.matches) << to_utf8(c.pattern) << " / " << to_utf8(c.name);
}
