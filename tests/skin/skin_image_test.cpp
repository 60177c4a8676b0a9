/*
 * Loads images made by SkinBuilder and checks what SkinImage answers: named nodes, attributes of
 * each kind, children and listings. Each test loads through the fixture, which keeps the builder's
 * offsets beside the image, so that a record found by name can be compared with the place where it
 * was written. Defaults and queries are chosen so that a wrong match and a missing one give
 * different answers.
 */
#include "host/text.h"
#include "skin/skin_image.h"
#include "skin_bytes.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string utf8(std::u16string_view text)
{
    return host::to_utf8(text);
}

// One node of each shape the lookups care about: "Attributes" holds one
// attribute of every kind (and a point and an integer sharing a name), "Plain"
// holds only an integer, "Parent" has two children.
TestSkin lookup_skin()
{
    TestSkin skin;
    skin.pictures = { u"test\\button" };
    skin.fonts = { u"12 0 0 0 Tahoma", u"14 1 0 0 Tahoma" };
    skin.texts = { u"first", u"Сообщения" };
    TestNode attributes { u"Attributes", {}, {} };
    // Names need to be in order only within one kind, because each kind gets a table of its own:
    // "font" may follow "visible" here.
    attributes.attributes = {
        integer_attribute(u"alpha", -1),
        integer_attribute(u"cache", 1),
        integer_attribute(u"visible", 0),
        font_attribute(u"font", 1),
        point_attribute(u"border_min", -3, 7),
        point_attribute(u"shared", 5, 6),
        text_attribute(u"id", 0),
        text_attribute(u"text", 1),
        picture_attribute(u"src", { 0, 0, 4, 4, 12, 12, 16, 16 }, 0, true),
        color_attribute(u"color", 10, 20, 30),
    };
    TestNode plain { u"Plain", { integer_attribute(u"grow", 1) }, {} };
    TestNode parent { u"Parent", {}, {} };
    // Children carry no name; the first is told apart by its id, text 0, which is "first".
    parent.children = {
        TestNode { {}, { text_attribute(u"id", 0) }, {} },
        TestNode { {}, { integer_attribute(u"grow", 2) }, {} },
    };
    skin.nodes = { attributes, plain, parent };
    return skin;
}

class SkinImageTest : public ::testing::Test {
protected:
    // A failed assertion leaves only this helper, so the calling test would go on with an image
    // that is not loaded.
    void load(const TestSkin& skin)
    {
        m_built = SkinBuilder().build(skin);
        ASSERT_EQ(m_image.load(m_built.bytes, u"test.skin"), SkinImage::LoadResult::Loaded) << utf8(m_image.problem());
    }

    BuiltSkin m_built;
    SkinImage m_image;
};

TEST_F(SkinImageTest, FindsEveryNamedNodeAndNoOther)
{
    TestSkin skin;
    // The list is unsorted on purpose, since the builder sorts it. It mixes names that begin one
    // another, a lower-case name and one outside ASCII.
    const char16_t* names[]
        = { u"FormMain", u"ChatItem", u"Menu", u"MenuElement", u"MenuElementRed", u"cursor_color", u"A", u"Б" };
    for (const char16_t* name : names)
        skin.nodes.push_back({ name, { integer_attribute(u"n", 1) }, {} });
    load(skin);
    for (const char16_t* name : names) {
        SCOPED_TRACE(utf8(name));
        SkinRecord record = m_image.find_named_node(name);
        EXPECT_EQ(record.offset, m_built.records[name]);
    }
    using namespace std::string_view_literals;
    // These try an empty name, a beginning, an extension, another case, a gap between two names
    // and a terminator inside the query. The sv suffix keeps that last zero; a plain literal would
    // be cut to "Menu", which exists.
    for (std::u16string_view missing : { u""sv, u"Form"sv, u"FormMainX"sv, u"menu"sv, u"B"sv, u"Menu\0"sv }) {
        SCOPED_TRACE(utf8(missing));
        EXPECT_FALSE(m_image.find_named_node(missing));
    }
    std::vector<SkinNamedNode> listed = m_image.named_nodes();
    ASSERT_EQ(listed.size(), std::size(names));
    // Strictly ascending neighbours prove both the order and that no node is listed twice.
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_LT(compare_skin_names(listed[i - 1].name, listed[i].name), 0);
}

