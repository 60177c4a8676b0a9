/*
 * Compiles a sample skin with the real skinc tool, loads the result through Properties and builds
 * forms from it, checking nodes that build as well as a screen whose build is cut short. The
 * fixture does the compiling in SetUp, so each test begins with test.skin already in the device's
 * skins folder and only has to call load_skin. Element kinds are registered through static calls,
 * not in the fixture object, so TearDown takes out the names SetUp put in.
 */
#include "engine_fixture.h"
#include "skin/image_element.h"
#include "skin/old_text_element.h"
#include "skin/skin_errors.h"
#include "support/child_process.h"

// The test skin as the program meets it: compiled by skinc into the
// program's skins folder, loaded with its pictures, its screens built.
namespace {

// The kinds other parts of the program build, as plain containers, so that
// the whole test skin can be built here.
const char16_t* const stand_ins[] = { u"text", u"edit", u"button", u"vlist", u"checkbox", u"progress", u"label_edit" };

class TestSkin : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Without these, building a node of one of the listed types would throw NodeNotRegistered,
        // as the untyped node does in the second test.
        for (const char16_t* name : stand_ins)
            ElementRegistry::register_element_type(name, [](Element* parent) { return new Element(parent); });
        std::filesystem::path bin = m_device.native("\\Program Files\\Pellora\\skins\\bin");
        std::filesystem::create_directories(bin);
        ProgramResult built = run_program({ PELLORA_BINARY_DIR "/tools/skinc/skinc", "build",
            PELLORA_SOURCE_DIR "/tests/skin/data/test.skin.txt", bin.string(), "--name", "test" });
        ASSERT_TRUE(built.end.ok()) << built.err;
    }
    void TearDown() override
    {
        for (const char16_t* name : stand_ins)
            ElementRegistry::unregister_element_type(name);
        EngineTest::TearDown();
    }

    Properties properties;
};

TEST_F(TestSkin, LoadsWithItsPicturesAndBuildsItsScreens)
{
    ASSERT_TRUE(properties.load_skin(u"%app_path%\\skins\\bin\\test.skin", metrics_at(192)));
    EXPECT_EQ(properties.pictures().size(), 3u);
    for (const PictureRef& picture : properties.pictures())
        EXPECT_NE(picture.picture->size(), (Point { 0, 0 }));

    SkinRecord main = properties.find_named_node(u"FormMain");
    ASSERT_TRUE(main);
    EXPECT_EQ(properties.get_point(main, u"design_size", {}), (Point { 960, 1280 }));

    Form chat_item;
    ASSERT_TRUE(chat_item.load_named(properties, u"ChatItem"));
    EXPECT_EQ(chat_item.children().size(), 6u);
    ASSERT_NE(chat_item.find_element(u"no_unread"), nullptr);
    EXPECT_FALSE(chat_item.find_element(u"no_unread")->visible());

    Form menu;
    ASSERT_TRUE(menu.load_named(properties, u"Menu"));
    Element* panel = menu.find_element(u"panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->visibility_animation(), nullptr);
    EXPECT_NE(menu.find_element(u"vlist"), nullptr);
    // Node names are matched by case: Menu was found above, menu is not, and the miss is reported
    // by false rather than by an exception.
    EXPECT_FALSE(menu.load_named(properties, u"menu"));
}

TEST_F(TestSkin, ItsUntypedNodeStopsTheMainScreen)
{
    ASSERT_TRUE(properties.load_skin(u"%app_path%\\skins\\bin\\test.skin", metrics_at(96)));
    Form main;
    try {
        main.load_named(properties, u"FormMain");
        // FAIL returns from the test, so it is not caught below; it is reached only if load_named
        // comes back without throwing.
        FAIL() << "no exception";
    } catch (const NodeNotRegistered& error) {
        EXPECT_EQ(error.text(), u"NodeNotRegistered: ");
    }
    // What was built before the untyped node is there, pictures and texts
    // included.
    auto* background = dynamic_cast<ImageElement*>(main.find_element(u"background"));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->picture().picture.get(), properties.pictures()[0].picture.get());
    auto* title = dynamic_cast<OldTextElement*>(main.find_element(u"title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"Сообщения");
    EXPECT_EQ(title->halign(), HAlign::Left);
}

}
