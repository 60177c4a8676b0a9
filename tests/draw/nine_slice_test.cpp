/*
 * Checks how draw_ref stretches a picture cut into fixed borders and a repeating middle. The
 * NineSlice tests draw a picture whose pixels name their own position, read the target back and
 * compare it with lists written by hand, some of them testing slice_span directly. The blend test
 * then relies on slice_span to predict every pixel of larger draws under many operators, clips and
 * shifts. Short tests of PictureRef equality and of BitmapPicture recolouring close it.
 */
#include "draw/bitmap_picture.h"
#include "draw/nine_slice.h"
#include "draw/picture_ref.h"
#include "draw/render_surface.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A 10 x 10 picture whose pixel tells its source column (low byte) and row
// (high byte), with borders of 3 on every side.
class NineSlice : public testing::Test {
protected:
    void SetUp() override
    {
        auto pixels = host::PixelSurface::create(10, 10);
        // One is added to row and column so that no source pixel is 0, the value that the readers
        // below take to mean nothing was drawn. Column 3 of row 0 is 0x0104.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                pixels->set_pixel(x, y, uint16_t((y + 1) << 8 | (x + 1)));
        m_ref.picture = make_ref<BitmapPicture>(u"test", std::move(pixels));
        m_ref.start = { 0, 0 };
        m_ref.mid_start = { 3, 3 };
        m_ref.mid_end = { 7, 7 };
        m_ref.end = { 10, 10 };
        m_target.recreate({ 40, 40 });
    }

    // The source columns drawn along row y, -1 where nothing was drawn.
    std::vector<int> columns(int y, int width) const
    {
        std::vector<int> result;
        for (int x = 0; x < width; ++x) {
            uint16_t pixel = m_target.surface()->pixel(x, y);
            result.push_back(pixel ? (pixel & 0xFF) - 1 : -1);
        }
        return result;
    }
    std::vector<int> rows(int x, int height) const
    {
        std::vector<int> result;
        for (int y = 0; y < height; ++y) {
            uint16_t pixel = m_target.surface()->pixel(x, y);
            result.push_back(pixel ? (pixel >> 8) - 1 : -1);
        }
        return result;
    }

    PictureRef m_ref;
    RenderSurface m_target;
    CopyOp m_copy;
};

TEST_F(NineSlice, MiddleRepeatsBetweenFixedBorders)
{
    // The borders take 3 + 3 of the 16 columns and the middle fills the other 10 with 4 + 4 + 2,
    // so its last copy is cut short. Down the rows the 10 pixels fit exactly once.
    draw_ref(m_ref, m_target, { 0, 0 }, { 16, 10 }, m_copy);
    EXPECT_EQ(columns(0, 17), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 3, 4, 7, 8, 9, -1 }));
    EXPECT_EQ(rows(0, 11), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1 }));
}

