/*
 * Renders text with the host's fonts and checks both the numbers the engine reports and the pixels
 * that reach a 16-bit surface. Fonts are made from a description, then asked directly for metrics,
 * extents and glyphs, handed to the layout code, or selected into a device context that draws
 * them. The drawing tests share a fixture that repaints the surface before a draw and reduces the
 * outcome to a bounding box. Fault injection, the log hook and the counters of opened faces and
 * extent calls are state outside the tests, so tests put back what they set and compare counters
 * by difference.
 */
#include "host/display_device_context.h"
#include "host/display_kit.h"
#include "host/faults.h"
#include "host/font_engine.h"
#include "host/font_layout.h"
#include "host/font_locator.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

// White in 5-6-5 format. Ink is whatever differs from this value, so text drawn in white would
// count as no ink at all.
constexpr uint16_t paper = 0xFFFF;

// Filled by capture_line while it is installed as the log hook; a test clears it before making the
// font whose lines it wants to count.
std::vector<std::string> s_font_lines;
// The hook takes a plain function, so the lines go to a variable outside it. Each is copied,
// because a string_view does not own its characters.
void capture_line(std::string_view line)
{
    s_font_lines.emplace_back(line);
}

// A negative height asks for a character size and a positive one for the height of the whole cell:
// -13 gives a cell of at least 13 pixels, 40 a cell of about 40. The result is null when the font
// can't be made, so callers assert on it before use.
std::unique_ptr<host::Font> make_font(int height, int weight = host::FW_NORMAL, bool italic = false,
    std::u16string face = u"Tahoma", bool underline = false)
{
    host::LogFont log_font;
    log_font.height = height;
    log_font.weight = weight;
    log_font.italic = italic;
    log_font.underline = underline;
    log_font.face = std::move(face);
    return host::Font::create(log_font);
}

// Looks for the regular file only. Tests that expect particular files skip themselves when it is
// absent, since another font would then stand in for Tahoma.
bool wine_tahoma_installed()
{
    return std::filesystem::exists(std::filesystem::path(host::wine_font_folder) / "tahoma.ttf");
}

// The bounding box of the pixels that differ from the paper.
struct Ink {
    // The start values lie outside any surface, so the first inked pixel replaces all four. Both
    // ends are inclusive: a bar over rows 0 to 15 has bottom 15, not 16. With no ink right stays
    // -1, which is what empty() tests.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
Ink ink_of(const host::PixelSurface& surface)
{
    Ink ink;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if (surface.pixel(x, y) != paper) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Gives each test a 200 by 100 surface with a 13-pixel Tahoma selected. A test that selects a font
// of its own has to select another before that font is destroyed, because the context is handed a
// bare pointer.
class DrawTextTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_font = make_font(-13);
        ASSERT_TRUE(m_font);
        m_surface = host::create_dc_surface(200, 100);
        m_surface->fill(paper);
        dc().select_font(m_font.get());
        // Without this the box behind the text could be painted too, and in a colour other than
        // the paper it would count as ink.
        dc().set_bk_mode(host::TRANSPARENT);
    }
    host::DeviceContext& dc() { return m_surface->dc(); }
    // Starts from blank paper, so the ink of one call never adds to that of the next. The
    // rectangle is passed by value: a size worked out by DT_CALCRECT would be lost here, which is
    // why the measuring test calls draw_text itself.
    Ink draw(std::u16string_view text, host::Rect rect, uint32_t flags)
    {
        m_surface->fill(paper);
        dc().draw_text(text, rect, flags);
        return ink_of(*m_surface);
    }
    // Asks the fixture's own font, not the selected one, so it fits the drawing only while m_font
    // is selected.
    int line_height() const
    {
        host::TextMetrics metrics;
        m_font->metrics(metrics);
        return metrics.height;
    }

    // Declared before the surface and therefore destroyed after it: the context never outlives the
    // font it has selected.
    std::unique_ptr<host::Font> m_font;
    std::unique_ptr<host::DcSurface> m_surface;
};

