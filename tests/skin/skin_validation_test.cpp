/*
 * Checks which images SkinImage refuses and what it says about them. Most tests build the same
 * sound skin, change a few bytes at offsets the builder reported, and load the result. Bytes that
 * are no skin at all answer NotSkin, while a skin with a broken inside answers Damaged with a text
 * naming the place; either way no image stays loaded. Picture corners are checked in a second
 * step, check_pictures, which needs a loaded image and the size of each picture.
 */
#include "core/registry_access.h"
#include "host/text.h"
#include "skin/skin_image.h"
#include "skin_bytes.h"
#include "support/log_capture.h"
#include "support/temp_device.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string utf8(std::u16string_view text)
{
    return host::to_utf8(text);
}

// FormMain with two children (the first with id "list", which has a child of
// its own), ChatItem with a picture, Menu with a font: three named nodes, so
// the tree has a root with a left and a right entry.
TestSkin sound_skin()
{
    TestSkin skin;
    skin.pictures = { u"test\\button" };
    skin.fonts = { u"12 0 0 0 Tahoma" };
    skin.texts = { u"list", u"node" };
    // The id is text 0, "list", and the type is text 1, "node". The id shows up in the refusal
    // texts as a step of the path.
    TestNode list { {}, { text_attribute(u"id", 0), text_attribute(u"type", 1) }, {} };
    // The grandchild must be added before the next lines, since form.children takes a copy of
    // list.
    list.children = { TestNode { {}, { integer_attribute(u"grow", 1) }, {} } };
    TestNode form { u"FormMain", { integer_attribute(u"cache", 1), point_attribute(u"design_size", 480, 640) }, {} };
    form.children = { list, TestNode { {}, { color_attribute(u"color", 1, 2, 3) }, {} } };
    TestNode item { u"ChatItem", { picture_attribute(u"src", { 0, 0, 4, 4, 12, 12, 16, 16 }, 0) }, {} };
    TestNode menu { u"Menu", { font_attribute(u"font", 0), integer_attribute(u"grow", 0) }, {} };
    skin.nodes = { form, item, menu };
    return skin;
}

// Reads the 16-bit name offset that opens an attribute record, so that a test can give one
// attribute the name of another. An unknown key throws instead of reading from offset 0.
uint32_t get16_name(const BuiltSkin& built, const std::u16string& attribute)
{
    uint32_t at = built.attributes.at(attribute);
    return uint32_t(built.bytes[at] | built.bytes[at + 1] << 8);
}

// One way to break a sound image. The function edits the bytes in place and may use the builder's
// maps, which still describe the image before the damage.
struct Damage {
    const char* what;
    std::function<void(BuiltSkin&)> damage;
    const char* problem; // a part of the refusal's text
};

TEST(SkinValidation, ASoundSkinLoads)
{
    BuiltSkin built = SkinBuilder().build(sound_skin());
    SkinImage image;
    ASSERT_EQ(image.load(built.bytes, u"sound.skin"), SkinImage::LoadResult::Loaded) << utf8(image.problem());
    // With three sorted entries the builder picks index 3 / 2 = 1 as the root, which is FormMain.
    // The tree cases below rely on ChatItem being its left entry and Menu its right.
    EXPECT_TRUE(image.problem().empty());
    // Entries: ChatItem < FormMain < Menu, FormMain at the root.
    EXPECT_EQ(get32(built.bytes, skin_root_field), built.entries[u"FormMain"]);
}

TEST(SkinValidation, TooShortOrWrongMagicIsNotASkin)
{
    BuiltSkin built = SkinBuilder().build(sound_skin());
    SkinImage image;
    // 91 bytes keep the magic intact, so it is the length alone that makes this no skin.
    std::vector<uint8_t> short_file(built.bytes.begin(), built.bytes.begin() + 91);
    EXPECT_EQ(image.load(short_file, u"short.skin"), SkinImage::LoadResult::NotSkin);
    std::vector<uint8_t> wrong = built.bytes;
    // Byte 6 is the low byte of the fourth magic unit; a single changed bit is enough.
    wrong[6] ^= 1;
    EXPECT_EQ(image.load(wrong, u"wrong.skin"), SkinImage::LoadResult::NotSkin);
    EXPECT_EQ(image.load({}, u"empty.skin"), SkinImage::LoadResult::NotSkin);
    EXPECT_FALSE(image.is_loaded());
}

