// The rewriting of numeric references before the XML parser sees them.
#include "phone/backup/char_ref_filter.h"

#include <gtest/gtest.h>

namespace {

std::string filtered(std::string_view input, size_t block)
{
    phone::CharRefFilter filter;
    std::string out;
    for (size_t at = 0; at < input.size(); at += block)
        filter.feed(input.substr(at, block), out);
    filter.finish(out);
    return out;
}

struct Case {
    const char* input;
    const char* output;
};

const Case s_cases[] = {
    // The halves of a pair join into the one character they stand for.
    { "a&#55357;&#56832;b", "a&#128512;b" },
    { "&#xD83D;&#xDE00;", "&#128512;" },
    { "&#xd83d;&#56832;", "&#128512;" },
    { "&#0055357;&#056832;", "&#128512;" },
    // A lone half, or halves in the wrong order, stand for nothing.
    { "&#55357;", "&#65533;" },
    { "&#56832;x", "&#65533;x" },
    { "&#56832;&#55357;", "&#65533;&#65533;" },
    { "&#55357; &#56832;", "&#65533; &#65533;" },
    { "&#55357;&#65;", "&#65533;&#65;" },
    { "&#55357;&amp;", "&#65533;&amp;" },
    // Characters XML does not allow.
    { "&#0;&#27;&#x1F;&#65535;&#1114112;&#99999999999999;", "&#65533;&#65533;&#65533;&#65533;&#65533;&#65533;" },
    // Everything else passes as it is, for the parser to judge.
    { "&#10;&#9;&#x41;&#128512;&amp;&lt;&quot;", "&#10;&#9;&#x41;&#128512;&amp;&lt;&quot;" },
    { "&#;&#x;&#12a;&#X41;&# 1;&", "&#;&#x;&#12a;&#X41;&# 1;&" },
    { "<sms body=\"&#55357;&#56832;\"/>", "<sms body=\"&#128512;\"/>" },
    // Not references where XML has no references.
    { "<!-- &#55357; --><![CDATA[&#55357;]]><?pi &#55357;?>&#55357;",
        "<!-- &#55357; --><![CDATA[&#55357;]]><?pi &#55357;?>&#65533;" },
    { "<!--x-->&#0;", "<!--x-->&#65533;" },
    // A file that ends inside a reference or a comment loses nothing.
    { "abc&#5535", "abc&#5535" },
    { "x<!-- &#0;", "x<!-- &#0;" },
};

TEST(CharRefFilter, JoinsSurrogatePairsAndReplacesWhatXmlRefuses)
{
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(filtered(c.input, 4096), c.output);
    }
}

TEST(CharRefFilter, GivesTheSameWhereverTheBlocksEnd)
{
    // Every block size cuts some reference, comment mark or pair somewhere.
    for (const Case& c : s_cases) {
        for (size_t block = 1; block <= 12; ++block) {
            SCOPED_TRACE(std::string(c.input) + " in blocks of " + std::to_string(block));
            EXPECT_EQ(filtered(c.input, block), c.output);
        }
    }
}

TEST(CharRefFilter, KeepsEveryLineBreak)
{
    std::string input = "<a\nb=\"&#55357;\n&#56832;\"/>\r\n<!--\n&#0;\n-->\n";
    std::string output = filtered(input, 3);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), std::count(input.begin(), input.end(), '\n'));
}

}