TEST(FontLocator, TahomaComesFromWinesFontsWithItsBoldFile)
{
    if (!wine_tahoma_installed())
        GTEST_SKIP() << "fonts-wine is not installed";
    auto regular = make_font(-16);
    ASSERT_TRUE(regular);
    EXPECT_EQ(std::filesystem::path(regular->file()).filename(), "tahoma.ttf");
    EXPECT_FALSE(regular->synthetic_bold());
    // The bold weight has a file of its own, so the strokes must come from that file and not from
    // thickening the regular one.
    auto bold = make_font(-16, host::FW_BOLD);
    ASSERT_TRUE(bold);
    EXPECT_EQ(std::filesystem::path(bold->file()).filename(), "tahomabd.ttf");
    EXPECT_FALSE(bold->synthetic_bold());
    // Tahoma has no italic: it is slanted by the engine.
    auto italic = make_font(-16, host::FW_NORMAL, true);
    ASSERT_TRUE(italic);
    EXPECT_EQ(std::filesystem::path(italic->file()).filename(), "tahoma.ttf");
    EXPECT_TRUE(italic->synthetic_italic());
}

TEST(FontLocator, UnknownFaceGetsTheClosestMatchAndTellsWhichFile)
{
    // The hook has to be in place before the font is made, because the line is logged during
    // creation.
    host::set_font_log_hook(capture_line);
    s_font_lines.clear();
    auto font = make_font(-16, host::FW_NORMAL, false, u"No Such Face At All");
    // Taken out before the first assertion, which may leave the test early and would otherwise
    // keep the hook installed for later tests.
    host::set_font_log_hook(nullptr);
    ASSERT_TRUE(font);
    EXPECT_TRUE(std::filesystem::exists(font->file()));
    ASSERT_EQ(s_font_lines.size(), 1u);
    // Searches within the line, so text before or after the face and its file does not matter.
    EXPECT_NE(s_font_lines[0].find("\"No Such Face At All\" -> " + font->file()), std::string::npos);
}

TEST(Font, MetricsGrowWithTheHeightAndFailuresAreReported)
{
    auto small = make_font(-13), large = make_font(-32), cell = make_font(40);
    host::TextMetrics a, b, c;
    ASSERT_TRUE(small->metrics(a));
    ASSERT_TRUE(large->metrics(b));
    ASSERT_TRUE(cell->metrics(c));
    EXPECT_EQ(a.height, a.ascent + a.descent);
    EXPECT_GE(a.height, 13);
    EXPECT_GT(a.ascent, a.descent);
    EXPECT_GT(a.descent, 0);
    // A loose bound that allows for rounding: if the small cell is 16 pixels high, the large one
    // must exceed 29, while the ratio of 32 to 13 would make it about 39.
    EXPECT_GT(b.height, 2 * a.height - 3);
    EXPECT_NEAR(c.height, 40, 1);
    // A fault is armed right before the call that is to fail. The font already made shows that
    // metrics can fail on their own, without creation having failed.
    host::inject_fault("font.metrics", 1);
    EXPECT_FALSE(small->metrics(a));
    host::inject_fault("font.create", 1);
    EXPECT_FALSE(make_font(-13));
    EXPECT_FALSE(make_font(-100000));
    // Faults are not tied to a font, so one left armed could hit a later test.
    host::clear_faults();
}

TEST(Font, ExtentsAreCumulativeAndCountedPerCall)
{
    auto font = make_font(-13);
    std::vector<int> extents;
    // Other tests raise this counter too, so only the difference counts: one call for the whole
    // string, however many units it has.
    uint64_t calls = host::text_extent_calls();
    // A surrogate pair counts at its first unit; a control character is empty.
    std::u16string text = u"Ab\tc\U0001F600d";
    ASSERT_TRUE(font->extents(text, extents));
    EXPECT_EQ(host::text_extent_calls(), calls + 1);
    // There is one entry per UTF-16 unit, holding the width up to and including it. The units are
    // A, b, tab, c, the two halves of the emoji, and d. Entry 2 therefore repeats entry 1 for the
    // tab, entry 4 grows by the emoji, entry 5 repeats it for the second half, and entry 6 is the
    // full width.
    ASSERT_EQ(extents.size(), text.size());
    EXPECT_EQ(extents[0], font->advance(U'A'));
    EXPECT_EQ(extents[2], extents[1]);
    EXPECT_EQ(extents[5], extents[4]);
    EXPECT_GT(extents[4], extents[3]);
    EXPECT_EQ(extents.back(), font->text_width(text));
    for (size_t i = 1; i < extents.size(); ++i)
        EXPECT_GE(extents[i], extents[i - 1]);
    host::inject_fault("font.extents", 1);
    EXPECT_FALSE(font->extents(u"x", extents));
    host::clear_faults();
}