TEST_F(SkinImageTest, RootMinusOneMeansNoNamedNodes)
{
    TestSkin skin;
    skin.texts = { u"text" };
    load(skin);
    EXPECT_EQ(get32(m_built.bytes, skin_root_field), 0xFFFFFFFFu);
    EXPECT_FALSE(m_image.find_named_node(u"FormMain"));
    EXPECT_FALSE(m_image.find_named_node(u""));
    EXPECT_TRUE(m_image.named_nodes().empty());
    // Texts stay readable without any nodes, as the text area does not depend on the tree.
    EXPECT_EQ(m_image.plain_text(0), u"text");
}

TEST_F(SkinImageTest, ReadsEveryKindOfAttribute)
{
    load(lookup_skin());
    SkinRecord node = m_image.find_named_node(u"Attributes");
    ASSERT_TRUE(node);
    // The default 5 differs from all three stored values, so an answer that fell back to it would
    // show.
    EXPECT_EQ(m_image.get_integer(node, u"alpha", 5), -1);
    EXPECT_EQ(m_image.get_integer(node, u"cache", 5), 1);
    EXPECT_EQ(m_image.get_integer(node, u"visible", 5), 0);
    EXPECT_EQ(m_image.get_font_index(node, u"font"), 1u);
    EXPECT_EQ(m_image.font_description(1), u"14 1 0 0 Tahoma");
    // Index 1 counts among the texts alone: in the text area this is the fifth text, behind one
    // picture name, two font descriptions and "first".
    EXPECT_EQ(m_image.get_text(node, u"text", u"none"), u"Сообщения");
    EXPECT_EQ(m_image.get_text_index(node, u"id"), 0u);
    EXPECT_EQ(m_image.picture_name(0), u"test\\button");

    // Points and picture corners double on a 192-dpi screen; integers do not.
    EXPECT_EQ(m_image.get_point(node, u"border_min", {}, 0), (SkinPoint { -3, 7 }));
    // The last argument is a shift, so 1 turns -3 into -6 and 7 into 14, sign kept.
    EXPECT_EQ(m_image.get_point(node, u"border_min", {}, 1), (SkinPoint { -6, 14 }));
    SkinPicture natural { { 0, 0 }, { 4, 4 }, { 12, 12 }, { 16, 16 }, 0, true };
    // Only the eight coordinates double; the picture index and the flag stay as stored.
    SkinPicture doubled { { 0, 0 }, { 8, 8 }, { 24, 24 }, { 32, 32 }, 0, true };
    EXPECT_EQ(m_image.get_picture(node, u"src", 0), natural);
    EXPECT_EQ(m_image.get_picture(node, u"src", 1), doubled);

    // A colour from the skin is always opaque.
    EXPECT_EQ(m_image.get_color(node, u"color", { 1, 2, 3, 0 }), (SkinColor { 10, 20, 30, 255 }));
}

TEST_F(SkinImageTest, MissingAttributesAnswerTheCallersDefaultUnchanged)
{
    load(lookup_skin());
    SkinRecord plain = m_image.find_named_node(u"Plain");
    ASSERT_TRUE(plain);
    // No point attributes at all: the default comes back unscaled even with shift 1.
    EXPECT_EQ(m_image.attribute_count(plain, SkinAttributeKind::Point), 0u);
    // Scaling the default as well would give 6, 8.
    EXPECT_EQ(m_image.get_point(plain, u"border_min", { 3, 4 }, 1), (SkinPoint { 3, 4 }));
    // The default's alpha of 77 survives, whereas a stored colour is reported with 255.
    EXPECT_EQ(m_image.get_color(plain, u"color", { 1, 2, 3, 77 }), (SkinColor { 1, 2, 3, 77 }));
    EXPECT_EQ(m_image.get_integer(plain, u"alpha", -1), -1);
    EXPECT_EQ(m_image.get_text(plain, u"text", u"fallback"), u"fallback");
    // Pictures and font indexes take no default, so a missing one answers an empty result.
    EXPECT_FALSE(m_image.get_picture(plain, u"src", 1));
    EXPECT_FALSE(m_image.get_font_index(plain, u"font"));
    // No record at all behaves like a record without attributes.
    EXPECT_EQ(m_image.get_integer(SkinRecord {}, u"grow", 9), 9);
    EXPECT_EQ(m_image.child_count(SkinRecord {}), 0u);
}

