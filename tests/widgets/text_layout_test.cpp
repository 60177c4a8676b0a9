#include "draw/render_surface.h"
#include "host/text.h"
#include "text_test_font.h"
#include "widgets/text_layout.h"

#include <gtest/gtest.h>
#include <random>

namespace {

constexpr Colour black { 0, 0, 0, 255 };
constexpr Colour red { 255, 0, 0, 255 };

struct WordShape {
    std::u16string text;
    int32_t spaces;
    int32_t newlines;

    bool operator==(const WordShape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WordShape& word)
{
    return out << "{\"" << host::to_utf8(word.text) << "\" " << word.spaces << " " << word.newlines << "}";
}

std::vector<WordShape> shapes(const TextLayout& layout)
{
    std::vector<WordShape> result;
    for (const TextWord& word : layout.words())
        result.push_back({ word.text, word.spaces, word.newlines });
    return result;
}

// The text of each run, line by line.
std::vector<std::vector<std::u16string>> line_texts(const TextLayout& layout)
{
    std::vector<std::vector<std::u16string>> result;
    for (const TextLine& line : layout.lines()) {
        std::vector<std::u16string>& texts = result.emplace_back();
        for (int32_t k = 0; k < line.run_count; ++k)
            texts.emplace_back(layout.runs()[size_t(line.first_run + k)].text(layout.words()));
    }
    return result;
}

std::vector<int32_t> run_xs(const TextLayout& layout)
{
    std::vector<int32_t> result;
    for (const TextRun& run : layout.runs())
        result.push_back(run.x);
    return result;
}

// Ten pixels a character and a blank, ten high.
class TextLayoutTest : public testing::Test {
protected:
    void build(std::u16string_view text, bool wrap)
    {
        m_wrap = wrap;
        m_layout.set_text(text, m_font, black, wrap);
    }
    void lay_out(int32_t width, HAlign halign = HAlign::Left, TextFloat left = {}, TextFloat right = {})
    {
        TextLayoutParams params;
        params.width = width;
        params.halign = halign;
        params.wrap = m_wrap;
        params.left = left;
        params.right = right;
        m_layout.layout(params);
    }
    std::vector<std::u16string> drawn() const
    {
        std::vector<std::u16string> texts;
        for (const FixedFont::Drawn& drawn : m_font->drawn)
            texts.push_back(drawn.text);
        return texts;
    }
    void draw(Point size, VAlign valign = VAlign::Top, double vscroll = 0)
    {
        m_target.recreate(size);
        m_font->drawn.clear();
        m_layout.draw(m_target, { 0, 0 }, size, vscroll, 0, valign);
    }

