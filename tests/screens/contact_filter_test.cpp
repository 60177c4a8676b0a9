/*
 * Checks where a contact filter finds its text in names and numbers, and how the two decide
 * whether an entry passes. The two tables call name_match and number_match directly and compare
 * the returned index, or none, with the expected one. The last test gives whole entries to passes,
 * which tries one filter text on both the name and the number.
 */
#include "host/text.h"
#include "screens/contact_filter.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t none = ContactFilter::none;

TEST(ContactFilter, NamesMatchOnlyAtTheStartOfAWord)
{
    struct Case {
        const char16_t* filter;
        const char16_t* name;
        size_t at;
    };
    const Case cases[] = {
        { u"an", u"Anna Berg", 0 },
        // Its only occurrence follows the o.
        { u"an", u"Joanna", none },
        { u"be", u"Anna Berg", 5 },
        // The search goes on past an occurrence inside a word.
        { u"an", u"Joanna Anders", 7 },
        { u"anna b", u"Anna Berg", 0 },
        { u"AN", u"Anna Berg", 0 },
        { u"an", u"ANNA BERG", 0 },
        { u"ан", u"Анна Иванова", 0 },
        { u"ИВ", u"Анна Иванова", 5 },
        // Only a space starts a word.
        { u"berg", u"Anna-Berg", none },
        { u"an", u"", none },
        { u"annab", u"Anna", none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.filter) + " in " + host::to_utf8(c.name));
        EXPECT_EQ(ContactFilter(c.filter).name_match(c.name), c.at);
    }
}

TEST(ContactFilter, NumbersMatchAnywhereAtTheirFirstOccurrence)
{
    struct Case {
        const char16_t* filter;
        const char16_t* number;
        size_t at;
    };
    // Indices count the plus sign and the spaces: in "+49 171 1717" the first "17" is at 4, and
    // the later ones at 8 and 10 are not reported.
    const Case cases[] = {
        { u"17", u"+49 171 1717", 4 },
        { u"17", u"0171", 1 },
        { u"17", u"+49 30 1234", none },
        { u"+49", u"+49 171", 0 },
        { u"MTS", u"mts", 0 },
        { u"17", u"", none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.filter) + " in " + host::to_utf8(c.number));
        EXPECT_EQ(ContactFilter(c.filter).number_match(c.number), c.at);
    }
}

TEST(ContactFilter, AnEntryPassesByItsNameOrItsNumber)
{
    NumberEntry anna { u"Anna Berg", u"+49 171 5550001", u"mobile", u"5550001", 1, 0 };
    NumberEntry joanna { u"Joanna", u"+49 30 2220002", u"home", u"2220002", 2, 0 };
    // With an empty name this entry can pass only by its number, where "17" lies inside "917".
    NumberEntry unnamed { u"", u"+7 917 1234567", u"", u"1234567", -1, 0 };

    ContactFilter an(u"AN");
    // The filter hands its text back in lower case.
    EXPECT_EQ(an.text(), u"an");
    EXPECT_TRUE(an.passes(anna));
    EXPECT_FALSE(an.passes(joanna));
    EXPECT_FALSE(an.passes(unnamed));

    ContactFilter digits(u"17");
    EXPECT_TRUE(digits.passes(anna));
    EXPECT_FALSE(digits.passes(joanna));
    EXPECT_TRUE(digits.passes(unnamed));

    ContactFilter empty(u"");
    EXPECT_TRUE(empty.empty());
    for (const NumberEntry& entry : { anna, joanna, unnamed })
        EXPECT_TRUE(empty.passes(entry));
    // An empty filter passes entries without claiming a match, so the result is none and not 0.
    EXPECT_EQ(empty.name_match(u"Anna"), none);
}

}