TEST(Font, BoldIsWiderAndItalicLeansButKeepsTheAdvance)
{
    auto regular = make_font(-20), bold = make_font(-20, host::FW_BOLD), italic = make_font(-20, 400, true);
    // Bold letters take more room along the line, whereas the slant only shifts the upper part of
    // a letter against its foot and leaves the pen's steps alone.
    EXPECT_GT(bold->text_width(u"Hello world"), regular->text_width(u"Hello world"));
    EXPECT_EQ(italic->text_width(u"Hello world"), regular->text_width(u"Hello world"));
    // An upright l is little more than a vertical stroke, so leaning it over visibly widens its
    // bitmap.
    const host::Glyph& upright = regular->glyph(U'l');
    const host::Glyph& slanted = italic->glyph(U'l');
    EXPECT_GT(slanted.width, upright.width);
}

// Fonts made from one file share its face; each keeps its own size and
// slant, so glyphs come out the same whichever font used the face last and
// whichever of them is gone.
TEST(Font, FontsOfOneFileRenderAsEachAlone)
{
    // A copy of what a glyph looks like. The fonts measured alone are gone by the time of the
    // comparison, so references to their glyphs could not be kept.
    struct Shape {
        int advance, left, top, width, rows;
        std::vector<uint8_t> coverage;
        bool operator==(const Shape&) const = default;
    };
    auto shape = [](host::Font& font, char32_t code) {
        const host::Glyph& glyph = font.glyph(code);
        return Shape { glyph.advance, glyph.left, glyph.top, glyph.width, glyph.rows, glyph.coverage };
    };
    const std::u16string text = u"Wg\u0436";
    struct Case {
        int height;
        bool italic;
    };
    const Case cases[] = { { -13, false }, { -31, true }, { -22, false } };
    // Reference shapes, indexed by case and then by character. Each font dies at the end of its
    // turn, so no two of these sizes are alive together.
    std::vector<std::vector<Shape>> alone;
    for (const Case& each : cases) {
        auto font = make_font(each.height, host::FW_NORMAL, each.italic);
        ASSERT_TRUE(font);
        std::vector<Shape> shapes;
        for (char16_t unit : text)
            shapes.push_back(shape(*font, unit));
        alone.push_back(shapes);
    }
    std::vector<std::unique_ptr<host::Font>> fonts;
    for (const Case& each : cases)
        fonts.push_back(make_font(each.height, host::FW_NORMAL, each.italic));
    // Characters form the outer loop and fonts the inner one, so the user of the shared face
    // changes with every glyph: 13 upright, 31 slanted, 22 upright, then 13 again. A size or slant
    // left over from the previous font would show at once.
    for (size_t unit = 0; unit < text.size(); ++unit) {
        for (size_t i = 0; i < fonts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "font " << i << " unit " << unit);
            EXPECT_EQ(shape(*fonts[i], text[unit]), alone[i][unit]);
        }
    }
    // Removes one of three fonts on the same face. A new font of the same size must draw as
    // before, and the last of the old ones must still answer.
    fonts.erase(fonts.begin());
    auto later = make_font(cases[0].height);
    EXPECT_EQ(shape(*later, text[0]), alone[0][0]);
    host::TextMetrics metrics;
    ASSERT_TRUE(fonts.back()->metrics(metrics));
    EXPECT_GE(metrics.height, 22);
}

