/*
 * Checks how a font is created, measures text and draws it, mostly by comparing pixels of two
 * surfaces. Tests clear a surface to a known grey, draw on it, and then count, locate or compare
 * the pixels that changed. Expected results come from the font's own measurements or from a second
 * drawing, so few depend on the exact shape of the glyphs. Injected faults reach the failure
 * paths, and the fixture clears them after each test.
 */
#include "host/display_kit.h"
#include "host/faults.h"
#include "host/font_engine.h"
#include "support/log_capture.h"
#include "draw/blit.h"
#include "draw/font_rep.h"
#include "draw/render_surface.h"

#include <gtest/gtest.h>

namespace {

// Drawn text pixels carry the solid bit and this value does not, so a text pixel can never be
// mistaken for untouched background.
constexpr uint16_t background = 0x4208; // grey, solid bit clear
constexpr Colour black { 0, 0, 0 };
// A single UTF-16 unit, not three dots, so it is measured and drawn as one character.
const std::u16string ellipsis(1, u'\u2026');

FontDesc tahoma(int size)
{
    // Only the size is set. The other fields keep their defaults, which the log test relies on for
    // the face name.
    FontDesc desc;
    desc.size = size;
    return desc;
}

class FontRepTest : public testing::Test {
protected:
    void SetUp() override { m_font = create_font(tahoma(10)); }
    // Runs even when a test stops at a failed ASSERT, so a fault left over cannot reach the next
    // test.
    void TearDown() override { host::clear_faults(); }

    static void clear(RenderSurface& target, Point size)
    {
        target.recreate(size);
        target.surface()->fill(background);
    }
    static int changed(const RenderSurface& target)
    {
        int count = 0;
        for (int y = 0; y < target.size().y; ++y)
            for (int x = 0; x < target.size().x; ++x)
                count += target.surface()->pixel(x, y) != background;
        return count;
    }
    static bool same_pixels(const RenderSurface& a, const RenderSurface& b)
    {
        // The sizes must agree before the loops, which use the bounds of the first surface to read
        // both.
        if (a.size() != b.size())
            return false;
        for (int y = 0; y < a.size().y; ++y)
            for (int x = 0; x < a.size().x; ++x)
                if (a.surface()->pixel(x, y) != b.surface()->pixel(x, y))
                    return false;
        return true;
    }
    // Rows that hold a changed pixel: first and last.
    static std::pair<int, int> inked_rows(const RenderSurface& target)
    {
        // Both stay -1 when nothing was drawn. Rows are scanned from the top, so the first hit
        // fixes one end and each later hit moves the other down.
        int first = -1, last = -1;
        for (int y = 0; y < target.size().y; ++y)
            for (int x = 0; x < target.size().x; ++x)
                if (target.surface()->pixel(x, y) != background) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        return { first, last };
    }

