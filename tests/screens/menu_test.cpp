/*
 * Tests the menu by itself, with a bare form as its owner and a table in place of a real listener.
 * Showing a menu or tapping an entry asks the listener for that command's level: entries that come
 * back replace the ones shown in the same form, and none at all closes the menu. The tests set the
 * table, show the menu, run frames and then compare rows, form stack and the record of what was
 * asked. The menu is built on first use, so changes to the skin must come before that.
 */
#include "lang/language_file.h"
#include "screens/menu.h"
#include "screens/screens_fixture.h"
#include "skin/skin_errors.h"

namespace {

// A listener that answers from a table of levels and writes down what it
// was asked.
class Levels : public MenuListener {
public:
    void on_menu(
        Form& owner, std::u16string_view command, std::u16string& title, std::vector<MenuItem>& entries) override
    {
        // Written down before the lookup, so commands without a level are recorded too. The title
        // is the one the menu worked out, and it is passed back unchanged.
        asked.push_back(host::to_utf8(command) + ": " + host::to_utf8(title));
        auto found = levels.find(std::u16string(command));
        // A command missing from the table leaves entries untouched, which makes it an action.
        if (found != levels.end())
            entries = found->second;
    }

    std::map<std::u16string, std::vector<MenuItem>> levels;
    std::vector<std::string> asked;
};

// Marks not set here keep the defaults of MenuItem; tests change them on the result.
MenuItem item(std::u16string command, std::u16string title = {}, std::u16string style = {})
{
    MenuItem entry;
    entry.command = std::move(command);
    entry.title = std::move(title);
    entry.style = std::move(style);
    return entry;
}

class MenuTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        put_language("english", u"Open=Open it\r\nMore=More things\r\n");
        load_main_skin(m_skin);
        ASSERT_TRUE(load_language(m_skin, u"%app_path%/english.lng"));
        // The owner is the first form on the stack, so a count of 2 in the tests means owner and
        // menu, and 1 means the menu is gone.
        m_application->push_form(&m_owner, false);
        run_frames(1);
    }
    void TearDown() override
    {
        // The menu holds on to the owner and the listener, so it goes first. The owner must then
        // leave the stack while the application still exists.
        m_menu.reset();
        m_application->remove_form(&m_owner);
        ScreensTest::TearDown();
    }

    Menu& menu()
    {
        // Built late, so that a test can change the skin first, and built anew after a reset.
        if (!m_menu)
            m_menu = std::make_unique<Menu>(m_skin, m_owner, m_levels, u"Menu", u"MenuElement");
        return *m_menu;
    }
    MenuRow& menu_row(int32_t index) { return row<MenuRow>(menu().list(), index); }
    std::string row_text(int32_t index) { return text_of(menu_row(index).require<TextBox>(u"#text")); }

    Properties m_skin;
    Form m_owner;
    Levels m_levels;
    // Declared last and so destroyed first, before the skin, owner and listener it was built with.
    std::unique_ptr<Menu> m_menu;
};