// A face stays open for a while after its last font goes; opening the faces
// of more files than are kept closes the oldest (outside the lock it was
// found under, or the next open would wait forever), and a font of a closed
// file opens it again with the same glyphs. Closing the unused faces leaves
// those that fonts still use.
TEST(Font, FacesOfManyFilesComeAndGoAndOpenAgainAlike)
{
    if (!wine_tahoma_installed())
        GTEST_SKIP() << "fonts-wine is not installed";
    const std::u16string faces[] = { u"Tahoma", u"Courier New", u"Fixedsys", u"Marlett", u"MS Sans Serif",
        u"Small Fonts", u"Symbol", u"System", u"Webdings", u"Wingdings" };
    // Returns values, not references, because the font is destroyed on return. That also leaves
    // its face without a user, which makes it a candidate for closing.
    auto first_glyph = [] {
        auto font = make_font(-16);
        const host::Glyph& glyph = font->glyph(U'g');
        return std::make_tuple(glyph.advance, glyph.width, glyph.rows, glyph.coverage);
    };
    // Uses the regular Tahoma file before all the others, and keeps its glyph for comparison after
    // the face was closed.
    auto before = first_glyph();
    std::vector<std::string> files;
    // Ten faces in two weights make twenty fonts a round. The second round asks again for files
    // whose faces the first may have closed, so closing and reopening alternate.
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string& face : faces) {
            for (int weight : { host::FW_NORMAL, host::FW_BOLD }) {
                auto font = make_font(-16, weight, false, face);
                ASSERT_TRUE(font);
                // Several requests can end in one file, for example when a face has no bold file,
                // so only distinct files are counted.
                if (std::find(files.begin(), files.end(), font->file()) == files.end())
                    files.push_back(font->file());
            }
        }
    }
    // With eight files or fewer the first face may never have been closed, and the count of
    // openings below would prove nothing.
    if (files.size() <= 8)
        GTEST_SKIP() << "only " << files.size() << " font files found";
    // More files than stay open were used since the first: its face was
    // closed and opens again, while that of the last file used is still open.
    uint64_t opened = host::font_faces_opened();
    // Exactly one opening is expected: the Tahoma face comes back, and the glyph made from it
    // equals the first. Asking next for the font the loop ended with must not raise the count.
    EXPECT_EQ(first_glyph(), before);
    EXPECT_EQ(host::font_faces_opened(), opened + 1);
    ASSERT_TRUE(make_font(-16, host::FW_BOLD, false, faces[std::size(faces) - 1]));
    EXPECT_EQ(host::font_faces_opened(), opened + 1);
    // Closed while a font of the file lives: that font keeps its face.
    auto living = make_font(-16);
    // One font of the Tahoma file is alive across this call. New fonts and the living one must
    // both still give the first glyph, whose coverage is element 3 of the tuple.
    host::Font::close_unused_faces();
    EXPECT_EQ(first_glyph(), before);
    EXPECT_EQ(living->glyph(U'g').coverage, std::get<3>(before));
}

// A glyph that was measured before it is drawn has the pixels of one drawn
// at once: what measuring keeps is the outline the pixels come from.
TEST(Font, AGlyphMeasuredFirstDrawsAsOneDrawnAtOnce)
{
    struct Case {
        int height;
        int weight;
        bool italic;
    };
    const Case cases[] = { { -9, host::FW_NORMAL, false }, { -13, host::FW_BOLD, false },
        { -26, host::FW_NORMAL, true }, { -20, host::FW_BOLD, true } };
    // Mixes descenders, digits, dense shapes, Cyrillic and an accented letter, and ends with a
    // space, which has an advance but nothing to draw.
    const std::u16string text = u"Agjy09@%\u0416\u044f\u00e9\u2026 ";
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.height << " " << each.weight << " " << each.italic);
        // The two fonts are described alike and differ only in the order of calls: one is asked
        // for glyphs at once, the other first for the advance of every character.
        auto drawn = make_font(each.height, each.weight, each.italic);
        auto measured = make_font(each.height, each.weight, each.italic);
        ASSERT_TRUE(drawn && measured);
        for (char16_t unit : text)
            EXPECT_EQ(measured->advance(unit), drawn->glyph(unit).advance) << int(unit);
        for (char16_t unit : text) {
            const host::Glyph& a = drawn->glyph(unit);
            const host::Glyph& b = measured->glyph(unit);
            EXPECT_EQ(std::tie(a.advance, a.left, a.top, a.width, a.rows, a.pitch),
                std::tie(b.advance, b.left, b.top, b.width, b.rows, b.pitch))
                << int(unit);
            EXPECT_EQ(a.coverage, b.coverage) << int(unit);
        }
        // Two empty bitmaps would also compare equal, so one letter is checked to have pixels at
        // all.
        EXPECT_FALSE(measured->glyph(u'\u0416').coverage.empty());
    }
}