    RefPtr<FontRep> m_font;
};

TEST_F(FontRepTest, CreationLogsTheHeightAndTheFace)
{
    TempDevice device;
    // The capture is built on the device, so the device has to be declared first and outlive it.
    LogCapture log(device);
    RefPtr<FontRep> font = create_font(tahoma(12));
    std::string text = log.text();
    // Size 12 gives 12 x 96 / 72 = 16, logged as a negative height. Position 0 means this must be
    // the very first output, and the search below stops after "0." because the elapsed digits
    // vary.
    EXPECT_EQ(text.find("dpiy=192 log_font.lfHeight=-16}\n"), 0u) << text;
    EXPECT_NE(text.find("\nCreating font: {Tahoma} elapsed=0."), std::string::npos) << text;
    ASSERT_TRUE(font->font());
    EXPECT_GT(font->height(), 16);
    EXPECT_GT(font->descent(), 0);
    EXPECT_EQ(font->desc(), tahoma(12));
}

TEST_F(FontRepTest, FailedCreationLogsAndFallsBackToTheDefaultMetrics)
{
    TempDevice device;
    LogCapture log(device);
    // Both faults must be set before the font is created. The first leaves it without a host font,
    // the second makes it use the fallback height of 20 and descent of 0. An object is still
    // returned, so callers get something they can ask for metrics.
    host::inject_fault("font.create");
    host::inject_fault("font.metrics");
    RefPtr<FontRep> font = create_font(tahoma(12));
    EXPECT_EQ(font->font(), nullptr);
    EXPECT_EQ(font->height(), 20);
    EXPECT_EQ(font->descent(), 0);
    EXPECT_NE(log.text().find("ERROR: FontRep::FontRep() Failed to create font\n"), std::string::npos);
}

TEST_F(FontRepTest, CachedWidthsNeedNoSecondMeasurementUntilTheScreenTurns)
{
    // Taking the counter first makes the later checks count only the calls made by this test.
    uint64_t calls = host::text_extent_calls();
    Point a = m_font->measure(u"a");
    EXPECT_EQ(host::text_extent_calls(), calls + 1);
    Point aa = m_font->measure(u"aa");
    EXPECT_EQ(host::text_extent_calls(), calls + 1);
    EXPECT_EQ(aa.x, 2 * a.x);
    EXPECT_EQ(aa.y, m_font->height());
    // Only b is new here, and it costs one further call; a is already cached.
    m_font->measure(u"abba");
    EXPECT_EQ(host::text_extent_calls(), calls + 2);
    // Turning the screen drops the cached widths, so a is measured once more although its width
    // comes out the same.
    host::notify_orientation_changed();
    EXPECT_EQ(m_font->measure(u"a").x, a.x);
    EXPECT_EQ(host::text_extent_calls(), calls + 3);
}

TEST_F(FontRepTest, FitCountIsWhereTheRunningWidthFirstExceedsTheLimit)
{
    int w = m_font->measure(u"n").x;
    // Keeps w - 1 above zero in the last case, since a limit of zero or less means no limit at
    // all.
    ASSERT_GT(w, 1);
    struct Case {
        int max_width, fit;
    };
    // A width equal to the limit still fits, so 2w and 2w + 1 both hold two letters, while w - 1
    // holds none.
    const Case cases[] = { { 2 * w + 1, 2 }, { 2 * w, 2 }, { 3 * w, 3 }, { 0, 3 }, { -5, 3 }, { w - 1, 0 } };
    for (const Case& c : cases) {
        int32_t fit = -1, descent = -1;
        std::vector<int32_t> positions;
        Point size = m_font->measure(u"nnn", c.max_width, &fit, &descent, &positions);
        EXPECT_EQ(fit, c.fit) << c.max_width;
        // The limit affects only the fit count. The size and the running right edges in positions
        // still cover all three letters.
        EXPECT_EQ(size.x, 3 * w);
        EXPECT_EQ(descent, m_font->descent());
        EXPECT_EQ(positions, (std::vector<int32_t> { w, 2 * w, 3 * w }));
    }
    int32_t fit = -1;
    // Empty text has no height either, unlike other text, and the fit count is still written.
    EXPECT_EQ(m_font->measure(u"", 10, &fit), (Point { 0, 0 }));
    EXPECT_EQ(fit, 0);
}

TEST_F(FontRepTest, MeasuredBoxGrowsWithLinesAndIsEmptyForNoText)
{
    Point one = m_font->measure_box(u"Hello");
    Point two = m_font->measure_box(u"Hello\nHello, world");
    EXPECT_EQ(one.x, m_font->measure(u"Hello").x);
    EXPECT_EQ(one.y, m_font->height());
    EXPECT_EQ(two.y, 2 * one.y);
    // The box is as wide as its widest line, which here is the second one.
    EXPECT_EQ(two.x, m_font->measure(u"Hello, world").x);
    EXPECT_EQ(m_font->measure_box(u"").x, 0);
}

// The pixels the font engine changes come back solid, the rest unchanged:
// the same text drawn by the engine straight onto a copy shows which.
TEST_F(FontRepTest, DrawnTextMarksExactlyTheChangedPixelsSolid)
{
    RenderSurface target, direct;
    clear(target, { 80, 30 });
    clear(direct, { 80, 30 });
    m_font->draw_text(target, black, u"Hello", { 5, 4 }, { 70, 20 }, HAlign::Left, VAlign::Top, false);

    auto engine = host::create_dc_surface(70, 20);
    // Gives the engine's surface the same background as the target before any text is drawn,
    // because smoothed glyph edges could blend with what lies beneath.
    blit(*engine, 0, 0, 70, 20, *direct.surface(), 5, 4, 0, 0, 70, 20, CopyOp());
    engine->dc().select_font(m_font->font());
    // Transparent mode keeps the engine from painting the cells behind the letters, which would
    // count as changed pixels.
    engine->dc().set_bk_mode(host::TRANSPARENT);
    host::Rect box { 0, 0, 70, 20 };
    engine->dc().draw_text(u"Hello", box, host::DT_LEFT | host::DT_TOP | host::DT_SINGLELINE | host::DT_NOPREFIX);

    int inked = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 80; ++x) {
            uint16_t want = background;
            if (x >= 5 && x < 75 && y >= 4 && y < 24) {
                uint16_t drawn = engine->pixel(x - 5, y - 4);
                // Box coordinates start at (5, 4), so those are taken off to find the engine's
                // pixel. A pixel the engine left alone must match the plain background, without
                // the solid bit.
                want = drawn == background ? background : uint16_t(drawn | SOLID_BIT);
            }
            ASSERT_EQ(target.surface()->pixel(x, y), want) << x << ", " << y;
            inked += want != background;
        }
    }
    // Guards against a pass in which neither surface received any text.
    EXPECT_GT(inked, 20);
}

