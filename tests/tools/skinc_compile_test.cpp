#include "skinc_support.h"

#include <functional>
#include <set>

namespace {

uint32_t field(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}

// Depth of the named-node tree, read straight from the bytes.
int tree_depth(const std::vector<uint8_t>& bytes, uint32_t entry)
{
    if (entry == 0)
        return 0;
    return 1 + std::max(tree_depth(bytes, field(bytes, entry)), tree_depth(bytes, field(bytes, entry + 4)));
}

void collect_types(const SkinImage& image, SkinRecord record, std::set<std::u16string>& types)
{
    for (uint32_t i = 0; i < image.child_count(record); ++i) {
        SkinRecord child = image.child(record, i);
        if (image.get_text_index(child, u"type"))
            types.insert(image.get_text(child, u"type", u""));
        collect_types(image, child, types);
    }
}

// The child reached by a path of child indexes.
SkinRecord descend(const SkinImage& image, SkinRecord record, std::initializer_list<uint32_t> path)
{
    for (uint32_t index : path)
        record = image.child(record, index);
    return record;
}

class SkincCompileTest : public SkincTest { };

TEST_F(SkincCompileTest, CompilesTheTestSkinForTheProgramsReader)
{
    build(test_skin(), dir() / "out");
    std::vector<uint8_t> bytes = read(dir() / "out/test.skin");
    SkinImage image = load(dir() / "out/test.skin");
    ASSERT_TRUE(image.is_loaded());

    std::vector<std::u16string> names;
    for (const SkinNamedNode& node : image.named_nodes())
        names.push_back(node.name);
    std::vector<std::u16string> expected_names
        = { u"ChatItem", u"FormMain", u"Menu", u"MenuElement", u"MenuElementDisabled", u"cursor_color" };
    EXPECT_EQ(names, expected_names);
    // Balanced: six entries need three levels.
    EXPECT_EQ(tree_depth(bytes, field(bytes, skin_root_field)), 3);

    ASSERT_EQ(image.picture_count(), 3u);
    EXPECT_EQ(image.picture_name(0), u"test\\back");
    EXPECT_EQ(image.picture_name(1), u"test\\button");
    EXPECT_EQ(image.picture_name(2), u"test\\icon");
    SkinPictureSize sizes[] = { { 8, 8 }, { 16, 16 }, { 3, 5 } };
    EXPECT_TRUE(image.check_pictures(sizes, u"test.skin"));
    for (const char* bitmap : { "out/test/back.bmp", "out/test/button.bmp", "out/test/icon.bmp" })
        EXPECT_TRUE(std::filesystem::exists(dir() / bitmap)) << bitmap;

    std::set<std::u16string> types;
    for (const SkinNamedNode& node : image.named_nodes())
        collect_types(image, node.record, types);
    std::set<std::u16string> all_types = { u"node", u"text", u"color", u"image", u"edit", u"htable", u"vtable",
        u"button", u"vlist", u"checkbox", u"progress", u"oldtext", u"label_edit", u"clip" };
    EXPECT_EQ(types, all_types);
}

TEST_F(SkincCompileTest, EveryKindOfValueArrivesAsWritten)
{
    build(test_skin(), dir() / "out");
    SkinImage image = load(dir() / "out/test.skin");
    SkinRecord form = image.find_named_node(u"FormMain");
    EXPECT_EQ(image.get_color(form, u"outside_color", {}), (SkinColor { 0x10, 0x20, 0x30, 255 }));
    EXPECT_EQ(image.get_integer(form, u"cache_alpha", 0), 128);
    EXPECT_EQ(image.get_point(form, u"design_size", {}, 1), (SkinPoint { 960, 1280 }));
    EXPECT_EQ(image.get_text(form, u"visibility_animation", u""), u"scale");

    SkinRecord background = descend(image, form, { 0 });
    EXPECT_EQ(image.get_text(background, u"id", u""), u"background");
    EXPECT_EQ(image.get_integer(background, u"alpha", 0), -1);
    EXPECT_EQ(image.get_picture(background, u"src", 0), (SkinPicture { {}, {}, { 8, 8 }, { 8, 8 }, 0, false }));

    SkinRecord header = descend(image, form, { 1, 0 });
    EXPECT_EQ(image.get_point(header, u"border_min", {}, 0), (SkinPoint { 4, 2 }));
    SkinRecord title = descend(image, header, { 0 });
    EXPECT_EQ(image.font_description(*image.get_font_index(title, u"font")), u"14 1 0 0 Tahoma");
    EXPECT_EQ(image.get_text(title, u"text", u""), u"Сообщения");
    EXPECT_EQ(image.get_integer(title, u"grow", 0), 1);

    SkinRecord normal = descend(image, header, { 1, 0 });
    SkinRecord pressed = descend(image, header, { 1, 1 });
    EXPECT_EQ(image.get_text(pressed, u"id", u""), u"#pressed");
    EXPECT_EQ(image.get_picture(normal, u"src", 0), (SkinPicture { {}, { 4, 4 }, { 12, 12 }, { 16, 16 }, 1, false }));
    EXPECT_EQ(image.get_picture(pressed, u"src", 1), (SkinPicture { {}, { 6, 6 }, { 26, 26 }, { 32, 32 }, 1, true }));

    SkinRecord list = descend(image, form, { 1, 1 });
    EXPECT_EQ(image.get_point(list, u"scroll_border_min", {}, 0), (SkinPoint { 0, -8 }));
    SkinRecord edit = descend(image, form, { 1, 4, 0 });
    EXPECT_EQ(image.font_description(*image.get_font_index(edit, u"font")), u"12 0 1 1 Courier New");
    EXPECT_EQ(image.get_text(edit, u"text", u"x"), u"");
    SkinRecord hint = descend(image, form, { 1, 4, 1 });
    EXPECT_EQ(image.get_text(hint, u"text", u""), u"Search\tnames \"quoted\" and \\ slashes");

    // A node written with '-' has no type; a name may be an integer and a point at once.
    SkinRecord untyped = descend(image, form, { 1, 5 });
    EXPECT_FALSE(image.get_text_index(untyped, u"type"));
    EXPECT_EQ(image.get_text(untyped, u"id", u""), u"untyped");
    EXPECT_EQ(image.get_integer(untyped, u"weight", 0), 7);
    EXPECT_EQ(image.get_point(untyped, u"weight", {}, 0), (SkinPoint { 1, 2 }));

    SkinRecord icon = descend(image, form, { 2 });
    EXPECT_EQ(image.get_integer(icon, u"states", 0), 16);
    EXPECT_EQ(image.get_color(image.find_named_node(u"cursor_color"), u"color", {}), (SkinColor { 255, 0, 0, 255 }));
    EXPECT_EQ(image.get_text(image.find_named_node(u"MenuElement"), u"type", u""), u"node");
}

TEST_F(SkincCompileTest, DumpingAndCompilingAgainGivesTheSameBytesAndTree)
{
    build(test_skin(), dir() / "out");
    ProgramResult first = run({ "dump", (dir() / "out/test.skin").string() });
    ASSERT_TRUE(first.end.ok()) << first.err;
    EXPECT_TRUE(first.err.empty()) << first.err;
    // Beside the skin, the dump's picture paths lead to the bitmaps just written.
    std::filesystem::path dumped = write("out/test.skin.txt", first.out);
    build(dumped, dir() / "again");
    EXPECT_EQ(read(dir() / "again/test.skin"), read(dir() / "out/test.skin"));
    for (const char* bitmap : { "test/back.bmp", "test/button.bmp", "test/icon.bmp" })
        EXPECT_EQ(read(dir() / "again" / bitmap), read(dir() / "out" / bitmap)) << bitmap;
    ProgramResult second = run({ "dump", (dir() / "again/test.skin").string() });
    ASSERT_TRUE(second.end.ok()) << second.err;
    EXPECT_EQ(second.out, first.out);
}

// Corners may leave a picture no middle, which borders may not: the dump of
// such a picture must still compile again.
TEST_F(SkincCompileTest, APictureWithoutAMiddleDumpsAsSomethingThatCompiles)
{
    std::filesystem::copy_file(PELLORA_SOURCE_DIR "/tests/skin/data/button.png", dir() / "button.png");
    build(write("edge.skin.txt", "A {\n  src = \"button.png\" corners 0 0 3 13 3 13 16 16\n}\n"), dir() / "out");
    ProgramResult dumped = run({ "dump", (dir() / "out/edge.skin").string() });
    ASSERT_TRUE(dumped.end.ok()) << dumped.err;
    build(write("out/edge.skin.txt", dumped.out), dir() / "again");
    EXPECT_EQ(read(dir() / "again/edge.skin"), read(dir() / "out/edge.skin"));
}

TEST_F(SkincCompileTest, TheOrderOfTheSourceDoesNotChangeTheBytes)
{
    std::filesystem::path one = write("one/s.skin.txt",
        "B {\n  text = \"x\"\n  font = 10 Tahoma\n  grow = 1\n  node n { text = \"y\" }\n}\n"
        "A { alpha = 3; text = \"y\"; font = 12 bold Tahoma }\n");
    std::filesystem::path two = write("two/s.skin.txt",
        "A {\n  font = \"12 1 0 0 Tahoma\"\n  text = y\n  alpha = 3\n}\n"
        "B {\n  grow = true\n  font = 10 Tahoma\n  node n {\n    text = y\n  }\n  text = x\n}\n");
    build(one, dir() / "one/out");
    build(two, dir() / "two/out");
    std::vector<uint8_t> bytes = read(dir() / "one/out/s.skin");
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(read(dir() / "two/out/s.skin"), bytes);
}

TEST_F(SkincCompileTest, ASourceWithoutNodesHasNoNamedNodes)
{
    build(write("empty.skin.txt", "// nothing yet\n\n"), dir() / "out");
    std::vector<uint8_t> bytes = read(dir() / "out/empty.skin");
    ASSERT_EQ(bytes.size(), skin_header_size);
    EXPECT_EQ(field(bytes, skin_root_field), 0xFFFFFFFFu);
    for (uint32_t at : { skin_picture_count_field, skin_font_count_field, skin_text_count_field })
        EXPECT_EQ(field(bytes, at), 0u);
    SkinImage image = load(dir() / "out/empty.skin");
    EXPECT_TRUE(image.named_nodes().empty());
}

}