TEST_F(DrawTextTest, CalcRectMeasuresLinesWithoutDrawing)
{
    // A rectangle of one pixel, so a right or bottom edge that was not worked out shows. The
    // carriage return and line feed together make one break, the width is that of the longer line,
    // and the returned height is relative while rect.bottom includes the top of 10.
    host::Rect rect { 10, 10, 11, 11 };
    int height = dc().draw_text(u"Hello\r\nworld, again", rect, host::DT_CALCRECT | host::DT_NOPREFIX);
    EXPECT_EQ(height, 2 * line_height());
    EXPECT_EQ(rect.right, 10 + m_font->text_width(u"world, again"));
    EXPECT_EQ(rect.bottom, 10 + 2 * line_height());
    EXPECT_TRUE(ink_of(*m_surface).empty());

    rect = { 0, 0, 1, 1 };
    // The line feed does not break a single line, so the height is that of one line.
    EXPECT_EQ(dc().draw_text(u"Hello\nworld", rect, host::DT_CALCRECT | host::DT_SINGLELINE), line_height());
    // Forty pixels can't hold the four words on two lines, so wrapping has to give three or more.
    rect = { 0, 0, 40, 1 };
    EXPECT_GE(dc().draw_text(u"one two three four", rect, host::DT_CALCRECT | host::DT_WORDBREAK), 3 * line_height());
}

TEST_F(DrawTextTest, AlignmentPlacesTheLineInTheRectangle)
{
    host::Rect rect { 20, 10, 180, 90 };
    uint32_t single = host::DT_SINGLELINE | host::DT_NOPREFIX;
    Ink left = draw(u"Hi there", rect, single | host::DT_LEFT | host::DT_TOP);
    Ink centre = draw(u"Hi there", rect, single | host::DT_CENTER | host::DT_VCENTER);
    Ink right = draw(u"Hi there", rect, single | host::DT_RIGHT | host::DT_BOTTOM);
    int width = m_font->text_width(u"Hi there");
    // The tolerances leave room for the blank margin glyphs carry at their sides. The rectangle is
    // 160 wide, so text 50 wide and centred would start at 20 + 55 = 75.
    EXPECT_NEAR(left.left, 20, 2);
    EXPECT_NEAR(right.right, 180, 3);
    EXPECT_NEAR(centre.left, 20 + (160 - width) / 2, 2);
    EXPECT_LT(left.top, centre.top);
    EXPECT_LT(centre.top, right.top);
    EXPECT_GE(left.top, 10);
    // The right and bottom edges of a rectangle are exclusive: with a bottom of 90 the last row
    // that may hold ink is 89.
    EXPECT_LE(right.bottom, 89);
    EXPECT_NEAR(centre.top - 10, 90 - centre.bottom, 4);
}

TEST_F(DrawTextTest, TextIsClippedToItsRectangleUnlessNoClip)
{
    // Twenty pixels are far too few for eight W's, so the text is sure to run past the right edge,
    // whose last pixel is 29.
    host::Rect rect { 10, 10, 30, 20 };
    Ink clipped = draw(u"WWWWWWWW", rect, host::DT_SINGLELINE | host::DT_NOPREFIX);
    EXPECT_GE(clipped.left, 10);
    EXPECT_LE(clipped.right, 29);
    EXPECT_LE(clipped.bottom, 19);
    Ink free = draw(u"WWWWWWWW", rect, host::DT_SINGLELINE | host::DT_NOPREFIX | host::DT_NOCLIP);
    EXPECT_GT(free.right, 29);
}

TEST_F(DrawTextTest, OpaqueModeFillsBehindTheLine)
{
    dc().set_bk_mode(host::OPAQUE);
    dc().set_bk_color(host::rgb(0, 0, 255));
    host::Rect rect { 0, 0, 200, 100 };
    Ink ink = draw(u"Hi", rect, host::DT_SINGLELINE | host::DT_NOPREFIX);
    // Blue at full strength is 0x001F. It differs from the paper, so the ink box is the filled
    // background: as wide as the text and one line high, not the 200 by 100 rectangle. The ends
    // are inclusive, hence the minus one.
    EXPECT_EQ(m_surface->pixel(0, 0), 0x001F);
    EXPECT_EQ(ink.bottom, line_height() - 1);
    EXPECT_EQ(ink.right, m_font->text_width(u"Hi") - 1);
}

