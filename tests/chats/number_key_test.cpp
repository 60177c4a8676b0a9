#include "chats/types/number_key.h"
#include "host/text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char16_t* text;
    const char16_t* result;
};

TEST(NumberKey, KeepsTheLastSevenDigits)
{
    const Case cases[] = {
        { u"8-916-123-45-67", u"1234567" }, { u"+79161234567", u"1234567" }, { u"+7 (916) 123-45-67", u"1234567" },
        { u"89161234567", u"1234567" }, { u"MTS", u"" }, { u"", u"" }, { u"12", u"12" }, { u"1a2b3", u"123" },
        { u"0000000", u"0000000" }, { u"123-45-678", u"2345678" }, { u"٣٤٥", u"" }, // only 0 to 9 count as digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.text));
        EXPECT_EQ(number_key(c.text), c.result);
    }
}

TEST(ExtractNumber, FindsTheLongestNumberInAText)
{
    const Case cases[] = {
        { u"Message to +7 916 123-45-67 delivered", u"+79161234567" },
        { u"a 1 b", u"" },
        { u"", u"" },
        { u"12", u"12" },
        { u"7", u"" },
        { u"call 12 or 345", u"345" },
        { u"123 and 456", u"123" }, // equal lengths: the earlier stays
        { u"ab12cd34ef5678", u"5678" },
        { u"(495) 123-45-67.", u"4951234567" },
        // A separator last in the text ends the run instead of being skipped.
        { u"number 123-", u"123" },
        { u"+7+916", u"+7916" }, // a plus inside a number is skipped
        { u"++79", u"+79" },
        { u"9+", u"" },
        { u"tel:+79161234567", u"+79161234567" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.text));
        EXPECT_EQ(extract_number(c.text), c.result);
    }
}

}