    RefPtr<FixedFont> m_font = FixedFont::make(10);
    TextLayout m_layout;
    RenderSurface m_target;
    bool m_wrap = true;
};

TEST_F(TextLayoutTest, WordsAreRunsOfLettersWithTheBlanksAndBreaksAfterThem)
{
    struct Case {
        const char16_t* text;
        bool wrap;
        std::vector<WordShape> words;
    };
    const Case cases[] = {
        { u"a\tb", false, { { u"a", 4, 0 }, { u"b", 0, 0 } } },
        { u"a\nb", false, { { u"a", 1, 0 }, { u"b", 0, 0 } } },
        { u"a\r\nb", false, { { u"a", 2, 0 }, { u"b", 0, 0 } } },
        { u"a\nb", true, { { u"a", 0, 1 }, { u"b", 0, 0 } } },
        { u"a\r\nb", true, { { u"a", 1, 1 }, { u"b", 0, 0 } } },
        { u"\n\nab", true, { { u"", 0, 2 }, { u"ab", 0, 0 } } },
        { u"  ab  cd ", false, { { u"ab", 2, 0 }, { u"cd", 1, 0 } } },
        { u"a \n  b", true, { { u"a", 1, 1 }, { u"b", 0, 0 } } },
        // A line of blanks keeps its last blank as a word of its own.
        { u"a\n  \nb", true, { { u"a", 0, 1 }, { u"", 1, 1 }, { u"b", 0, 0 } } },
        { u"a\u00A0b\u2003c", false, { { u"a\u00A0b", 1, 0 }, { u"c", 0, 0 } } },
        { u"", true, {} },
        { u"   ", true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.text));
        build(c.text, c.wrap);
        EXPECT_EQ(shapes(m_layout), c.words);
    }
}

TEST_F(TextLayoutTest, WordsAreMeasuredWithTheirFont)
{
    m_font->set_width(u'i', 4);
    m_font->set_width(u' ', 6);
    build(u"wit  \n\nx", true);
    ASSERT_EQ(m_layout.words().size(), 2u);
    const TextWord& first = m_layout.words()[0];
    EXPECT_EQ(first.width, 24);
    EXPECT_EQ(first.positions, (std::vector<int32_t> { 10, 14, 24 }));
    EXPECT_EQ(first.space_width, 6);
    EXPECT_EQ(first.trailing_width(), 12);
    EXPECT_EQ(first.height, 10);
    EXPECT_EQ(first.descent, 2);
    EXPECT_EQ(first.char_count(), 3 + 2 + 2);

    // Leading breaks: an empty word as high as a blank.
    build(u"\nx", true);
    EXPECT_EQ(m_layout.words()[0].width, 0);
    EXPECT_EQ(m_layout.words()[0].height, 10);
}

TEST_F(TextLayoutTest, AppendedTextKeepsItsFontAndGivesItsLeadingBlanksToTheLastWord)
{
    RefPtr<FixedFont> bold = FixedFont::make(12, 14, 4);
    build(u"Ivan", false);
    m_layout.append_text(u" Pet", bold, red, PictureRef {}, false);
    m_layout.append_text(u"rov", m_font, black, PictureRef {}, false);
    EXPECT_EQ(shapes(m_layout), (std::vector<WordShape> { { u"Ivan", 1, 0 }, { u"Pet", 0, 0 }, { u"rov", 0, 0 } }));
    const TextWord& pet = m_layout.words()[1];
    EXPECT_EQ(pet.font.get(), bold.get());
    EXPECT_EQ(pet.colour, red);
    EXPECT_EQ(pet.width, 36);
    EXPECT_EQ(m_layout.words()[0].colour, black);
    EXPECT_EQ(m_layout.content_width(), 40 + 10 + 36 + 30);
}

TEST_F(TextLayoutTest, ContentWidthIsTheWidestLineWhenWrappingAndEverythingWithout)
{
    struct Case {
        const char16_t* text;
        bool wrap;
        int32_t width;
    };
    const Case cases[] = {
        { u"aaaa\nbbb\nccc", true, 40 },
        { u"aaa\nbbbb\nccc", true, 40 },
        { u"ab \ncd", true, 30 },
        { u"ab cd", true, 50 },
        { u"aaaa\nbbb\nccc", false, 120 },
        { u"", true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.text));
        build(c.text, c.wrap);
        EXPECT_EQ(m_layout.content_width(), c.width);
    }
}

TEST_F(TextLayoutTest, WrapsWordsThatDoNotFitOntoTheNextLine)
{
    build(u"aaa bbb ccc", true);
    lay_out(80); // "aaa bbb " fills it exactly
    EXPECT_EQ(line_texts(m_layout), (std::vector<std::vector<std::u16string>> { { u"aaa", u"bbb" }, { u"ccc" } }));
    EXPECT_EQ(m_layout.lines()[1].top, 10);
    EXPECT_EQ(m_layout.content_height(), 20);

    // One pixel less: "bbb" moves down, and "ccc" follows it there.
    lay_out(79);
    EXPECT_EQ(line_texts(m_layout), (std::vector<std::vector<std::u16string>> { { u"aaa" }, { u"bbb", u"ccc" } }));
}

TEST_F(TextLayoutTest, AWordWiderThanTheLineIsSplitAtCharacters)
{
    build(u"abcdefghijklmnopqrstuvwxyz0123", true);
    lay_out(100);
    EXPECT_EQ(line_texts(m_layout),
        (std::vector<std::vector<std::u16string>> { { u"abcdefghij" }, { u"klmnopqrst" }, { u"uvwxyz0123" } }));
    EXPECT_FALSE(m_layout.runs()[0].ends_word);
    EXPECT_TRUE(m_layout.runs()[2].ends_word);
    EXPECT_EQ(m_layout.runs()[1].first, 10);

    // After a short word the first piece fills the rest of that line.
    build(u"ab abcdefghijklmnopqrstuvwxyz", true);
    lay_out(100);
    EXPECT_EQ(line_texts(m_layout),
        (std::vector<std::vector<std::u16string>> { { u"ab", u"abcdefg" }, { u"hijklmnopq" }, { u"rstuvwxyz" } }));
}