TEST_F(NineSlice, ShortDestinationSharesItsLengthBetweenTheBordersAroundOneMiddlePixel)
{
    struct Case {
        int width;
        std::vector<int> columns;
    };
    // One pixel goes to the middle and the rest is halved, the odd one going to the head. Width 4
    // leaves 3, so 2 for the head and 1 for the tail; width 2 leaves 1, which is the head's. The
    // tail keeps its outer end: column 9 first, then 8.
    const Case cases[] = {
        { 4, { 0, 1, 3, 9 } },
        { 5, { 0, 1, 3, 8, 9 } },
        { 1, { 3 } },
        { 2, { 0, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Without this, pixels of a wider case before would still stand in the column checked past
        // the end.
        m_target.surface()->fill(0);
        draw_ref(m_ref, m_target, { 0, 0 }, { c.width, 10 }, m_copy);
        std::vector<int> want = c.columns;
        want.push_back(-1);
        EXPECT_EQ(columns(5, c.width + 1), want);
    }
}

TEST_F(NineSlice, ClipFiveColumnsInResumesTheMiddleAtItsOffset)
{
    m_target.set_clip({ 5, 0 }, { 40, 40 });
    draw_ref(m_ref, m_target, { 0, 0 }, { 16, 10 }, m_copy);
    EXPECT_EQ(columns(0, 17), (std::vector<int> { -1, -1, -1, -1, -1, 5, 6, 3, 4, 5, 6, 3, 4, 7, 8, 9, -1 }));
    // Position 5 lies 2 into the middle, which begins at 3, so the first source column is 3 + 2 =
    // 5. Of the 10 middle columns 8 remain, and the head is gone.
    SliceSpan span = slice_span(0, 16, 0, 3, 7, 10, 5, 40);
    EXPECT_EQ(span.first, 5);
    EXPECT_EQ(span.head_count, 0);
    EXPECT_EQ(span.middle_offset, 2);
    EXPECT_EQ(span.middle_count, 8);
}

TEST_F(NineSlice, ClipOnTheRightCutsTailThenMiddleThenHead)
{
    struct Case {
        int high;
        SliceSpan want;
    };
    // The three counts add up to the length: 3 + 10 + 2 = 15, then 3 + 7 + 0 = 10, then 2 + 0 + 0
    // = 2. The tail start stays 7 even when none of the tail is left.
    const Case cases[] = {
        { 15, { 0, 15, 0, 3, 0, 10, 7, 2 } },
        { 10, { 0, 10, 0, 3, 0, 7, 7, 0 } },
        { 2, { 0, 2, 0, 2, 0, 0, 7, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.high);
        EXPECT_EQ(slice_span(0, 16, 0, 3, 7, 10, 0, c.high), c.want);
    }
}

TEST_F(NineSlice, ShiftOneDrawsEverySourcePixelAsTwoByTwo)
{
    // Slice positions are in destination units, so with a shift of 1 they are double the source
    // pixels: 20 stands for the picture's full 10.
    m_ref.mid_start = { 6, 6 };
    m_ref.mid_end = { 14, 14 };
    m_ref.end = { 20, 20 };
    m_ref.shift = 1;
    draw_ref(m_ref, m_target, { 0, 0 }, { 20, 20 }, m_copy);
    std::vector<int> want;
    for (int i = 0; i < 20; ++i)
        want.push_back(i / 2);
    want.push_back(-1);
    EXPECT_EQ(columns(7, 21), want);
    EXPECT_EQ(rows(13, 21), want);
}

TEST_F(NineSlice, EmptyMiddleDrawsNothingInTheMiddle)
{
    m_ref.mid_start = { 3, 3 };
    m_ref.mid_end = { 3, 7 };
    draw_ref(m_ref, m_target, { 0, 0 }, { 16, 10 }, m_copy);
    // The head has 3 columns and the tail, from 3 to 10, has 7; the 6 between them stay blank, as
    // there is nothing to repeat.
    std::vector<int> want { 0, 1, 2 };
    want.insert(want.end(), 6, -1);
    want.insert(want.end(), { 3, 4, 5, 6, 7, 8, 9, -1 });
    EXPECT_EQ(columns(0, 17), want);
    // Clipped into the empty middle: no division by its length.
    m_target.set_clip({ 5, 0 }, { 40, 40 });
    draw_ref(m_ref, m_target, { 0, 0 }, { 16, 10 }, m_copy);
}

// Where a destination offset along one visible span takes its source from
// (in destination units, before the shift).
int32_t source_unit(const SliceSpan& span, int32_t i, int32_t mid_start, int32_t mid_end)
{
    if (i < span.head_count)
        return span.head_start + i;
    i -= span.head_count;
    // With the middle at 3 to 7 and an offset of 2, the indices 0, 1, 2 give 5, 6, 3. The middle
    // must not be empty when its count is above zero, or the remainder would divide by zero.
    if (i < span.middle_count)
        return mid_start + (span.middle_offset + i) % (mid_end - mid_start);
    return span.tail_start + i - span.middle_count;
}

// Every pixel of a 24 x 20 picture: keys, solid and translucent pixels
// mixed at random, or laid out as a message bubble is (a solid inside with
// a translucent edge and keyed corners), whose long solid stretches the
// operators that take solid pixels as they are copy instead of blending.
RefPtr<Picture> blend_picture(bool bubble, std::mt19937& random)
{
    auto pixels = host::PixelSurface::create(24, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
            uint32_t kind = random() % 4;
            uint16_t pixel = uint16_t(random());
            if (bubble) {
                // Distance to the nearest edge: the outermost ring becomes key, the next one
                // translucent, and the 20 x 16 pixels inside solid.
                int edge = std::min({ x, y, 23 - x, 19 - y });
                kind = edge == 0 ? 0 : (edge == 1 ? 2 : 1);
            }
            pixels->set_pixel(x, y,
                kind == 0 ? KEY_COLOUR : (kind == 1 ? uint16_t(pixel | SOLID_BIT) : uint16_t(pixel & ~SOLID_BIT)));
        }
    return make_ref<BitmapPicture>(u"blend", std::move(pixels));
}

// A blend over those pictures, doubled or not, cut by clips on every side,
// with every operator: every pixel is the rule applied to the source pixel
// its slices name, and nothing outside is touched.
TEST(NineSliceBlend, EveryPixelIsTheRuleOverItsSourcePixel)
{
    // A fixed seed makes every run draw the same pictures, so a failure can be repeated.
    std::mt19937 random(5);
    struct Operator {
        const char* name;
        std::unique_ptr<SpanOp> op;
        uint16_t (*combine)(uint16_t, uint16_t);
    };
    // Half goes through AlphaOp at 128 but is held to AddHalfRule, which also checks that AlphaOp
    // picks the right blend.
    Operator operators[] = {
        { "copy", std::make_unique<CopyOp>(), CopyRule::combine },
        { "key copy", std::make_unique<KeyCopyOp>(), KeyCopyRule::combine },
        { "add quarter", std::make_unique<AddQuarterOp>(), AddQuarterRule::combine },
        { "add half", std::make_unique<AlphaOp>(128), AddHalfRule::combine },
        { "add three quarters", std::make_unique<AddThreeQuartersOp>(), AddThreeQuartersRule::combine },
        { "solid only", std::make_unique<SolidOnlyOp>(), SolidOnlyRule::combine },
        { "text mark", std::make_unique<TextMarkOp>(), TextMarkRule::combine },
    };
    struct Case {
        int shift;
        Point size;
        Point clip_low;
        Point clip_high;
    };
    // The third case is cut on all four sides. The last is too short for its borders: doubled,
    // they need 16 + 16 rows and only 25 are there, so the sharing around a single middle row is
    // blended too.
    const Case cases[] = {
        { 0, { 150, 90 }, { 0, 0 }, { 200, 200 } },
        { 1, { 150, 90 }, { 0, 0 }, { 200, 200 } },
        { 1, { 300, 160 }, { 37, 21 }, { 131, 143 } },
        { 0, { 700, 60 }, { 3, 5 }, { 200, 50 } },
        { 1, { 30, 25 }, { 0, 0 }, { 200, 200 } },
    };
    for (bool bubble : { false, true })
        for (const Operator& o : operators)
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << (bubble ? "bubble " : "random ") << o.name << " shift " << c.shift
                                                << " size " << c.size.x << "x" << c.size.y);
                RefPtr<Picture> picture = blend_picture(bubble, random);
                int32_t scale = 1 << c.shift;
                PictureRef ref;
                ref.picture = picture;
                ref.shift = c.shift;
                ref.start = { 0, 0 };
                ref.mid_start = { 10 * scale, 8 * scale };
                ref.mid_end = { 22 * scale, 12 * scale };
                ref.end = { 24 * scale, 20 * scale };
                RenderSurface target;
                target.recreate({ 200, 200 });
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 200; ++x)
                        target.surface()->set_pixel(x, y, uint16_t(random()));
                std::vector<uint16_t> before(200 * 200);
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 200; ++x)
                        before[size_t(y * 200 + x)] = target.surface()->pixel(x, y);
                Point pos { 7, 4 };
                target.set_clip(c.clip_low, c.clip_high);
                draw_ref(ref, target, pos, c.size, *o.op);

                // The visible part is where the clip, the 200 x 200 surface and the drawn
                // rectangle overlap.
                Point low = component_max(c.clip_low, pos);
                Point high = component_min(component_min(c.clip_high, { 200, 200 }), pos + c.size);
                SliceSpan sx = slice_span(
                    pos.x, c.size.x, ref.start.x, ref.mid_start.x, ref.mid_end.x, ref.end.x, low.x, high.x);
                SliceSpan sy = slice_span(
                    pos.y, c.size.y, ref.start.y, ref.mid_start.y, ref.mid_end.y, ref.end.y, low.y, high.y);
                const host::PixelSurface& source = static_cast<const BitmapPicture&>(*picture).surface();
                int wrong = 0;
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 200; ++x) {
                        uint16_t want = before[size_t(y * 200 + x)];
                        if (x >= sx.first && x < sx.first + sx.length && y >= sy.first && y < sy.first + sy.length) {
                            // The slices work in destination units; the shift turns the result
                            // into a source pixel.
                            int32_t u = source_unit(sx, x - sx.first, ref.mid_start.x, ref.mid_end.x) >> c.shift;
                            int32_t v = source_unit(sy, y - sy.first, ref.mid_start.y, ref.mid_end.y) >> c.shift;
                            want = o.combine(want, source.pixel(u, v));
                        }
                        // Every mismatch is counted, but only the first three are printed, to keep
                        // a broken operator from flooding the output.
                        if (target.surface()->pixel(x, y) != want && ++wrong <= 3)
                            ADD_FAILURE() << "pixel " << x << "," << y;
                    }
                EXPECT_EQ(wrong, 0);
            }
}

