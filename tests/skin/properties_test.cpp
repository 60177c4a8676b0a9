/*
 * Checks loading of skins and the lookups made in them. The tests write small skin files and
 * pictures through the fixture, load them into a Properties object and read back nodes, attributes
 * and tables. A load replaces the current skin only once the whole new one is ready, and then
 * calls the listeners in the order they registered; a failed load changes nothing and calls
 * nobody. Points, pictures and fonts follow the screen's resolution, while the translation table
 * is kept apart from the skin and survives a new one.
 */
#include "engine_fixture.h"

#include <functional>

namespace {

// One node with an attribute of every kind, its picture 10 x 8.
TestSkin every_kind_skin()
{
    TestSkin skin;
    // The font, text and picture attributes below refer to these tables by index, here 0 for each.
    skin.pictures = { u"pic" };
    // The checks below read a size of 12 and a bold face out of this string.
    skin.fonts = { u"12 1 0 0 Tahoma" };
    skin.texts = { u"hello" };
    TestNode form { u"Form", {}, {} };
    // The eight picture numbers are four corner points: the start, mid_start 2,2, mid_end 8,6 and
    // the end 10,8, which matches the size of the picture.
    form.attributes = {
        integer_attribute(u"count", 7),
        font_attribute(u"font", 0),
        point_attribute(u"pos", 3, -4),
        text_attribute(u"label", 0),
        picture_attribute(u"src", { 0, 0, 2, 2, 8, 6, 10, 8 }, 0, true),
        color_attribute(u"tint", 10, 20, 30),
    };
    // Has the integer alone, so lookups of the other kinds on this node must give their defaults.
    TestNode plain { u"Plain", { integer_attribute(u"count", 1) }, {} };
    skin.nodes = { form, plain };
    return skin;
}

TestSkin named_skin(std::u16string node, std::vector<std::u16string> pictures = {})
{
    // The node name is what tells one skin from another after a load. The pictures are listed in
    // the table without any attribute using them, and a load still needs their files.
    TestSkin skin;
    skin.pictures = std::move(pictures);
    skin.nodes = { TestNode { std::move(node), { integer_attribute(u"count", 1) }, {} } };
    return skin;
}

class CountingListener : public SkinListener {
public:
    // Passing properties to the base class is what registers the listener, so construction order
    // is calling order.
    CountingListener(Properties& properties, std::vector<std::string>& journal, std::string name)
        : SkinListener(properties)
        , m_journal(journal)
        , m_name(std::move(name))
    {
    }
    void reload_skin(Properties& properties) override
    {
        // What the listener sees is the skin that was just loaded.
        bool has_new = bool(properties.find_named_node(u"New"));
        m_journal.push_back(m_name + (has_new ? " sees New" : " sees old"));
        // Runs after the entry is written, so whatever the callback destroys, this call is already
        // in the journal.
        if (on_reload)
            on_reload();
    }