TEST_F(FontRepTest, ClipRectangleLimitsTheTextAndTheTargetClipDoesNot)
{
    RenderSurface target;
    clear(target, { 80, 20 });
    // This clip covers a single pixel and must be ignored. What limits the text is the rectangle
    // given as the last two arguments, 10 pixels wide.
    target.set_clip({ 0, 0 }, { 1, 1 });
    m_font->draw_text(
        target, black, u"WWWWWW", { 0, 0 }, { 80, 20 }, HAlign::Left, VAlign::Top, false, { 0, 0 }, { 10, 20 });
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            if (target.surface()->pixel(x, y) != background) {
                ++inked;
                EXPECT_LT(x, 10);
            }
    EXPECT_GT(inked, 0);
}

TEST_F(FontRepTest, TextAtANegativeXIsCutNotShifted)
{
    RenderSurface cut, whole;
    clear(cut, { 100, 20 });
    clear(whole, { 120, 20 });
    m_font->draw_text(cut, black, u"Hello there", { -7, -2 }, { 90, 20 }, HAlign::Left, VAlign::Top, false);
    m_font->draw_text(whole, black, u"Hello there", { 13, 0 }, { 90, 20 }, HAlign::Left, VAlign::Top, false);
    // The two boxes lie 20 columns and 2 rows apart, hence the offsets. The first ends at -7 + 90
    // = 83 and -2 + 20 = 18, so the loops cover exactly its visible part.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 83; ++x)
            ASSERT_EQ(cut.surface()->pixel(x, y), whole.surface()->pixel(x + 20, y + 2)) << x << ", " << y;
    EXPECT_GT(changed(cut), 0);
}