// A refusal names the node by its path. A child whose own record is being checked appears as its
// index in brackets, an ancestor with an id by that id, which gives FormMain/list/[0]. The number
// of texts in the message adds the pictures and fonts: 1000000 + 1 + 1 = 1000002.
TEST(SkinValidation, RefusesDamagedImagesNamingWhatIsWrong)
{
    // In an entry, bytes 0 and 4 are the left and right links and 8 the name; in a record, bytes 0
    // to 12 are table offsets, 14 the child count, 16 and 20 the first two child offsets. The
    // boundary cases follow from the sizes: an entry and its record header take 12 + 16 = 28
    // bytes, so a root at size - 24 ends four bytes too late, and a child's header of 16 bytes
    // does so at size - 12.
    const Damage cases[] = {
        { "text area beyond the file", [](BuiltSkin& b) { put32(b.bytes, skin_text_area_field, 0x7FFFFFF0); },
            "text area at offset 2147483632 lies outside" },
        { "more texts than the file can hold", [](BuiltSkin& b) { put32(b.bytes, skin_text_count_field, 1000000); },
            "cannot hold its 1000002 texts" },
        { "last text not ended",
            [](BuiltSkin& b) {
                // Appends "AB" without a terminator and makes it the whole text area.
                b.bytes.insert(b.bytes.end(), { 'A', 0, 'B', 0 });
                // Uses the size after the insertion, so the area starts at the "A".
                put32(b.bytes, skin_text_area_field, uint32_t(b.bytes.size() - 4));
                put32(b.bytes, skin_picture_count_field, 0);
                put32(b.bytes, skin_font_count_field, 0);
                // Two texts need at least two terminators, and the four bytes have just that much
                // room. The count check therefore passes and the fault is found while reading text
                // 0.
                put32(b.bytes, skin_text_count_field, 2);
            },
            "text 0 of the text area runs past the end" },
        { "text area one byte past the end",
            [](BuiltSkin& b) { put32(b.bytes, skin_text_area_field, uint32_t(b.bytes.size() + 1)); },
            "lies outside the file" },
        { "text area at the very end",
            [](BuiltSkin& b) { put32(b.bytes, skin_text_area_field, uint32_t(b.bytes.size())); }, "cannot hold its" },
        { "root entry ending four bytes past the end",
            [](BuiltSkin& b) { put32(b.bytes, skin_root_field, uint32_t(b.bytes.size() - 24)); },
            "the named-node entry at offset" },
        { "root entry at the very end", [](BuiltSkin& b) { put32(b.bytes, skin_root_field, uint32_t(b.bytes.size())); },
            "the named-node entry at offset" },
        { "child record ending four bytes past the end",
            [](BuiltSkin& b) { put32(b.bytes, b.records[u"FormMain"] + 20, uint32_t(b.bytes.size() - 12)); },
            "node FormMain/[1]: its record at offset" },
        { "child record at the very end",
            [](BuiltSkin& b) { put32(b.bytes, b.records[u"FormMain"] + 20, uint32_t(b.bytes.size())); },
            "node FormMain/[1]: its record at offset" },
        { "root beyond the file", [](BuiltSkin& b) { put32(b.bytes, skin_root_field, 0x00FFFFFF); },
            "entry at offset 16777215 lies outside the file" },
        { "root inside the header", [](BuiltSkin& b) { put32(b.bytes, skin_root_field, 8); },
            "entry at offset 8 lies outside the file" },
        { "entry pointing at itself",
            [](BuiltSkin& b) { put32(b.bytes, b.entries[u"ChatItem"], b.entries[u"ChatItem"]); },
            "tree loops back to the entry" },
        { "entry pointing back at the root",
            [](BuiltSkin& b) { put32(b.bytes, b.entries[u"Menu"] + 4, b.entries[u"FormMain"]); },
            "tree loops back to the entry" },
        { "entries out of name order",
            [](BuiltSkin& b) {
                // Swaps the names of the left and right entries and leaves the links alone. The
                // left entry then reads "Menu", which sorts after the root's "FormMain", so that
                // is the name in the refusal.
                uint32_t left = b.entries[u"ChatItem"], right = b.entries[u"Menu"];
                // Kept aside because the next line overwrites it.
                uint32_t name = get32(b.bytes, left + 8);
                put32(b.bytes, left + 8, get32(b.bytes, right + 8));
                put32(b.bytes, right + 8, name);
            },
            "named node \"Menu\" is out of name order" },
        { "entry name beyond the file", [](BuiltSkin& b) { put32(b.bytes, b.entries[u"Menu"] + 8, 0x01000000); },
            "is not a text ended inside the file" },
        { "tables out of order", [](BuiltSkin& b) { put16(b.bytes, b.records[u"FormMain/1"] + 6, 0); },
            "node FormMain/[1]: its attribute tables are out of order" },
        { "tables past the end",
            [](BuiltSkin& b) {
                uint32_t record = b.records[u"Menu"];
                // Starts at 1 so that the first offset stays valid, and gives the others one equal
                // value. The tables are then still in order, and only their end, 65520 bytes past
                // the record's start, is wrong.
                for (int i = 1; i < 7; ++i)
                    put16(b.bytes, record + 2 * i, 0xFFF0);
            },
            "node Menu: its attribute tables end beyond the file" },
        { "children past the end", [](BuiltSkin& b) { put16(b.bytes, b.records[u"ChatItem"] + 14, 0xFFFF); },
            "node ChatItem: its 65535 children run past the end" },
        { "child beyond the file", [](BuiltSkin& b) { put32(b.bytes, b.records[u"FormMain"] + 20, 0x00FFFFFF); },
            "node FormMain/[1]: its record at offset 16777215 lies outside the file" },
        { "child offset 0", [](BuiltSkin& b) { put32(b.bytes, b.records[u"FormMain"] + 16, 0); },
            "node FormMain/[0]: its record at offset 0 lies outside the file" },
        { "child chain looping to an ancestor",
            [](BuiltSkin& b) { put32(b.bytes, b.records[u"FormMain/0"] + 16, b.records[u"FormMain"]); },
            "node FormMain/list/[0]: its record at offset" },
        { "two children sharing a record",
            [](BuiltSkin& b) { put32(b.bytes, b.records[u"FormMain"] + 20, b.records[u"FormMain/0"]); },
            "reached a second time" },
        { "child that is another named node",
            [](BuiltSkin& b) { put32(b.bytes, b.records[u"FormMain"] + 20, b.records[u"Menu"]); },
            "reached a second time" },
        { "attribute name beyond the file", [](BuiltSkin& b) { put16(b.bytes, b.attributes[u"Menu:grow"], 0xFFF0); },
            "node Menu: its integer attribute 0 has no name ended inside the file" },
        { "attributes out of order",
            [](BuiltSkin& b) { put16(b.bytes, b.attributes[u"FormMain/0:id"], get16_name(b, u"FormMain/0:type")); },
            "node FormMain/[0]: its text attribute \"type\" is out of name order or repeated" },
        { "font index beyond the fonts", [](BuiltSkin& b) { put32(b.bytes, b.attributes[u"Menu:font"] + 4, 1); },
            "node Menu: its font attribute \"font\" names font 1 of 1" },
        { "text index beyond the texts", [](BuiltSkin& b) { put16(b.bytes, b.attributes[u"FormMain/0:type"] + 2, 2); },
            "node FormMain/[0]: its text attribute \"type\" names text 2 of 2" },
        { "picture index beyond the pictures", [](BuiltSkin& b) { b.bytes[b.attributes[u"ChatItem:src"] + 18] = 1; },
            "node ChatItem: its picture attribute \"src\" names picture 1 of 1" },
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the damage is done in place and must not add up.
        BuiltSkin built = SkinBuilder().build(sound_skin());
        c.damage(built);
        SkinImage image;
        // The magic is untouched in every case, so the answer has to be Damaged and not NotSkin.
        EXPECT_EQ(image.load(built.bytes, u"damaged.skin"), SkinImage::LoadResult::Damaged);
        // Only a part is compared, since many of the full texts contain offsets that depend on the
        // layout.
        EXPECT_NE(utf8(image.problem()).find(c.problem), std::string::npos) << utf8(image.problem());
        EXPECT_FALSE(image.is_loaded());
        // FormMain's name is intact in these images, yet a refused image must not answer for any
        // part of itself.
        EXPECT_FALSE(image.find_named_node(u"FormMain"));
    }
}