TEST_F(TextLayoutTest, AWordTooWideForAnyLineEndsTheLayoutThere)
{
    m_font->set_width(u'W', 50);
    build(u"ab W cd", true);
    lay_out(40);
    EXPECT_TRUE(m_layout.stopped());
    EXPECT_EQ(line_texts(m_layout), (std::vector<std::vector<std::u16string>> { { u"ab" } }));
    draw({ 40, 40 });
    EXPECT_EQ(drawn(), (std::vector<std::u16string> { u"ab" }));
    // The caret of a word that was never laid out stays in the text.
    EXPECT_EQ(m_layout.caret_place({ 2, 1 }).line, 0);

    lay_out(0);
    EXPECT_TRUE(m_layout.stopped());
    EXPECT_TRUE(m_layout.lines().empty());
}

TEST_F(TextLayoutTest, LineBreaksCloseLinesAndLeaveEmptyOnes)
{
    build(u"a\n\nb\n", true);
    lay_out(100);
    EXPECT_EQ(line_texts(m_layout), (std::vector<std::vector<std::u16string>> { { u"a" }, {}, { u"b" }, {} }));
    EXPECT_EQ(m_layout.content_height(), 40);
    // A caret after each break starts the line below it.
    EXPECT_EQ(m_layout.caret_place({ 0, 1 }).line, 1);
    EXPECT_EQ(m_layout.caret_place({ 0, 2 }).line, 2);
    EXPECT_EQ(m_layout.caret_place({ 1, 1 }).line, 3);
}

TEST_F(TextLayoutTest, JustifySpreadsTheFreeWidthOverTheGapsByCumulativeDivision)
{
    struct Case {
        const char16_t* text;
        int32_t width;
        std::vector<int32_t> xs;
    };
    // Words of 20 pixels and their blanks take 80 pixels.
    const Case cases[] = {
        { u"aa bb cc", 90, { 0, 35, 70 } }, // gaps 5 and 5
        { u"aa bb cc", 87, { 0, 33, 67 } }, // gaps 3 and 4
        { u"aa bb cc", 80, { 0, 30, 60 } }, { u"aaaa", 90, { 0 } }, // one word keeps its place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.text) + " in " + std::to_string(c.width));
        build(c.text, true);
        lay_out(c.width, HAlign::Justify);
        EXPECT_EQ(run_xs(m_layout), c.xs);
    }
}

TEST_F(TextLayoutTest, LinesAreAlignedInTheRoomBesideTheFloats)
{
    struct Case {
        HAlign halign;
        int32_t x;
    };
    const Case cases[] = { { HAlign::Left, 0 }, { HAlign::Center, 35 }, { HAlign::Right, 70 } };
    for (const Case& c : cases) {
        build(u"aa a", true);
        lay_out(110, c.halign);
        EXPECT_EQ(m_layout.lines()[0].x, c.x);
        EXPECT_EQ(run_xs(m_layout), (std::vector<int32_t> { c.x, c.x + 30 }));
    }
}