TEST_F(FontRepTest, NothingIsDrawnForEmptyTextABoxOffTheSurfaceOrNoScratchSurface)
{
    RenderSurface target;
    clear(target, { 50, 20 });
    m_font->draw_text(target, black, u"", { 0, 0 }, { 50, 20 }, HAlign::Left, VAlign::Top, false);
    m_font->draw_text(target, black, u"Hello", { 60, 0 }, { 50, 20 }, HAlign::Left, VAlign::Top, false);
    // The box spans columns -50 to -1 and so ends just before the surface begins.
    m_font->draw_text(target, black, u"Hello", { -50, 0 }, { 50, 20 }, HAlign::Left, VAlign::Top, false);
    m_font->draw_text(target, black, u"Hello", { 0, 0 }, { 0, 20 }, HAlign::Left, VAlign::Top, false);
    // Makes creating the scratch surface fail, and the draw must then give up without touching the
    // target. The last draw shows that the font still works afterwards.
    host::inject_fault("display.create_dc_surface", 1);
    m_font->draw_text(target, black, u"Hello", { 0, 0 }, { 4000, 4000 }, HAlign::Left, VAlign::Top, false);
    EXPECT_EQ(changed(target), 0);
    m_font->draw_text(target, black, u"Hello", { 0, 0 }, { 50, 20 }, HAlign::Left, VAlign::Top, false);
    EXPECT_GT(changed(target), 0);
}

TEST_F(FontRepTest, JustifyDrawsLeftAndAnUnknownNameCentres)
{
    RenderSurface left, justify, centre, unknown;
    for (RenderSurface* target : { &left, &justify, &centre, &unknown })
        clear(*target, { 100, 20 });
    m_font->draw_text(left, black, u"Hi", { 0, 0 }, { 100, 20 }, HAlign::Left, VAlign::Top, false);
    m_font->draw_text(justify, black, u"Hi", { 0, 0 }, { 100, 20 }, parse_halign(u"JUSTIFY"), VAlign::Top, false);
    m_font->draw_text(centre, black, u"Hi", { 0, 0 }, { 100, 20 }, HAlign::Center, VAlign::Top, false);
    m_font->draw_text(unknown, black, u"Hi", { 0, 0 }, { 100, 20 }, parse_halign(u"justify"), VAlign::Top, false);
    EXPECT_TRUE(same_pixels(left, justify));
    EXPECT_TRUE(same_pixels(centre, unknown));
    // Proves that alignment moves the pixels at all; without it, the two equalities above could
    // hold for blank surfaces.
    EXPECT_FALSE(same_pixels(left, centre));
}

TEST_F(FontRepTest, WrappedTextTakesSeveralLinesAndSingleLineTextOne)
{
    const char16_t* text = u"one two three four five six";
    int line = m_font->height();
    RenderSurface wrapped, single;
    clear(wrapped, { 60, 6 * line });
    clear(single, { 60, 6 * line });
    m_font->draw_text(wrapped, black, text, { 0, 0 }, { 60, 6 * line }, HAlign::Left, VAlign::Top, true);
    m_font->draw_text(single, black, text, { 0, 0 }, { 60, 6 * line }, HAlign::Left, VAlign::Top, false);
    // Ink at or below two line heights means that the text reached a third line. Without wrapping,
    // all ink must stay within the height of one line.
    EXPECT_GE(inked_rows(wrapped).second, 2 * line);
    EXPECT_LT(inked_rows(single).second - inked_rows(single).first, line);
}

// Which text the ellipsis variants choose is fixed; drawing that text
// plainly must give the same pixels.
class EllipsisTest : public FontRepTest {
protected:
    bool draws_as(
        void (FontRep::*variant)(DrawTarget&, Colour, std::u16string_view, Point, Point, HAlign, VAlign, Point, Point),
        std::u16string_view text, int width, std::u16string_view plain)
    {
        RenderSurface a, b;
        clear(a, { 200, 20 });
        clear(b, { 200, 20 });
        ((*m_font).*variant)(
            a, black, text, { 10, 0 }, { width, 20 }, HAlign::Left, VAlign::Top, { -1, -1 }, { -1, -1 });
        m_font->draw_text(b, black, plain, { 10, 0 }, { width, 20 }, HAlign::Left, VAlign::Top, false);
        // Two blank surfaces would also be equal, so the variant must have drawn something.
        return same_pixels(a, b) && changed(a) > 0;
    }
    int width(std::u16string_view text) { return m_font->measure(text).x; }
};