TEST(SkinValidation, RefusesChildrenNestedTooDeep)
{
    // Builds a single line of nodes, one child each, in which the named node counts as level 1: a
    // depth of 3 gives the root, a child and a grandchild.
    auto chain = [](uint32_t depth) {
        TestSkin skin;
        TestNode root { u"Deep", { integer_attribute(u"level", 1) }, {} };
        TestNode* at = &root;
        for (uint32_t level = 2; level <= depth; ++level) {
            at->children.push_back(TestNode { {}, { integer_attribute(u"level", int32_t(level)) }, {} });
            // The pointer stays valid because each children list receives just one element, and
            // the root is moved only after the loop.
            at = &at->children.back();
        }
        skin.nodes.push_back(std::move(root));
        return SkinBuilder().build(skin);
    };
    SkinImage image;
    // The limit itself, 256 levels, still loads; one level more is refused.
    EXPECT_EQ(image.load(chain(SkinImage::max_depth).bytes, u"deep.skin"), SkinImage::LoadResult::Loaded);
    EXPECT_EQ(image.load(chain(SkinImage::max_depth + 1).bytes, u"deep.skin"), SkinImage::LoadResult::Damaged);
    EXPECT_NE(utf8(image.problem()).find("children nest deeper than 256 levels"), std::string::npos)
        << utf8(image.problem());
}