TEST_F(TextLayoutTest, LinesBesideFloatsAreNarrowedOnlyWithinTheirHeights)
{
    build(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh", true);
    // Left 30 wide and 25 high, right 20 wide and 15 high.
    lay_out(100, HAlign::Left, { 30, 25, 30 }, { 20, 15, 20 });
    EXPECT_EQ(line_texts(m_layout),
        (std::vector<std::vector<std::u16string>> {
            { u"aaaa" }, { u"bbbb" }, { u"cccc" }, { u"dddd", u"eeee" }, { u"ffff", u"gggg" }, { u"hhhh" } }));
    std::vector<int32_t> left_edges;
    for (const TextLine& line : m_layout.lines())
        left_edges.push_back(line.x);
    EXPECT_EQ(left_edges, (std::vector<int32_t> { 30, 30, 30, 0, 0, 0 }));

    // Right alignment keeps off the right float, within its height only.
    lay_out(100, HAlign::Right, { 30, 25, 30 }, { 20, 15, 20 });
    EXPECT_EQ(m_layout.lines()[0].x, 30);
    EXPECT_EQ(m_layout.lines()[2].x, 50);
}

TEST_F(TextLayoutTest, ABoxWithNoRoomBesideItsFloatsStartsTheTextBelowThem)
{
    build(u"ab", true);
    // Narrower than each float: below the higher one.
    lay_out(20, HAlign::Left, { 10, 30, 25 }, { 10, 50, 25 });
    EXPECT_EQ(m_layout.lines().back().top, 50);
    // Narrower than both together only: below the lower one, beside the
    // other, in the 15 pixels it leaves.
    lay_out(40, HAlign::Left, { 15, 30, 30 }, { 25, 50, 50 });
    EXPECT_EQ(line_texts(m_layout), (std::vector<std::vector<std::u16string>> { {}, { u"a" }, { u"b" } }));
    EXPECT_EQ(m_layout.lines()[1].top, 30);
    EXPECT_EQ(m_layout.lines()[1].x, 0);
}

TEST_F(TextLayoutTest, ARightAlignedLineTooLongShowsItsEndAfterAnEllipsis)
{
    struct Case {
        int32_t width;
        std::vector<std::u16string> runs;
    };
    // "one " and "two " take 40 pixels, "three" 50, the ellipsis 10.
    const Case cases[] = {
        { 200, { u"one", u"two", u"three" } }, { 85, { u"\u2026", u"o", u"three" } },
        { 55, { u"\u2026", u"hree" } }, // no room for the ellipsis before "three"
        { 5, {} }, // not even the ellipsis fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        build(u"one two three", false);
        lay_out(c.width, HAlign::Right);
        draw({ c.width, 20 });
        EXPECT_EQ(drawn(), c.runs);
    }
    build(u"one two three", false);
    lay_out(85, HAlign::Right);
    EXPECT_EQ(m_layout.lines()[0].width, 80);
    EXPECT_EQ(run_xs(m_layout), (std::vector<int32_t> { 5, 15, 35 }));
}

TEST_F(TextLayoutTest, ASingleLineEndsWithTheWordThatReachesTheEdge)
{
    build(u"aaa bbb ccc", false);
    lay_out(50);
    draw({ 50, 20 });
    ASSERT_EQ(drawn(), (std::vector<std::u16string> { u"aaa", u"bbb" }));
    // The word at the edge is drawn only up to it.
    EXPECT_EQ(m_font->drawn[1].size, (Point { 10, 10 }));
    EXPECT_EQ(m_layout.lines()[0].width, 50);

    // A text field keeps every word on its line.
    TextLayoutParams params;
    params.width = 50;
    params.edit = true;
    m_layout.layout(params);
    EXPECT_EQ(m_layout.runs().size(), 3u);
}

TEST_F(TextLayoutTest, ASingleLineCutBetweenWordsEndsWithAnEllipsis)
{
    struct Case {
        int32_t width;
        std::vector<std::u16string> runs;
    };
    // "aaa " and "bbb " take 40 pixels each, the ellipsis 10: a line that
    // stops after a whole word still shows that more follows.
    const Case cases[] = {
        { 110, { u"aaa", u"bbb", u"ccc" } }, // everything fits
        { 90, { u"aaa", u"bbb", u"ccc" } }, // "ccc" starts with room for its ellipsis
        { 80, { u"aaa", u"bbb", u"\u2026" } }, // "bbb" fits, "ccc" would not show
        { 70, { u"aaa", u"bb", u"\u2026" } }, // only "bbb" without its blank fits
        { 45, { u"aaa", u"\u2026" } }, { 35, { u"aa", u"\u2026" } },
        { 5, { u"aaa" } }, // the first word reaches the edge: its drawing cuts it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        build(u"aaa bbb ccc", false);
        lay_out(c.width);
        draw({ c.width, 20 });
        EXPECT_EQ(drawn(), c.runs);
        EXPECT_LE(m_layout.lines()[0].width, c.width);
    }
}

TEST_F(TextLayoutTest, TheBlockIsPlacedVerticallyByItsAlignment)
{
    struct Case {
        VAlign valign;
        int32_t top;
    };
    // Two lines of 10 in a box of 45: 25 free.
    const Case cases[] = { { VAlign::Top, 0 }, { VAlign::VCenter, 13 }, { VAlign::Bottom, 25 } };
    for (const Case& c : cases) {
        build(u"aaa bbb", true);
        lay_out(40);
        draw({ 40, 45 }, c.valign);
        ASSERT_EQ(m_font->drawn.size(), 2u);
        EXPECT_EQ(m_font->drawn[0].pos.y, c.top);
        EXPECT_EQ(m_font->drawn[1].pos.y, c.top + 10);
        EXPECT_EQ(m_font->drawn[0].valign, VAlign::Bottom);
    }
    // Scrolled text starts with the first line that shows; a text taller
    // than the box is not aligned.
    build(u"aaa bbb ccc ddd eee", true);
    lay_out(40);
    draw({ 40, 25 }, VAlign::Bottom, 12.4);
    EXPECT_EQ(drawn(), (std::vector<std::u16string> { u"bbb", u"ccc", u"ddd" }));
    EXPECT_EQ(m_font->drawn[0].pos.y, -2);
}

TEST_F(TextLayoutTest, RunsOfDifferentFontsShareTheBaselineOfTheirLine)
{
    RefPtr<FixedFont> big = FixedFont::make(10, 20, 5);
    build(u"ab ", true);
    m_layout.append_text(u"CD", big, red, PictureRef {}, true);
    lay_out(200);
    ASSERT_EQ(m_layout.lines().size(), 1u);
    EXPECT_EQ(m_layout.lines()[0].height, 20);
    EXPECT_EQ(m_layout.lines()[0].descent, 5);
    draw({ 200, 20 });
    ASSERT_EQ(m_font->drawn.size(), 1u);
    ASSERT_EQ(big->drawn.size(), 1u);
    const FixedFont::Drawn& small_run = m_font->drawn[0];
    const FixedFont::Drawn& big_run = big->drawn[0];
    // Both are drawn bottom-aligned in boxes of the line height: the
    // baselines are the box bottoms less each font's descent.
    EXPECT_EQ(small_run.pos.y + small_run.size.y - 2, big_run.pos.y + big_run.size.y - 5);
    EXPECT_EQ(big_run.pos, (Point { 30, 0 }));
    EXPECT_EQ(big_run.colour, red);
    EXPECT_EQ(small_run.colour, black);
}

TEST_F(TextLayoutTest, CaretPlacesAndPointsMapOntoEachOther)
{
    build(u"ab cd\nef", true);
    lay_out(100);
    struct Case {
        TextPosition position;
        int32_t x;
        int32_t line;
    };
    const Case cases[] = {
        { { 0, -1 }, 0, 0 },
        { { 0, 0 }, 10, 0 },
        { { 0, 2 }, 30, 0 }, // after the blank
        { { 1, 1 }, 50, 0 },
        { { 1, 2 }, 0, 1 }, // after the line break
        { { 2, 0 }, 10, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.word) + "," + std::to_string(c.position.index));
        CaretPlace place = m_layout.caret_place(c.position);
        EXPECT_EQ(place.x, c.x);
        EXPECT_EQ(place.line, c.line);
    }
    EXPECT_EQ(m_layout.position_at({ 3, 5 }), (TextPosition { 0, -1 }));
    EXPECT_EQ(m_layout.position_at({ 6, 5 }), (TextPosition { 0, 0 }));
    EXPECT_EQ(m_layout.position_at({ 26, 5 }), (TextPosition { 0, 2 }));
    EXPECT_EQ(m_layout.position_at({ 90, 5 }), (TextPosition { 1, 1 }));
    EXPECT_EQ(m_layout.position_at({ -5, 15 }), (TextPosition { 1, 2 }));
    EXPECT_EQ(m_layout.position_at({ 90, 99 }), (TextPosition { 2, 1 }));

    // The caret after the blank before a wrapped word stands at its start.
    build(u"aaa bbb", true);
    lay_out(50);
    CaretPlace wrapped = m_layout.caret_place({ 0, 3 });
    EXPECT_EQ(wrapped.line, 1);
    EXPECT_EQ(wrapped.x, 0);
}

