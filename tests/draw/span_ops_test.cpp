/*
 * Checks the operators that combine a row of source pixels with a destination. Each operator is
 * paired with a rule for one pixel: the rules are first fixed by hand-worked values and by what
 * the operator says it keeps or takes, then every row loop, whether copying, scaling, shifting or
 * tiling, must equal the rule applied pixel by pixel. AlphaOp is held to the fixed operator of its
 * level. Random input comes from fixed seeds, so failures repeat.
 */
#include "draw/span_ops.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr uint16_t KEY = KEY_COLOUR;
constexpr uint16_t KEY_SOLID = KEY_COLOUR | SOLID_BIT;

struct RuleCase {
    const char* name;
    // A reference, so that tests can recognise an operator by its address.
    const SpanOp& op;
    uint16_t (*combine)(uint16_t, uint16_t);
};

const CopyOp s_copy;
const KeyCopyOp s_key_copy;
const AddQuarterOp s_add_quarter;
const AddHalfOp s_add_half;
const AddThreeQuartersOp s_add_three_quarters;
const SolidOnlyOp s_solid_only;
const TextMarkOp s_text_mark;

const RuleCase s_rules[] = {
    { "CopyOp", s_copy, CopyRule::combine },
    { "KeyCopyOp", s_key_copy, KeyCopyRule::combine },
    { "AddQuarterOp", s_add_quarter, AddQuarterRule::combine },
    { "AddHalfOp", s_add_half, AddHalfRule::combine },
    { "AddThreeQuartersOp", s_add_three_quarters, AddThreeQuartersRule::combine },
    { "SolidOnlyOp", s_solid_only, SolidOnlyRule::combine },
    { "TextMarkOp", s_text_mark, TextMarkRule::combine },
};

uint16_t apply_one(const SpanOp& op, uint16_t d, uint16_t s)
{
    // The destination is the local copy of d, treated as a row of one pixel.
    op.copy_row(&d, &d + 1, &s);
    return d;
}

TEST(SpanOps, EachOperatorFollowsItsRule)
{
    // d = 0xFFFF: h1 = 0x7BEF, h2 = 0x39E7 (per field a half and a quarter).
    const uint16_t d = 0xFFFF, s = 0x1000, solid = 0x1020;
    struct Case {
        const SpanOp& op;
        uint16_t source;
        uint16_t expected;
    };
    // Translucent sources are added to a share of the destination: 0x1000 + 0x39E7 = 0x49E7 for a
    // quarter. No field overflows with these values, so a plain sum is the right answer. A source
    // with bit 0x0020 replaces the destination, and the key leaves it alone except under a plain
    // copy. The text mark leaves a pixel that is already equal and otherwise writes the source
    // with the solid bit set.
    const Case cases[] = {
        { s_copy, s, s },
        { s_copy, KEY, KEY },
        { s_key_copy, s, s },
        { s_key_copy, KEY, d },
        { s_add_quarter, s, uint16_t(s + 0x39E7) },
        { s_add_quarter, solid, solid },
        { s_add_quarter, KEY, d },
        { s_add_half, s, uint16_t(s + 0x7BEF) },
        { s_add_half, solid, solid },
        { s_add_half, KEY, d },
        { s_add_three_quarters, s, uint16_t(s + 0x39E7 + 0x7BEF) },
        { s_add_three_quarters, solid, solid },
        { s_add_three_quarters, KEY, d },
        { s_solid_only, s, d },
        { s_solid_only, solid, solid },
        { s_solid_only, KEY, d },
        { s_text_mark, d, d },
        { s_text_mark, s, uint16_t(s | SOLID_BIT) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "source " << c.source);
        EXPECT_EQ(apply_one(c.op, d, c.source), c.expected);
    }
}

// Drawings copy the pixels an operator says it takes and skip those it
// says it keeps: its rule must agree for every pixel of that class.
TEST(SpanOps, WhatAnOperatorSaysItKeepsOrTakesIsWhatItsRuleDoes)
{
    std::mt19937 random(3);
    // The pixels of 20,000 random pairs whose result the operator's word
    // does not match.
    auto disagreements = [&](const SpanOp& op, auto combine) {
        PixelActions actions = op.actions();
        int wrong = 0;
        for (int i = 0; i < 20000; ++i) {
            uint16_t d = uint16_t(random());
            uint16_t s = uint16_t(random());
            // Random values would hit the key about once in 65536, so every third source is made
            // one.
            if (i % 3 == 0)
                s = KEY;
            // The key is tested before the solid bit, as it is a class of its own.
            PixelAction action = s == KEY ? actions.key : ((s & SOLID_BIT) ? actions.solid : actions.other);
            uint16_t result = combine(d, s);
            if ((action == PixelAction::Keep && result != d) || (action == PixelAction::Take && result != s))
                ++wrong;
        }
        return wrong;
    };
    for (const RuleCase& rule : s_rules) {
        SCOPED_TRACE(rule.name);
        EXPECT_EQ(disagreements(rule.op, rule.combine), 0);
    }
    // An alpha operator, by what its rows come out as.
    for (int32_t alpha : { -5, 64, 128, 192, 300 }) {
        SCOPED_TRACE(alpha);
        AlphaOp op(alpha);
        EXPECT_EQ(disagreements(op, [&](uint16_t d, uint16_t s) { return apply_one(op, d, s); }), 0);
    }
}