    std::function<void()> on_reload;

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

class PropertiesTest : public EngineTest { };

TEST_F(PropertiesTest, HighResolutionScreensDoublePointsPicturesAndFontsOnly)
{
    // The file has to exist before the load, which fails when a listed picture is missing.
    write_picture("pic", 10, 8);
    std::u16string path = build_skin("kinds", every_kind_skin());
    // 191 and 192 lie on either side of the threshold; 288 shows that the factor stays at 2 above
    // it.
    for (int dpi : { 96, 191, 192, 288 }) {
        SCOPED_TRACE(dpi);
        Properties properties;
        ASSERT_TRUE(properties.load_skin(path, metrics_at(dpi)));
        int shift = dpi >= 192 ? 1 : 0;
        EXPECT_EQ(properties.scale_shift(), shift);
        SkinRecord form = properties.find_named_node(u"Form");
        ASSERT_TRUE(form);

        // Multiplies for the negative coordinate because shifting a negative value left is
        // undefined before C++20. At 192 dpi the point 3,-4 becomes 6,-8.
        EXPECT_EQ(properties.get_point(form, u"pos", {}), (Point { 3 << shift, -4 * (1 << shift) }));
        PictureRef src = properties.get_picture(form, u"src", PictureRef());
        EXPECT_EQ(src.mid_start, (Point { 2 << shift, 2 << shift }));
        EXPECT_EQ(src.mid_end, (Point { 8 << shift, 6 << shift }));
        EXPECT_EQ(src.end, (Point { 10 << shift, 8 << shift }));
        // The reference carries the shift along with its enlarged corners, while the picture
        // itself keeps its 10 x 8 pixels, as checked below.
        EXPECT_EQ(src.shift, shift);
        EXPECT_TRUE(src.flag);
        // The attribute shares the picture held in the skin's table; no second copy is loaded.
        EXPECT_EQ(src.picture.get(), properties.pictures()[0].picture.get());
        EXPECT_EQ(src.picture->size(), (Point { 10, 8 }));
        EXPECT_EQ(properties.get_font(form, u"font", NullFont::instance())->desc().scale, 1 << shift);
        EXPECT_TRUE(properties.get_font(form, u"font", NullFont::instance())->desc().bold);

        EXPECT_EQ(properties.get_integer(form, u"count", 0), 7);
        // The attribute has three components, and the alpha comes out as 255.
        EXPECT_EQ(properties.get_colour(form, u"tint", {}), (Colour { 10, 20, 30, 255 }));
        EXPECT_EQ(properties.get_text(form, u"label", u""), u"hello");

        // Defaults come back as given, never scaled, also from a node
        // without any point attribute.
        SkinRecord plain = properties.find_named_node(u"Plain");
        EXPECT_EQ(properties.get_point(plain, u"pos", { 5, 6 }), (Point { 5, 6 }));
        EXPECT_EQ(properties.get_point(form, u"missing", { 5, 6 }), (Point { 5, 6 }));
        PictureRef fallback;
        fallback.end = { 3, 3 };
        EXPECT_EQ(properties.get_picture(plain, u"src", fallback), fallback);
        EXPECT_EQ(properties.get_colour(plain, u"tint", { 1, 2, 3, 4 }), (Colour { 1, 2, 3, 4 }));
        // A name that exists only as another kind is missing for this one.
        EXPECT_EQ(properties.get_integer(form, u"pos", -1), -1);
        EXPECT_EQ(properties.get_text(form, u"count", u"none"), u"none");
        EXPECT_EQ(properties.get_font(form, u"label", NullFont::instance()), NullFont::instance());
    }
}

TEST_F(PropertiesTest, TheSkinTablesHoldWholePicturesFontsAndTexts)
{
    write_picture("pic", 10, 8);
    Properties properties;
    ASSERT_TRUE(properties.load_skin(build_skin("kinds", every_kind_skin()), metrics_at(192)));
    ASSERT_EQ(properties.pictures().size(), 1u);
    const PictureRef& whole = properties.pictures()[0];
    EXPECT_EQ(whole.mid_start, (Point { 0, 0 }));
    EXPECT_EQ(whole.end, (Point { 10, 8 }));
    // Table entries stay unscaled even at 192 dpi; the shift is applied when an attribute is
    // looked up.
    EXPECT_EQ(whole.shift, 0);
    ASSERT_EQ(properties.fonts().size(), 1u);
    EXPECT_EQ(properties.fonts()[0]->desc().size, 12);
    EXPECT_EQ(properties.texts(), std::vector<std::u16string> { u"hello" });
}

TEST_F(PropertiesTest, ASkinWithoutPicturesFontsOrTextsLoads)
{
    Properties properties;
    // Empty tables are valid: the load succeeds and node lookups work as usual.
    ASSERT_TRUE(properties.load_skin(build_skin("empty", named_skin(u"Form")), metrics_at(96)));
    EXPECT_TRUE(properties.has_skin());
    EXPECT_TRUE(properties.pictures().empty());
    EXPECT_TRUE(properties.fonts().empty());
    EXPECT_TRUE(properties.texts().empty());
    SkinRecord form = properties.find_named_node(u"Form");
    EXPECT_EQ(properties.get_integer(form, u"count", 0), 1);
    EXPECT_EQ(properties.get_text(form, u"label", u"x"), u"x");
}

TEST_F(PropertiesTest, AMissingThirdPictureKeepsThePreviousSkinWhole)
{
    EngineLog log(m_device);
    // Writes two of the three pictures the new skin lists, so the load fails after part of its
    // work is done.
    write_picture("one", 4, 4);
    write_picture("two", 4, 4);
    Properties properties;
    std::vector<std::string> journal;
    CountingListener listener(properties, journal, "screen");
    ASSERT_TRUE(properties.load_skin(build_skin("old", named_skin(u"Old", { u"one" })), metrics_at(96)));
    // Holding a reference keeps the old picture's address from being reused, so equal pointers at
    // the end prove it is the same object.
    RefPtr<Picture> old_picture = properties.pictures()[0].picture;
    journal.clear();

    // The log also holds lines from the first load; cutting at this length leaves those of the
    // failed one.
    std::string before = log.text();
    EXPECT_FALSE(
        properties.load_skin(build_skin("new", named_skin(u"New", { u"one", u"two", u"three" })), metrics_at(192)));
    std::string lines = log.text().substr(before.size());

    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(properties.has_skin());
    EXPECT_TRUE(properties.find_named_node(u"Old"));
    EXPECT_FALSE(properties.find_named_node(u"New"));
    // The failed load asked for 192 dpi, so a shift of 1 here would mean that part of it had been
    // taken over.
    EXPECT_EQ(properties.scale_shift(), 0);
    ASSERT_EQ(properties.pictures().size(), 1u);
    EXPECT_EQ(properties.pictures()[0].picture.get(), old_picture.get());
    EXPECT_EQ(count_of(lines, "PropertiesImpl::PropertiesImpl picture load time="), 2u);
    EXPECT_NE(lines.find(" {one}\n"), std::string::npos);
    EXPECT_NE(lines.find(" {two}\n"), std::string::npos);
    EXPECT_NE(lines.find("PropertiesImpl::PropertiesImpl picture failed to load {three}\n"), std::string::npos);
    // The refused load logs step 2 but must not reach step 3.
    EXPECT_NE(lines.find("Properties::load_skin 2\n"), std::string::npos);
    EXPECT_EQ(lines.find("Properties::load_skin 3\n"), std::string::npos);
}

TEST_F(PropertiesTest, ARefusedFileLeavesThePreviousSkinAndCallsNoListener)
{
    EngineLog log(m_device);
    write_picture("small", 4, 4);
    // The damaged variants start from a file that is valid as built, so each is refused for its
    // one change.
    std::vector<uint8_t> good = SkinBuilder().build(named_skin(u"New")).bytes;
    std::vector<uint8_t> wrong_magic = good;
    wrong_magic[0] ^= 1;
    std::vector<uint8_t> damaged = good;
    // Points the root 100 bytes past the end of the file.
    put32(damaged, skin_root_field, uint32_t(damaged.size() + 100));
    // Corners 0..8 in a picture only 4 wide.
    TestSkin outside = named_skin(u"New", { u"small" });
    outside.nodes[0].attributes.push_back(picture_attribute(u"src", { 0, 0, 1, 1, 2, 2, 8, 4 }, 0));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { "empty file", {} },
        { "91 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 91) },
        { "wrong magic", wrong_magic },
        { "root entry outside the file", damaged },
        { "picture corners outside the picture", SkinBuilder().build(outside).bytes },
    };
    Properties properties;
    std::vector<std::string> journal;
    CountingListener listener(properties, journal, "screen");
    // Loaded once for all cases, so each refusal must also leave the old skin usable for the next
    // one.
    ASSERT_TRUE(properties.load_skin(build_skin("old", named_skin(u"Old")), metrics_at(96)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        std::u16string path = write_skin("refused", c.bytes);
        std::string before = log.text();
        EXPECT_FALSE(properties.load_skin(path, metrics_at(96)));
        EXPECT_TRUE(journal.empty());
        EXPECT_TRUE(properties.find_named_node(u"Old"));
        EXPECT_FALSE(properties.find_named_node(u"New"));
        EXPECT_EQ(log.text().substr(before.size()).find("Properties::load_skin 3\n"), std::string::npos);
    }
    EXPECT_FALSE(properties.load_skin(u"\\Temp\\skins\\absent.skin", metrics_at(96)));
    EXPECT_TRUE(properties.find_named_node(u"Old"));
}

TEST_F(PropertiesTest, ListenersRebuildOnceInOrderAfterTheExchange)
{
    Properties properties;
    std::vector<std::string> journal;
    CountingListener first(properties, journal, "first");
    CountingListener second(properties, journal, "second");
    ASSERT_TRUE(properties.load_skin(build_skin("new", named_skin(u"New")), metrics_at(96)));
    // Seeing New from inside the call proves that the exchange came before the first listener ran,
    // and single entries prove that nobody was called twice.
    EXPECT_EQ(journal, (std::vector<std::string> { "first sees New", "second sees New" }));

    journal.clear();
    ASSERT_TRUE(properties.load_skin(build_skin("old", named_skin(u"Old")), metrics_at(96)));
    EXPECT_EQ(journal, (std::vector<std::string> { "first sees old", "second sees old" }));
}

TEST_F(PropertiesTest, AListenerDestroyedDuringTheRebuildIsNotCalled)
{
    Properties properties;
    std::vector<std::string> journal;
    CountingListener first(properties, journal, "first");
    // Held by pointer so that it can be destroyed while load_skin is still going through the
    // listeners.
    auto second = std::make_unique<CountingListener>(properties, journal, "second");
    CountingListener third(properties, journal, "third");
    first.on_reload = [&] { second.reset(); };
    ASSERT_TRUE(properties.load_skin(build_skin("new", named_skin(u"New")), metrics_at(96)));
    // Removing the second must not make the walk skip the third either.
    EXPECT_EQ(journal, (std::vector<std::string> { "first sees New", "third sees New" }));
    // A destroyed listener takes itself off the list.
    EXPECT_EQ(properties.listeners().size(), 2u);
}

TEST_F(PropertiesTest, TranslateFallsBackToTheKey)
{
    Properties properties;
    // Without a table the key is its own translation, so callers have no missing case to handle.
    EXPECT_EQ(properties.translate(u"Send"), u"Send");
    EXPECT_EQ(properties.translate(u""), u"");

    properties.replace_translations({ { u"Send", u"Отправить" }, { u"Menu", u"Меню" } }, u"\\russian.lng");
    EXPECT_EQ(properties.translate(u"Send"), u"Отправить");
    EXPECT_EQ(properties.translate(u"send"), u"send"); // exact, case-sensitive
    EXPECT_EQ(properties.translate(u"Exit"), u"Exit");
    EXPECT_EQ(properties.language_path(), u"\\russian.lng");

    // A new skin keeps the table.
    ASSERT_TRUE(properties.load_skin(build_skin("new", named_skin(u"New")), metrics_at(96)));
    EXPECT_EQ(properties.translate(u"Menu"), u"Меню");
}

TEST_F(PropertiesTest, ThePicturesOfTheOldSkinLiveOnWhileShared)
{
    write_picture("one", 4, 4);
    Properties properties;
    ASSERT_TRUE(properties.load_skin(build_skin("old", named_skin(u"Old", { u"one" })), metrics_at(96)));
    // A copy of the reference shares ownership of the picture, so it outlasts the skin's table.
    PictureRef kept = properties.pictures()[0];
    ASSERT_TRUE(properties.load_skin(build_skin("new", named_skin(u"New")), metrics_at(96)));
    EXPECT_TRUE(properties.pictures().empty());
    EXPECT_EQ(kept.picture->size(), (Point { 4, 4 }));
    // A count of 1 shows that the old skin let go of its references and the copy is the last
    // owner.
    EXPECT_EQ(kept.picture->ref_count(), 1);
}

}