TEST_F(TextLayoutTest, AnEmptyTextDrawsNothing)
{
    for (bool wrap : { true, false }) {
        build(u"", wrap);
        lay_out(100);
        draw({ 100, 20 });
        EXPECT_TRUE(m_font->drawn.empty());
        EXPECT_EQ(m_layout.content_height(), 0);
        EXPECT_EQ(m_layout.caret_place({ 0, -1 }).x, 0);
    }
}

// Message bodies come from outside: any mix of letters, blanks, tabs and
// line breaks, in any box, must lay out into whole words and sound carets.
TEST_F(TextLayoutTest, AnyTextInAnyBoxLaysOutIntoConsistentRuns)
{
    std::mt19937 random(20240601);
    const char16_t alphabet[] = u"ab\u0436W \t\n\r\n  ";
    m_font->set_width(u'W', 35);
    m_font->set_width(u'\u0436', 0);
    for (int round = 0; round < 400; ++round) {
        std::u16string text;
        int length = int(random() % 40);
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[random() % (std::size(alphabet) - 1)]);
        bool wrap = random() % 4 != 0;
        HAlign halign = HAlign(random() % 4);
        TextLayoutParams params;
        params.width = int32_t(random() % 60);
        params.halign = halign;
        params.wrap = wrap;
        params.edit = random() % 5 == 0;
        if (random() % 2)
            params.left = { int32_t(random() % 40), int32_t(random() % 30), int32_t(random() % 50) };
        if (random() % 2)
            params.right = { int32_t(random() % 40), int32_t(random() % 30), int32_t(random() % 50) };
        SCOPED_TRACE(host::to_utf8(text) + " width " + std::to_string(params.width));
        m_layout.set_text(text, m_font, black, wrap);
        m_layout.layout(params);

        int32_t top = 0;
        for (const TextLine& line : m_layout.lines()) {
            ASSERT_EQ(line.top, top);
            top += line.height;
        }
        ASSERT_EQ(m_layout.content_height(), top);
        // A wrapped text that did not stop shows every character once, in order.
        if (wrap && !m_layout.stopped()) {
            std::vector<int32_t> next(m_layout.words().size(), 0);
            for (const TextRun& run : m_layout.runs()) {
                ASSERT_EQ(run.first, next[size_t(run.word)]);
                next[size_t(run.word)] += run.length;
                ASSERT_EQ(run.ends_word, next[size_t(run.word)] == m_layout.words()[size_t(run.word)].length());
            }
            for (size_t w = 0; w < next.size(); ++w)
                ASSERT_EQ(next[w], m_layout.words()[w].length());
        }
        // Without lines (nothing fitted) every caret stands at the top-left.
        for (size_t w = 0; w < m_layout.words().size() && !m_layout.lines().empty(); ++w) {
            for (int32_t i = -1; i < m_layout.words()[w].char_count(); ++i) {
                CaretPlace place = m_layout.caret_place({ int32_t(w), i });
                ASSERT_GE(place.line, 0);
                ASSERT_LT(size_t(place.line), m_layout.lines().size());
                const TextLine& line = m_layout.lines()[size_t(place.line)];
                TextPosition back = m_layout.position_at({ place.x, line.top + line.height / 2 });
                ASSERT_GE(back.word, 0);
                ASSERT_LT(size_t(back.word), m_layout.words().size());
                ASSERT_GE(back.index, -1);
                ASSERT_LT(back.index, m_layout.words()[size_t(back.word)].char_count());
            }
        }
        draw({ 60, 40 }, VAlign(random() % 3), random() % 20);
    }
}

TEST_F(TextLayoutTest, ANewWidthReusesTheMeasuredWords)
{
    build(u"one two three four five six seven eight nine ten", true);
    int measured = m_font->measured;
    lay_out(100);
    lay_out(60);
    lay_out(300, HAlign::Justify);
    draw({ 300, 40 });
    EXPECT_EQ(m_font->measured, measured);
}

}