TEST(SpanOps, KeyLeavesTheDestinationExceptUnderCopyAndKeyWithSolidBitIsCopiedByAll)
{
    const uint16_t d = 0x1234;
    for (const RuleCase& rule : s_rules) {
        SCOPED_TRACE(rule.name);
        // The text mark has no transparent key: where the destination differs, it writes the key
        // with the solid bit added.
        if (&rule.op == &s_text_mark)
            continue;
        EXPECT_EQ(apply_one(rule.op, d, KEY), &rule.op == &s_copy ? KEY : d);
        EXPECT_EQ(apply_one(rule.op, d, KEY_SOLID), KEY_SOLID);
    }
}

// Every row loop must apply exactly the rule, whatever the run, shift or
// wrap; the special loops for shifts 0 and 1 are checked against the
// definition here.
class RowLoops : public testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937 random(7);
        m_source.resize(200);
        m_destination.resize(200);
        // A fifth keys and a good share of solid pixels, so that runs keep switching between
        // skipping, copying and blending.
        for (uint16_t& pixel : m_source)
            pixel = random() % 5 == 0 ? KEY : (random() % 3 == 0 ? uint16_t(random() | SOLID_BIT) : uint16_t(random()));
        for (uint16_t& pixel : m_destination)
            pixel = uint16_t(random());
    }

    std::vector<uint16_t> m_source;
    std::vector<uint16_t> m_destination;
};

TEST_F(RowLoops, CopyAndScaleRowsCombinePixelByPixel)
{
    for (const RuleCase& rule : s_rules) {
        SCOPED_TRACE(rule.name);
        for (int start : { 0, 1, 3 }) {
            std::vector<uint16_t> got = m_destination, want = m_destination;
            // The whole vectors are compared afterwards, so a write before or after the 101 pixels
            // is found as well.
            rule.op.copy_row(got.data() + start, got.data() + start + 101, m_source.data() + 5);
            for (int i = 0; i < 101; ++i)
                want[start + i] = rule.combine(want[start + i], m_source[5 + i]);
            EXPECT_EQ(got, want);
        }
        std::vector<uint16_t> got = m_destination, want = m_destination;
        // Positions have 10 fraction bits: this starts at 3.5 and steps by 1.5, reading source
        // pixels 3, 5, 6, 8 and so on, up to 134 for the last of the 88.
        rule.op.scale_row(got.data() + 2, got.data() + 90, m_source.data(), 3 * 1024 + 512, 1536);
        int x = 3 * 1024 + 512;
        for (int i = 0; i < 88; ++i, x += 1536)
            want[2 + i] = rule.combine(want[2 + i], m_source[x >> 10]);
        EXPECT_EQ(got, want);
    }
}

TEST_F(RowLoops, ShiftAndTileRowsMatchTheirDefinitionForEveryShift)
{
    for (const RuleCase& rule : s_rules) {
        for (int shift : { 0, 1, 2, 5, 40 }) {
            // Shifting a 32-bit integer by 32 or more is undefined in C++, so the operators must
            // treat 40 as 31, which makes every index 0.
            int effective = shift >= 32 ? 31 : shift;
            for (int start : { 0, 1, 6 }) {
                SCOPED_TRACE(testing::Message() << rule.name << " shift " << shift << " start " << start);
                for (int count : { 0, 1, 2, 7, 64 }) {
                    std::vector<uint16_t> got = m_destination, want = m_destination;
                    rule.op.shift_row(got.data() + 1, m_source.data(), start, count, shift);
                    for (int i = 0; i < count; ++i)
                        want[1 + i] = rule.combine(want[1 + i], m_source[(start + i) >> effective]);
                    EXPECT_EQ(got, want) << "shift_row count " << count;

                    got = m_destination;
                    want = m_destination;
                    const int wrap_to = 4, wrap_at = 9;
                    rule.op.tile_row(
                        got.data() + 1, m_source.data(), wrap_to + start % 5, count, shift, wrap_to, wrap_at);
                    // The remainder keeps the start inside the tile of 4 to 8. From 5 the
                    // positions run 5, 6, 7, 8, 4, which a shift of 1 turns into source pixels 2,
                    // 3, 3, 4, 2.
                    int k = wrap_to + start % 5;
                    for (int i = 0; i < count; ++i) {
                        want[1 + i] = rule.combine(want[1 + i], m_source[k >> effective]);
                        k = k + 1 == wrap_at ? wrap_to : k + 1;
                    }
                    EXPECT_EQ(got, want) << "tile_row count " << count;
                }
            }
        }
    }
}