// Each kind is looked up in its own table, so a name that exists under another kind counts as
// missing and its bytes are never read as the wrong type.
TEST_F(SkinImageTest, AQueryOfTheWrongKindYieldsTheDefault)
{
    load(lookup_skin());
    SkinRecord node = m_image.find_named_node(u"Attributes");
    // "shared" exists only as a point, "alpha" only as an integer.
    EXPECT_EQ(m_image.get_integer(node, u"shared", 42), 42);
    EXPECT_EQ(m_image.get_point(node, u"alpha", { 1, 1 }, 0), (SkinPoint { 1, 1 }));
    EXPECT_EQ(m_image.get_text(node, u"font", u"x"), u"x");
    EXPECT_FALSE(m_image.get_font_index(node, u"text"));
    EXPECT_FALSE(m_image.get_picture(node, u"color", 0));
    EXPECT_EQ(m_image.get_color(node, u"src", { 0, 0, 0, 9 }), (SkinColor { 0, 0, 0, 9 }));
}

// The integer table is 8 + 8 + 5 = 21 bytes long, and 21 / 8 gives two whole records. The broken
// third one must be neither counted nor found by its name.
TEST_F(SkinImageTest, TrailingTableBytesAreIgnored)
{
    TestSkin skin;
    TestNode node { u"Node", {}, {} };
    node.attributes = {
        integer_attribute(u"a", 1),
        integer_attribute(u"b", 2),
        // Five bytes more than two whole integer records, before the font table.
        TestAttribute { SkinAttributeKind::Integer, u"c", { 0, 0, 3 } },
        font_attribute(u"font", 0),
    };
    skin.fonts = { u"12 0 0 0 Tahoma" };
    skin.nodes = { node };
    load(skin);
    SkinRecord record = m_image.find_named_node(u"Node");
    EXPECT_EQ(m_image.attribute_count(record, SkinAttributeKind::Integer), 2u);
    EXPECT_EQ(m_image.get_integer(record, u"a", 0), 1);
    EXPECT_EQ(m_image.get_integer(record, u"b", 0), 2);
    EXPECT_EQ(m_image.get_integer(record, u"c", -7), -7);
    // The font table starts at its own offset, right after the five odd bytes, so they must not
    // shift it.
    EXPECT_EQ(m_image.get_font_index(record, u"font"), 0u);
}

TEST_F(SkinImageTest, BisectionFindsEveryAttributeOfALongTable)
{
    TestSkin skin;
    TestNode node { u"Node", {}, {} };
    for (int i = 0; i < 50; ++i) {
        // Two digits with a leading zero keep the names in order as they are generated: i = 37
        // gives "a37" with the value 111. The final 0 ends the string.
        char16_t name[] = { u'a', char16_t(u'0' + i / 10), char16_t(u'0' + i % 10), 0 };
        node.attributes.push_back(integer_attribute(name, i * 3));
    }
    skin.nodes = { node };
    load(skin);
    SkinRecord record = m_image.find_named_node(u"Node");
    for (int i = 0; i < 50; ++i) {
        char16_t name[] = { u'a', char16_t(u'0' + i / 10), char16_t(u'0' + i % 10), 0 };
        EXPECT_EQ(m_image.get_integer(record, name, -1), i * 3) << i;
    }
    // "a" sorts before the whole table, "a500" and "b" behind it, so the search must also stop
    // properly at both ends. No stored value is negative, so -1 can only be the default.
    EXPECT_EQ(m_image.get_integer(record, u"a", -1), -1);
    EXPECT_EQ(m_image.get_integer(record, u"a500", -1), -1);
    EXPECT_EQ(m_image.get_integer(record, u"b", -1), -1);
}

