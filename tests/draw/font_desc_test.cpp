/*
 * Checks the plain data behind text drawing: the height a font description asks for, the text form
 * it is read from, and the names and flags of the alignments. The descriptions are compared whole,
 * so a field changed by mistake fails as well.
 */
#include "host/display_device_context.h"
#include "host/text.h"
#include "draw/font_desc.h"
#include "draw/text_align.h"

#include <gtest/gtest.h>

namespace {

TEST(FontDesc, LogicalHeightIsThePointSizeAtNinetySixDpi)
{
    struct Case {
        int size, scale, height;
    };
    // The height is size times scale times 96 / 72, negated: 12 gives -16, and 10 gives 13.33,
    // kept as -13. A negative size therefore comes out positive.
    const Case cases[] = { { 12, 1, -16 }, { 12, 2, -32 }, { 10, 1, -13 }, { 7, 1, -9 }, { 0, 1, 0 }, { -6, 1, 8 } };
    for (const Case& c : cases) {
        FontDesc desc;
        desc.size = c.size;
        desc.scale = c.scale;
        EXPECT_EQ(desc.logical_height(), c.height) << c.size << " x " << c.scale;
    }
    FontDesc huge;
    huge.size = 2000000000;
    huge.scale = 2;
    // The product is beyond 32 bits, so it must be worked out in a wider type and then held at the
    // limit instead of wrapping.
    EXPECT_EQ(huge.logical_height(), INT32_MIN);
}

TEST(FontDesc, TextFormReadsFourNumbersAndAFaceWithBlanks)
{
    struct Case {
        const char16_t* text;
        FontDesc want;
    };
    auto desc = [](int size, bool bold, bool italic, bool underline, std::u16string face) {
        FontDesc d;
        d.size = size;
        d.bold = bold;
        d.italic = italic;
        d.underline = underline;
        d.face = std::move(face);
        return d;
    };
    // The order is size, bold, italic, underline, face, and any non-zero number sets a flag.
    // Reading stops at the first bad field but keeps the earlier ones. A number must end at a
    // blank or at the end of the text, so 1Courier leaves underline unset. A sign without digits
    // is no number, and an oversized one is held at INT32_MAX.
    const Case cases[] = {
        { u"14 1 0 1 Courier New", desc(14, true, false, true, u"Courier New") },
        { u"  +9\t0 2 0   Arial Black ", desc(9, false, true, false, u"Arial Black ") },
        { u"-3 0 0 0 X", desc(-3, false, false, false, u"X") },
        { u"10 1", desc(10, true, false, false, u"Tahoma") },
        { u"10 1 x 1 Courier", desc(10, true, false, false, u"Tahoma") },
        { u"10 1 1 1", desc(10, true, true, true, u"Tahoma") },
        { u"10 1 1 1Courier", desc(10, true, true, false, u"Tahoma") },
        { u"", desc(12, false, false, false, u"Tahoma") },
        { u"+ 1 1 1 Y", desc(12, false, false, false, u"Tahoma") },
        { u"99999999999 0 0 0 Z", desc(INT32_MAX, false, false, false, u"Z") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.text));
        // Starts from the defaults, size 12 and Tahoma, which remain wherever reading stops early.
        FontDesc got;
        got.read(c.text);
        EXPECT_EQ(got, c.want);
    }
}

TEST(TextAlign, NamesAreExactAndAnythingElseCentres)
{
    EXPECT_EQ(parse_halign(u"LEFT"), HAlign::Left);
    EXPECT_EQ(parse_halign(u"CENTER"), HAlign::Center);
    EXPECT_EQ(parse_halign(u"RIGHT"), HAlign::Right);
    EXPECT_EQ(parse_halign(u"JUSTIFY"), HAlign::Justify);
    EXPECT_EQ(parse_halign(u"left"), HAlign::Center);
    EXPECT_EQ(parse_halign(u""), HAlign::Center);
    EXPECT_EQ(parse_valign(u"TOP"), VAlign::Top);
    EXPECT_EQ(parse_valign(u"VCENTER"), VAlign::VCenter);
    EXPECT_EQ(parse_valign(u"BOTTOM"), VAlign::Bottom);
    EXPECT_EQ(parse_valign(u"bottom"), VAlign::VCenter);
    // Justify has no flag of its own here and shares the one for left.
    EXPECT_EQ(halign_flags(HAlign::Justify), host::DT_LEFT);
    EXPECT_EQ(halign_flags(HAlign::Right), host::DT_RIGHT);
    EXPECT_EQ(valign_flags(VAlign::VCenter), host::DT_VCENTER);
}

}