// Long runs go through the blends' buffer in pieces: the tile must go on
// where the last piece left it, for short and long periods alike.
TEST(RowLoopsLong, RunsLongerThanABufferMatchTheirDefinition)
{
    std::mt19937 random(11);
    std::vector<uint16_t> source(2400), destination(2400);
    for (uint16_t& pixel : source)
        pixel = random() % 5 == 0 ? KEY : uint16_t(random());
    for (uint16_t& pixel : destination)
        pixel = uint16_t(random());
    struct Wrap {
        int to;
        int at;
    };
    for (const RuleCase& rule : s_rules) {
        for (int shift : { 0, 1, 2 }) {
            // Periods of 1, 24 and 700 pixels, the last longer than 512. The fourth has no length:
            // on reaching 40 it is sent to 40 and simply goes on to 41, so the row must come out
            // as a straight run.
            for (Wrap wrap : { Wrap { 10, 11 }, Wrap { 10, 34 }, Wrap { 3, 703 }, Wrap { 40, 40 } }) {
                SCOPED_TRACE(
                    testing::Message() << rule.name << " shift " << shift << " wrap " << wrap.to << ".." << wrap.at);
                for (int count : { 511, 512, 513, 1300, 2000 }) {
                    std::vector<uint16_t> got = destination, want = destination;
                    rule.op.shift_row(got.data() + 3, source.data(), 5, count, shift);
                    for (int i = 0; i < count; ++i)
                        want[3 + i] = rule.combine(want[3 + i], source[(5 + i) >> shift]);
                    EXPECT_EQ(got, want) << "shift_row count " << count;

                    got = destination;
                    want = destination;
                    // Starting on the last pixel of the tile makes the wrap come right after the
                    // first one: 33, 10, 11 for the second tile.
                    int start = wrap.to == wrap.at ? 7 : wrap.at - 1;
                    rule.op.tile_row(got.data() + 3, source.data(), start, count, shift, wrap.to, wrap.at);
                    int k = start;
                    for (int i = 0; i < count; ++i) {
                        want[3 + i] = rule.combine(want[3 + i], source[k >> shift]);
                        k = k + 1 == wrap.at ? wrap.to : k + 1;
                    }
                    EXPECT_EQ(got, want) << "tile_row count " << count;
                }
            }
        }
    }
}

TEST_F(RowLoops, TileRowStartingPastTheWrapPointNeverWraps)
{
    std::vector<uint16_t> got = m_destination, want = m_destination;
    // The wrap happens only on reaching 9 exactly, so a start at 20 reads straight on to 49.
    s_copy.tile_row(got.data(), m_source.data(), 20, 30, 0, 4, 9);
    for (int i = 0; i < 30; ++i)
        want[i] = m_source[20 + i];
    EXPECT_EQ(got, want);
}

TEST(AlphaOp, LevelsFollowTheAlphaAndAreShared)
{
    struct Case {
        int alpha;
        const SpanOp& like;
    };
    // Each level spans 64 alphas, tested at both ends: 64 and 127 are a quarter, 128 is half.
    // Values below 0 count as the lowest level and those above 256 as the highest.
    const Case cases[] = {
        { -100, s_key_copy },
        { 63, s_key_copy },
        { 64, s_add_quarter },
        { 127, s_add_quarter },
        { 128, s_add_half },
        { 191, s_add_half },
        { 192, s_add_three_quarters },
        { 255, s_add_three_quarters },
        { 256, s_solid_only },
        { 1000, s_solid_only },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        AlphaOp op(c.alpha);
        // A translucent, a solid and a key pixel, then a bright translucent one whose sum with the
        // destination overflows its fields, where both operators must still agree.
        for (uint16_t s : { uint16_t(0x1000), uint16_t(0x1020), KEY, uint16_t(0xFFDF) })
            EXPECT_EQ(apply_one(op, 0xABCD, s), apply_one(c.like, 0xABCD, s));
        std::unique_ptr<SpanOp> copy = op.clone();
        // A clone refers to the same underlying operator instead of making its own.
        EXPECT_EQ(&static_cast<const AlphaOp&>(*copy).shared(), &op.shared());
    }
    EXPECT_EQ(&AlphaOp(64).shared(), &AlphaOp(127).shared());
}

TEST(AlphaOp, SkinAlphaMinusOneIsAPlainCopy)
{
    // Only -1 copies the key as well; AlphaOp treats negative alphas as level 0, which skips it.
    // At 300 only solid pixels are drawn, so the translucent 0x1000 leaves the destination.
    EXPECT_EQ(apply_one(*op_for_alpha(-1), 0x1234, KEY), KEY);
    EXPECT_EQ(apply_one(*op_for_alpha(0), 0x1234, KEY), 0x1234);
    EXPECT_EQ(apply_one(*op_for_alpha(300), 0x1234, 0x1000), 0x1234);
}

}