TEST_F(DrawTextTest, GlyphsBlendWithTheTextColour)
{
    dc().set_text_color(host::rgb(255, 0, 0));
    host::Rect rect { 0, 0, 200, 100 };
    draw(u"Hello", rect, host::DT_SINGLELINE | host::DT_NOPREFIX);
    bool full = false, partial = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            uint16_t pixel = m_surface->pixel(x, y);
            if (pixel == paper)
                continue;
            // The top five bits hold red. White and the text colour both have it at 31, so no
            // mixture of them may lower it; only green and blue fall.
            EXPECT_EQ(pixel >> 11, 0x1F) << "red stays full over white";
            full |= pixel == 0xF800;
            partial |= pixel != 0xF800;
        }
    // Both kinds are needed: pixels of pure text colour, and smoothed edges that lie between it
    // and the paper.
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial);
}

// Every pixel under a glyph is the pixel under it moved toward the text
// colour by the glyph's coverage, whether the glyph's rows go through at a
// block of pixels at a time (blocks left uncovered, fully covered or in
// between) or a pixel at a time (cut by the right edge of the clip): checked
// over a background in which no two neighbours are alike.
TEST_F(DrawTextTest, EveryPixelUnderAGlyphIsBlendedByItsCoverage)
{
    auto big = make_font(-60, host::FW_BOLD);
    ASSERT_TRUE(big);
    host::TextMetrics metrics;
    ASSERT_TRUE(big->metrics(metrics));
    const uint16_t colour = host::colorref_to_565(host::rgb(20, 200, 90));
    // One step to the right adds 2654 and one step down 40503, each give or take 6, so neighbours
    // differ even after wrapping to 16 bits. A glyph shifted by a pixel can't pass unnoticed.
    auto background = [](int x, int y) { return uint16_t(x * 2654 + y * 40503 + (x * y) % 7); };
    // The division drops the fraction toward zero, so rising and falling channels round
    // differently. At coverage 128, going from 0 to 31 adds 4095 / 255 = 16, while going from 31
    // to 0 takes away 3841 / 255 = 15. The drawn pixels must match this exactly.
    auto blend = [](int under, int over, int coverage) { return under + ((over - under) * coverage + 127) / 255; };
    dc().select_font(big.get());
    dc().set_text_color(host::rgb(20, 200, 90));
    const int left = 10;
    int full = 0, uncovered = 0;
    // A letter has uncovered blocks between its strokes, a dash blocks it
    // covers fully.
    for (char16_t character : { u'W', u'\u2014' }) {
        const host::Glyph& glyph = big->glyph(character);
        // More than two blocks wide, so that half the glyph still spans at least one whole block
        // when the clip cuts it.
        ASSERT_GT(glyph.width, 2 * host::glyph_block);
        // The first edge leaves the glyph whole; the second runs through its middle. With
        // glyph.left 2 and width 50 it would be 10 + 2 + 25 = 37.
        for (int right : { 200, left + glyph.left + glyph.width / 2 }) {
            SCOPED_TRACE(testing::Message() << int(character) << " to " << right);
            for (int y = 0; y < m_surface->height(); ++y)
                for (int x = 0; x < m_surface->width(); ++x)
                    m_surface->row(y)[x] = background(x, y);
            host::Rect rect { left, 0, right, 100 };
            dc().draw_text(std::u16string_view(&character, 1), rect, host::DT_SINGLELINE | host::DT_NOPREFIX);
            for (int y = 0; y < m_surface->height(); ++y)
                for (int x = 0; x < m_surface->width(); ++x) {
                    // Turns a surface pixel into a place in the bitmap. The baseline lies at
                    // metrics.ascent because the rectangle starts at row 0, and glyph.top counts
                    // upward from it: ascent 60 and top 44 put the first bitmap row at 16.
                    int gx = x - (left + glyph.left), gy = y - (metrics.ascent - glyph.top);
                    bool inside = gx >= 0 && gx < glyph.width && gy >= 0 && gy < glyph.rows && x < right;
                    // Rows are glyph.pitch apart, which need not equal the width. Outside the
                    // glyph or past the clip the coverage is 0, so the background must be
                    // unchanged there as well.
                    int coverage = inside ? glyph.coverage[size_t(gy) * size_t(glyph.pitch) + size_t(gx)] : 0;
                    uint16_t under = background(x, y);
                    // Full coverage can't go through blend: from 31 to 0 it would take away 7778 /
                    // 255 = 30 and leave 1, where the text colour itself is wanted.
                    uint16_t want = coverage == 255
                        ? colour
                        : uint16_t(blend(under >> 11, colour >> 11, coverage) << 11
                            | blend((under >> 5) & 0x3F, (colour >> 5) & 0x3F, coverage) << 5
                            | blend(under & 0x1F, colour & 0x1F, coverage));
                    ASSERT_EQ(m_surface->pixel(x, y), want) << x << ", " << y;
                    full += coverage == 255;
                    uncovered += inside && coverage == 0;
                }
        }
    }
    // Without these counts the test could pass on glyphs that have no fully covered or no
    // uncovered stretches, and would say nothing about those cases.
    EXPECT_GT(full, 4 * host::glyph_block);
    EXPECT_GT(uncovered, 4 * host::glyph_block);
    // The big font is a local and dies before the fixture's surface, so the context must let go of
    // it here.
    dc().select_font(m_font.get());
}