TEST(SkinValidation, ARefusedLoadDropsTheOldImageAndLogsWhy)
{
    TempDevice device;
    // Switches logging on before the first load, so that the file read below can show which loads
    // wrote a line.
    ASSERT_TRUE(reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 1));
    SkinImage image;
    BuiltSkin built = SkinBuilder().build(sound_skin());
    ASSERT_EQ(image.load(built.bytes, u"\\skins\\bin\\good.skin"), SkinImage::LoadResult::Loaded);
    // Points FormMain's first child slot at FormMain's own record, a loop of length one. The check
    // reports it as a record reached twice instead of following it forever.
    put32(built.bytes, built.records[u"FormMain"] + 16, built.records[u"FormMain"]);
    EXPECT_EQ(image.load(built.bytes, u"\\skins\\bin\\bad.skin"), SkinImage::LoadResult::Damaged);
    // The good image from the first load must be gone too, not kept in place of the refused one.
    EXPECT_FALSE(image.find_named_node(u"FormMain"));
    EXPECT_EQ(image.load({ 1, 2, 3 }, u"\\skins\\bin\\tiny.skin"), SkinImage::LoadResult::NotSkin);
    // A file that is no skin leaves no problem text, and the one from the load before it is
    // cleared.
    EXPECT_TRUE(image.problem().empty());

    // Read after all three loads, so the two searches that must find nothing cover the good and
    // the tiny file as well.
    std::string log = device.read_file("files/Temp/Pellora.exe.txt");
    // The offset is taken from the builder, so the expected text follows any change in layout.
    std::u16string expected = u"Error: skin [\\skins\\bin\\bad.skin] refused: node FormMain/[0]: its record at offset "
        + host::to_utf16(std::to_string(built.records[u"FormMain"])) + u" is reached a second time";
    std::u16string text = log_units(log);
    EXPECT_NE(text.find(expected), std::u16string::npos) << utf8(text);
    EXPECT_EQ(text.find(u"good.skin"), std::u16string::npos);
    EXPECT_EQ(text.find(u"tiny.skin"), std::u16string::npos);
    // Logging goes off again while the temporary device still exists.
    ASSERT_TRUE(reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0));
}