// Names that begin one another: only the whole name matches, and a query
// with a terminator inside it does not match the stored name that ends there.
TEST_F(SkinImageTest, ANameMatchesOnlyAsAWhole)
{
    TestSkin skin;
    TestNode node { u"Node", {}, {} };
    node.attributes = {
        integer_attribute(u"a", 1),
        integer_attribute(u"ab", 2),
        integer_attribute(u"abc", 3),
        integer_attribute(u"b", 4),
    };
    skin.nodes = { node };
    load(skin);
    SkinRecord record = m_image.find_named_node(u"Node");
    // The misses fall before the first name, between neighbours ("aa", "abd"), past a stored name
    // ("abcd") and after the last. The two with a zero inside give their length explicitly, as the
    // view would otherwise end at that zero and match "ab" or "a".
    const struct {
        std::u16string_view name;
        int32_t value;
    } cases[] = {
        { u"a", 1 },
        { u"ab", 2 },
        { u"abc", 3 },
        { u"b", 4 },
        { u"", -1 },
        { u"aa", -1 },
        { u"abd", -1 },
        { u"abcd", -1 },
        { u"ba", -1 },
        { std::u16string_view(u"ab\0c", 4), -1 },
        { std::u16string_view(u"a\0", 2), -1 },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(utf8(one.name));
        EXPECT_EQ(m_image.get_integer(record, one.name, -1), one.value);
    }
}

TEST_F(SkinImageTest, ChildrenComeInOrderAndOnlyRecordsAreRecords)
{
    load(lookup_skin());
    SkinRecord parent = m_image.find_named_node(u"Parent");
    ASSERT_EQ(m_image.child_count(parent), 2u);
    EXPECT_EQ(m_image.child_offset(parent, 0), m_built.records[u"Parent/0"]);
    EXPECT_EQ(m_image.child_offset(parent, 1), m_built.records[u"Parent/1"]);
    // One past the last child answers 0, which is not the offset of any record.
    EXPECT_EQ(m_image.child_offset(parent, 2), 0u);
    SkinRecord second = m_image.record_at(m_image.child_offset(parent, 1));
    EXPECT_EQ(m_image.get_integer(second, u"grow", 0), 2);
    EXPECT_EQ(m_image.get_text(m_image.child(parent, 0), u"id", u""), u"first");

    // An offset inside a table or the header is no record, and looking
    // things up in it answers the defaults.
    uint32_t inside = m_built.attributes[u"Attributes:alpha"];
    EXPECT_FALSE(m_image.record_at(inside));
    EXPECT_FALSE(m_image.record_at(4));
    EXPECT_EQ(m_image.get_integer(SkinRecord { inside }, u"alpha", 12), 12);
    EXPECT_EQ(m_image.attributes(SkinRecord { inside }).size(), 0u);
}

TEST_F(SkinImageTest, ListsAttributesTableByTable)
{
    load(lookup_skin());
    std::vector<SkinAttribute> listed = m_image.attributes(m_image.find_named_node(u"Attributes"));
    // Asserted rather than expected, because the fixed indexes below need all ten.
    ASSERT_EQ(listed.size(), 10u);
    // The tables come in the order integer, font, point, text, picture, colour. That puts integers
    // at 0 to 2, the font at 3, points at 4 and 5, texts at 6 and 7, the picture at 8 and the
    // colour at 9.
    EXPECT_EQ(listed[0].name, u"alpha");
    EXPECT_EQ(listed[0].number, -1);
    EXPECT_EQ(listed[3].kind, SkinAttributeKind::Font);
    EXPECT_EQ(listed[4].point, (SkinPoint { -3, 7 }));
    // For a text attribute the number is its text index, here 1 for "text".
    EXPECT_EQ(listed[7].number, 1);
    EXPECT_EQ(listed[8].picture.mid_end, (SkinPoint { 12, 12 }));
    EXPECT_EQ(listed[9].color, (SkinColor { 10, 20, 30, 255 }));
}

}
