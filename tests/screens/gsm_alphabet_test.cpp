#include "host/text.h"
#include "screens/gsm_alphabet.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The code points of the GSM 7-bit default alphabet and its extension
// table, written as the ranges they form.
std::set<char16_t> expected_alphabet()
{
    std::set<char16_t> points = { 0x000A, 0x000C, 0x000D, 0x00A1, 0x00A7, 0x00BF, 0x00C9, 0x00D1, 0x00D6, 0x00D8,
        0x00DC, 0x00DF, 0x00E0, 0x00E8, 0x00E9, 0x00EC, 0x00F1, 0x00F2, 0x00F6, 0x00F8, 0x00F9, 0x00FC, 0x0393, 0x0394,
        0x0398, 0x039B, 0x039E, 0x03A0, 0x03A3, 0x03A6, 0x03A8, 0x03A9, 0x20AC };
    auto range = [&](char16_t from, char16_t to) {
        for (char16_t point = from; point <= to; ++point)
            points.insert(point);
    };
    range(0x0020, 0x005F);
    range(0x0061, 0x007E);
    range(0x00A3, 0x00A5);
    range(0x00C4, 0x00C7);
    range(0x00E4, 0x00E6);
    return points;
}

TEST(GsmAlphabet, HoldsExactlyTheCharactersOfTheAlphabetAndItsExtension)
{
    std::set<char16_t> expected = expected_alphabet();
    EXPECT_EQ(expected.size(), 137u);
    EXPECT_EQ(std::set<char16_t>(GSM_ALPHABET.begin(), GSM_ALPHABET.end()), expected);
    for (char32_t point = 0; point <= 0xFFFF; ++point) {
        char16_t unit = char16_t(point);
        ASSERT_EQ(is_gsm_character(unit), expected.count(unit) == 1) << std::hex << uint32_t(point);
    }
}

TEST(GsmAlphabet, TheLimitIs160OnlyWhenEveryCharacterIsInTheAlphabet)
{
    struct Case {
        const char16_t* text;
        int limit;
    };
    const Case cases[] = {
        { u"", 160 },
        { u"Hello", 160 },
        { u"\u20AC", 160 }, // the euro sign, from the extension table
        { u"[", 160 },
        { u"{}\\~^|", 160 },
        { u"\u00C7a va", 160 }, // capital C cedilla is in the alphabet
        { u"\u00E7a va", 70 }, // the small one is not
        { u"`quoted`", 70 }, // nor the grave accent
        { u"Hello, \u043C\u0438\u0440", 70 },
        { u"\u043F\u0440\u0438\u0432\u0435\u0442", 70 },
        { u"tab\there", 70 },
        { u"line\nbreak\r\n", 160 },
        { u"\U0001F600", 70 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.text));
        EXPECT_EQ(sms_character_limit(c.text), c.limit);
    }
}

}