TEST_F(EllipsisTest, EndEllipsisKeepsTheLongestPrefixThatLeavesRoom)
{
    const std::u16string text = u"Conversation with Anna";
    int e = width(ellipsis);
    // Text exactly as wide as the box stays whole, and one pixel less cuts it. The prefix plus the
    // ellipsis must be strictly narrower than the box, so the third width is just too small for
    // "Conversation" and loses its last letter, while the extra pixel in the fourth lets "Conv"
    // stay.
    for (int box : { width(text), width(text) - 1, width(u"Conversation") + e, width(u"Conv") + e + 1, e + 2, 3 }) {
        SCOPED_TRACE(box);
        std::u16string want = text;
        if (width(text) > box) {
            size_t n = 0;
            // The bound stops one unit short of the full text, so an ellipsis never follows a
            // complete string.
            while (n + 1 < text.size() && width(text.substr(0, n + 1)) + e < box)
                ++n;
            want = text.substr(0, n) + ellipsis;
        }
        EXPECT_TRUE(draws_as(&FontRep::draw_text_end_ellipsis, text, box, want));
    }
    // Narrower than the ellipsis itself: just the ellipsis.
    EXPECT_TRUE(draws_as(&FontRep::draw_text_end_ellipsis, text, 3, ellipsis));
}

TEST_F(EllipsisTest, StartEllipsisKeepsOneUnitMoreThanTheLongestPassingSuffix)
{
    const std::u16string text = u"+7 916 123 45 67";
    int e = width(ellipsis);
    for (int box : { width(text) + 1, width(text), width(u"45 67") + 2 * e, 60 }) {
        SCOPED_TRACE(box);
        std::u16string want = text;
        // Unlike the end variant, text exactly as wide as the box is already shortened here.
        if (width(text) >= box) {
            size_t hi = 0;
            // Twice the ellipsis width is held back, and the loop ends on the first length that
            // fails, which is the one used. With a box of width("45 67") + 2e, "5 67" passes and
            // "45 67" only equals the box, so the result is the ellipsis followed by "45 67".
            while (hi < text.size() && width(text.substr(text.size() - hi)) + 2 * e < box)
                ++hi;
            want = ellipsis + text.substr(text.size() - hi);
        }
        EXPECT_TRUE(draws_as(&FontRep::draw_text_start_ellipsis, text, box, want));
    }
}

TEST(NullFont, DrawsNothingAndMeasuresNothing)
{
    // The null font takes the same calls as a real one, so code holding it needs no special case.
    // Drawing leaves the target alone, and measuring gives zero sizes.
    const RefPtr<FontRep>& font = NullFont::instance();
    RenderSurface target;
    target.recreate({ 30, 20 });
    target.surface()->fill(background);
    font->draw_text(target, black, u"Hello", { 0, 0 }, { 30, 20 }, HAlign::Left, VAlign::Top, true);
    font->draw_text_end_ellipsis(target, black, u"Hello", { 0, 0 }, { 30, 20 }, HAlign::Left, VAlign::Top);
    font->draw_text_start_ellipsis(target, black, u"Hello", { 0, 0 }, { 30, 20 }, HAlign::Left, VAlign::Top);
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(target.surface()->pixel(x, 10), background);
    int32_t fit = -1;
    EXPECT_EQ(font->measure(u"Hello", 3, &fit), (Point { 0, 0 }));
    // The fit count is written even here, so a caller never reads its old value.
    EXPECT_EQ(fit, 0);
    EXPECT_EQ(font->measure_box(u"Hello"), (Point { 0, 0 }));
    EXPECT_EQ(font->desc(), FontDesc());
    // Asking again must return the very same object, not an equal copy.
    EXPECT_EQ(font.get(), NullFont::instance().get());
}

}