// An entry shows its title, else the translation of its command, else the command itself. A
// disabled entry adds "Disabled" to its style node: MenuElement becomes MenuElementDisabled,
// MenuElementRed becomes MenuElementRedDisabled.
TEST_F(MenuTest, EntriesShowTheirTextsMarksAndStyleNodes)
{
    MenuItem disabled = item(u"Gone");
    disabled.enabled = false;
    MenuItem red_disabled = item(u"Delete", u"", u"MenuElementRed");
    red_disabled.enabled = false;
    MenuItem marked = item(u"Marked", u"Marked entry");
    marked.separator = true;
    marked.checked = true;
    m_levels.levels[u"Top"] = { item(u"Open"), item(u"Untranslated"), marked, disabled, red_disabled };
    menu().show_menu(u"Top", u"", true);
    run_frames(10);

    // The title passed was empty and "Top" has no translation, so the command serves as title.
    EXPECT_EQ(m_levels.asked, (std::vector<std::string> { "Top: Top" }));
    struct Case {
        int32_t index;
        const char* text;
        const char* node;
        bool separator;
        bool checked;
    };
    const Case cases[] = {
        { 0, "Open it", "MenuElement", false, false },
        { 1, "Untranslated", "MenuElement", false, false },
        { 2, "Marked entry", "MenuElement", true, true },
        { 3, "Gone", "MenuElementDisabled", false, false },
        { 4, "Delete", "MenuElementRedDisabled", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(row_text(c.index), c.text);
        EXPECT_EQ(host::to_utf8(menu_row(c.index).node_name()), c.node);
        // A style node may lack this mark, so it is checked only where it exists.
        if (Element* separator = menu_row(c.index).find_element(u"separator")) {
            EXPECT_EQ(separator->effectively_visible(), c.separator);
        }
        if (Element* checked = menu_row(c.index).find_element(u"checked")) {
            EXPECT_EQ(checked->effectively_visible(), c.checked);
        }
    }

    // A disabled entry cannot be chosen.
    tap_row(menu().list(), 3);
    EXPECT_EQ(m_levels.asked.size(), 1u);
    EXPECT_EQ(m_application->top_form(), &menu().form());
}

TEST_F(MenuTest, AChosenEntryShowsItsNextLevelInPlaceOrClosesTheMenu)
{
    m_levels.levels[u"Top"] = { item(u"More"), item(u"Named", u"A title"), item(u"Act") };
    m_levels.levels[u"More"] = { item(u"Open"), item(u"Act") };
    m_levels.levels[u"Named"] = { item(u"Act") };
    menu().show_menu(u"Top", u"", true);
    run_frames(10);
    ASSERT_EQ(m_application->form_count(), 2);

    tap_row(menu().list(), 0);
    run_frames(10);
    EXPECT_EQ(m_application->form_count(), 2) << "no second menu on the stack";
    EXPECT_EQ(menu().list().count(), 2);
    EXPECT_EQ(row_text(0), "Open it");
    EXPECT_EQ(text_of(*dynamic_cast<TextBox*>(menu().caption())), "More things");
    EXPECT_TRUE(menu().panel().effectively_visible());

    // An action: nothing comes back and the menu goes.
    tap_row(menu().list(), 1);
    run_frames(2);
    EXPECT_EQ(m_application->form_count(), 1);
    EXPECT_EQ(m_application->top_form(), &m_owner);
    // "More" is captioned by its translation. "Act" has neither title nor translation nor a level
    // in the table, so it shows its own name and closes the menu.
    EXPECT_EQ(m_levels.asked, (std::vector<std::string> { "Top: Top", "More: More things", "Act: Act" }));

    // An entry's own title captions its level.
    menu().show_menu(u"Top", u"", true);
    run_frames(10);
    tap_row(menu().list(), 1);
    run_frames(2);
    EXPECT_EQ(m_levels.asked.back(), "Named: A title");
    EXPECT_EQ(text_of(*dynamic_cast<TextBox*>(menu().caption())), "A title");

    // Opening it again while it is up changes it in place.
    menu().show_menu(u"Top", u"", true);
    EXPECT_EQ(m_application->form_count(), 2);
}

// The menu does not fall back to its default node when a style is unknown. For a disabled entry
// the name reported includes the added "Disabled".
TEST_F(MenuTest, AnEntryWhoseStyleNodeIsMissingIsRefusedNamingTheNode)
{
    MenuItem disabled = item(u"Gone", u"", u"MenuElementBlue");
    disabled.enabled = false;
    struct Case {
        MenuItem entry;
        const char* error;
    };
    const Case cases[] = {
        { item(u"Odd", u"", u"MenuElementBlue"), "NodeNotFoundInSkin: MenuElementBlue" },
        { disabled, "NodeNotFoundInSkin: MenuElementBlueDisabled" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        m_levels.levels[u"Top"] = { c.entry };
        std::string error;
        try {
            menu().show_menu(u"Top", u"", true);
            run_frames(3);
        } catch (const NodeNotFoundInSkin& e) {
            error = host::to_utf8(e.text());
        }
        EXPECT_EQ(error, c.error);
        // The failed menu is dropped so that the next case builds a new one.
        m_menu.reset();
    }
}

TEST_F(MenuTest, AMenuWithoutACaptionStillWorks)
{
    std::string source = skin_source("default");
    size_t at = source.find("text caption {");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "text caption {", and the new text is just as long. The block stays
    // whole and only the name is no longer found.
    source.replace(at, 14, "text heading {");
    install_skin("default", source);
    // No menu exists yet, so the one built below uses this skin. The texts loaded in SetUp survive
    // the second load, as the row's "Open it" shows.
    load_main_skin(m_skin);
    m_levels.levels[u"Top"] = { item(u"Open") };
    menu().show_menu(u"Top", u"", true);
    run_frames(5);
    EXPECT_EQ(menu().caption(), nullptr);
    EXPECT_EQ(row_text(0), "Open it");
}

}