TEST_F(NineSlice, SlicesOutsideThePictureOrDefaultRefsDrawNothing)
{
    // Three draws share one target and one check at the end: an end past the picture's 10 columns,
    // a middle that starts at 8 but ends at 7, and a default reference.
    PictureRef bad = m_ref;
    bad.end = { 11, 10 };
    draw_ref(bad, m_target, { 0, 0 }, { 16, 10 }, m_copy);
    bad = m_ref;
    bad.mid_start = { 8, 3 };
    draw_ref(bad, m_target, { 0, 0 }, { 16, 10 }, m_copy);
    draw_ref(PictureRef(), m_target, { 0, 0 }, { 16, 10 }, m_copy);
    EXPECT_EQ(columns(0, 17), std::vector<int>(17, -1));
}

TEST(PictureRef, EqualityIgnoresTheFlagAndComparesPictureIdentity)
{
    PictureRef a, b;
    b.flag = true;
    EXPECT_EQ(a, b);
    b.shift = 1;
    EXPECT_FALSE(a == b);
    PictureRef c;
    c.picture = make_ref<BitmapPicture>(u"x", host::PixelSurface::create(1, 1));
    EXPECT_FALSE(a == c);
    EXPECT_EQ(a.picture->size(), (Point { 0, 0 }));
}

TEST(BitmapPicture, RecolourKeepsRedAndTheSolidMarkButNotTheKey)
{
    auto pixels = host::PixelSurface::create(3, 1);
    pixels->set_pixel(0, 0, 0xFFFF);
    pixels->set_pixel(1, 0, KEY_COLOUR);
    pixels->set_pixel(2, 0, 0x07DF);
    BitmapPicture picture(u"p", std::move(pixels));
    EXPECT_EQ(&picture.recolour(), &picture);
    // Full red is 0xF800 and the solid mark 0x0020, which together make 0xF820. The third pixel
    // has no red and no mark, so nothing of it is left.
    EXPECT_EQ(picture.surface().pixel(0, 0), 0xF820);
    EXPECT_EQ(picture.surface().pixel(1, 0), KEY_COLOUR);
    EXPECT_EQ(picture.surface().pixel(2, 0), 0x0000);
}

}