TEST_F(DrawTextTest, UnderlineAndPrefixUnderlineDrawABar)
{
    auto underlined = make_font(-13, host::FW_NORMAL, false, u"Tahoma", true);
    dc().select_font(underlined.get());
    host::Rect rect { 0, 0, 200, 100 };
    Ink with = draw(u"ooo", rect, host::DT_SINGLELINE | host::DT_NOPREFIX);
    dc().select_font(m_font.get());
    Ink without = draw(u"ooo", rect, host::DT_SINGLELINE | host::DT_NOPREFIX);
    // The letter o has no descender, so the bar is the lowest ink. In the prefixed text the
    // ampersand takes no room, so the left edge stays where it was and the bar lands on the same
    // row.
    EXPECT_GT(with.bottom, without.bottom);
    Ink prefixed = draw(u"&ooo", rect, host::DT_SINGLELINE);
    EXPECT_EQ(prefixed.bottom, with.bottom);
    EXPECT_EQ(prefixed.left, without.left);
}

TEST(FontLayout, PrefixesWordBreaksAndEllipses)
{
    auto font = make_font(-13);
    int underline = 0;
    // A doubled ampersand yields one, and the one at the end vanishes. The underlined position
    // refers to the stripped text: S is at 0 there, though at 1 in the source.
    EXPECT_EQ(host::strip_prefixes(u"&Save && exit&", underline), u"Save & exit");
    EXPECT_EQ(underline, 0);

    int space = font->advance(U' ');
    int two_words = font->text_width(u"aaa") + space + font->text_width(u"bbb");
    // The width is exactly that of the first two words, so a line that just fits is not broken.
    // The space at the break belongs to neither line.
    host::TextLayout layout = host::layout_text(*font, u"aaa bbb ccc", two_words, host::DT_WORDBREAK);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].text, u"aaa bbb");
    EXPECT_EQ(layout.lines[1].text, u"ccc");

    // A word wider than the line: broken without an ellipsis, cut with one.
    int narrow = font->text_width(u"abcd");
    layout = host::layout_text(*font, u"abcdefghijkl", narrow, host::DT_WORDBREAK);
    EXPECT_EQ(layout.lines.size(), 3u);
    for (const host::LayoutLine& line : layout.lines)
        EXPECT_LE(line.width, narrow);
    // Here the rest of the long word is dropped, not carried over, and the next word still gets a
    // line of its own.
    layout = host::layout_text(*font, u"abcdefghijkl mn", narrow, host::DT_WORDBREAK | host::DT_END_ELLIPSIS);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].text.back(), u'\u2026');
    EXPECT_LE(layout.lines[0].width, narrow);
    EXPECT_EQ(layout.lines[1].text, u"mn");

    // Two pixels hold none of the letters, yet the ellipsis remains, so the line does not come out
    // empty.
    layout = host::layout_text(*font, u"Hello", 2, host::DT_SINGLELINE | host::DT_END_ELLIPSIS);
    EXPECT_EQ(layout.lines[0].text, u"\u2026");
}

TEST_F(DrawTextTest, NullFontFallsBackToTheStockFont)
{
    // Selecting null is allowed: the context then reports the stock font and draws with it.
    dc().select_font(nullptr);
    EXPECT_EQ(dc().current_font(), host::Font::stock());
    host::Rect rect { 0, 0, 200, 100 };
    EXPECT_FALSE(draw(u"Hello", rect, host::DT_SINGLELINE).empty());
}

}