TEST(SkinValidation, PictureCornersMustLieInOrderInsideTheirPicture)
{
    struct Case {
        const char* what;
        SkinPictureSize size;
        bool fits;
    };
    // The attribute's corners are 0,0 4,4 12,12 16,16.
    const Case cases[] = {
        { "exactly the picture", { 16, 16 }, true },
        { "a larger picture", { 40, 17 }, true },
        { "one column short", { 15, 16 }, false },
        { "one row short", { 16, 15 }, false },
        { "smaller than the borders", { 3, 3 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltSkin built = SkinBuilder().build(sound_skin());
        SkinImage image;
        // Loading succeeds even for the sizes that do not fit, since the image holds only the
        // picture's name and not its size.
        ASSERT_EQ(image.load(built.bytes, u"p.skin"), SkinImage::LoadResult::Loaded);
        // One size per picture, in the order of the skin's picture list, which has a single name
        // here.
        SkinPictureSize sizes[] = { c.size };
        EXPECT_EQ(image.check_pictures(sizes, u"p.skin"), c.fits);
        // A failed check drops the image just as a refused load does.
        EXPECT_EQ(image.is_loaded(), c.fits);
        // The text below exists only after a refusal.
        if (c.fits)
            continue;
        EXPECT_NE(utf8(image.problem())
                      .find("node ChatItem: picture attribute \"src\" has the corners 0,0 4,4 "
                            "12,12 16,16 outside picture \"test\\button\""),
            std::string::npos)
            << utf8(image.problem());
    }
}

TEST(SkinValidation, PictureCornersOutOfOrderAreRefusedAndTheCountMustMatch)
{
    // Each row breaks one step of start <= mid_start <= mid_end <= end on a single axis. In the
    // last, y goes from 9 down to 8 while every x is in order.
    const std::initializer_list<uint32_t> disordered[] = {
        { 5, 0, 4, 4, 12, 12, 16, 16 }, // start after mid_start
        { 0, 0, 13, 4, 12, 12, 16, 16 }, // mid_start after mid_end
        { 0, 0, 4, 4, 12, 12, 11, 16 }, // mid_end after end
        { 0, 0, 4, 9, 12, 8, 16, 16 }, // the same on y
    };
    for (const auto& corners : disordered) {
        TestSkin skin = sound_skin();
        // Index 1 is ChatItem, in the order sound_skin lists its nodes; the builder's sorting does
        // not touch that list.
        skin.nodes[1].attributes = { picture_attribute(u"src", corners, 0) };
        BuiltSkin built = SkinBuilder().build(skin);
        SkinImage image;
        // Disordered corners do not stop the load; only check_pictures compares them.
        ASSERT_EQ(image.load(built.bytes, u"p.skin"), SkinImage::LoadResult::Loaded);
        // Large enough for all the corners, so the order is the only reason left to refuse.
        SkinPictureSize sizes[] = { { 64, 64 } };
        EXPECT_FALSE(image.check_pictures(sizes, u"p.skin"));
    }
    BuiltSkin built = SkinBuilder().build(sound_skin());
    SkinImage image;
    ASSERT_EQ(image.load(built.bytes, u"p.skin"), SkinImage::LoadResult::Loaded);
    // The corners are sound here, but no sizes are given for a skin that names one picture.
    EXPECT_FALSE(image.check_pictures({}, u"p.skin"));
}

}
