/*
 * Holds the program's three skins to what the screens' code expects of them: that the bound nodes
 * exist with children of the right widget classes, that layouts fit two phone sizes, and that
 * pictures are drawn with an alpha. The tables at the top are the contract; the tests load the
 * skins through SkinsTest::load, build a Form per node and visit its elements with walk.
 * Visibility and texts are set before a form is placed or fitted, and positions are read only
 * after that. Each loaded Properties is kept until TearDown, so forms may use it for the length of
 * a test.
 */
#include "skin/form.h"
#include "skin/image_element.h"
#include "skin/skin_errors.h"
#include "skins_fixture.h"
#include "widgets/button.h"
#include "widgets/progress_bar.h"
#include "widgets/text_box.h"
#include "widgets/text_edit.h"
#include "widgets/vlist.h"

#include <functional>
#include <typeinfo>

namespace {

// The kinds the screens' code takes their children as.
enum class Kind {
    Plain, // "node": shown and hidden only
    Text, // "text"
    Edit, // "edit"
    Button,
    List,
    Progress,
};

struct Child {
    const char16_t* id;
    Kind kind;
};

// skin is a name from s_skins, name a named node of that skin, and children the ids looked up with
// find_element. An empty list only requires that the node can be built.
struct Node {
    const char* skin;
    const char16_t* name;
    std::vector<Child> children;
};

// Every node the screens bind, with the children they find in it.
const Node s_nodes[] = {
    { "default", u"FormMain", { { u"list", Kind::List }, { u"btnNew", Kind::Button }, { u"btnMenu", Kind::Button } } },
    { "default", u"ChatItem",
        { { u"title", Kind::Text }, { u"body", Kind::Text }, { u"unread", Kind::Text }, { u"day", Kind::Text },
            { u"unread_exists", Kind::Plain }, { u"no_unread", Kind::Plain } } },
    { "default", u"SkinReloader", {} },
    { "default", u"FormAbout",
        { { u"caption", Kind::Text }, { u"text", Kind::Text }, { u"btnOk", Kind::Button },
            { u"btnCancel", Kind::Button } } },
    { "default", u"FormChat",
        { { u"title", Kind::Text }, { u"btnCopy", Kind::Button }, { u"copy_label", Kind::Text },
            { u"copy_list", Kind::Text }, { u"symbols", Kind::Text }, { u"list", Kind::List }, { u"edit", Kind::Edit },
            { u"btnSend", Kind::Button }, { u"btnMenu", Kind::Button }, { u"btnClose", Kind::Button } } },
    { "default", u"SMSItem",
        { { u"body", Kind::Text }, { u"day", Kind::Text }, { u"time", Kind::Text }, { u"day_node", Kind::Plain },
            { u"incoming", Kind::Plain }, { u"sent", Kind::Plain }, { u"drafts", Kind::Plain },
            { u"outbox", Kind::Plain } } },
    { "default", u"FormContacts",
        { { u"title", Kind::Text }, { u"list", Kind::List }, { u"edit", Kind::Edit }, { u"btnClose", Kind::Button },
            { u"btnWrite", Kind::Button }, { u"btnAdd", Kind::Button } } },
    { "default", u"ContactItem",
        { { u"title", Kind::Text }, { u"number", Kind::Text }, { u"type", Kind::Text }, { u"active", Kind::Plain },
            { u"checkbox", Kind::Plain }, { u"checkbox_place", Kind::Plain } } },
    { "default", u"Menu", { { u"panel", Kind::Plain }, { u"caption", Kind::Text }, { u"vlist", Kind::List } } },
    { "default", u"MenuElement",
        { { u"#text", Kind::Text }, { u"separator", Kind::Plain }, { u"checked", Kind::Plain } } },
    { "default", u"MenuElementRed",
        { { u"#text", Kind::Text }, { u"separator", Kind::Plain }, { u"checked", Kind::Plain } } },
    { "default", u"MenuElementDisabled",
        { { u"#text", Kind::Text }, { u"separator", Kind::Plain }, { u"checked", Kind::Plain } } },
    { "default", u"MenuElementRedDisabled",
        { { u"#text", Kind::Text }, { u"separator", Kind::Plain }, { u"checked", Kind::Plain } } },
    { "default", u"FormLink",
        { { u"caption", Kind::Text }, { u"text", Kind::Text }, { u"btnInstall", Kind::Button },
            { u"btnAbout", Kind::Button }, { u"btnCancel", Kind::Button } } },
    { "alert", u"FormAlert",
        { { u"title", Kind::Text }, { u"message", Kind::Text }, { u"btnView", Kind::Button },
            { u"btnCancel", Kind::Button } } },
    { "splash", u"FormSplash", { { u"progress", Kind::Progress } } },
};

// The screens among them (placed on the whole screen) and the rows (placed
// at the screen's width and their own height).
const char16_t* const s_screens[]
    = { u"FormMain", u"FormAbout", u"FormChat", u"FormContacts", u"Menu", u"FormLink", u"FormAlert", u"FormSplash" };
// All of these come from the default skin, which is the only one the row test loads.
const char16_t* const s_rows[] = { u"ChatItem", u"SMSItem", u"ContactItem", u"MenuElement", u"MenuElementRed",
    u"MenuElementDisabled", u"MenuElementRedDisabled" };

// Plain compares the exact class, so any derived widget fails it; the other kinds accept derived
// classes. Text turns down a TextEdit explicitly, so an edit box can't stand where a text is
// expected.
bool is_kind(Element& element, Kind kind)
{
    switch (kind) {
    case Kind::Plain:
        return typeid(element) == typeid(Element);
    case Kind::Text:
        return dynamic_cast<TextBox*>(&element) && !dynamic_cast<TextEdit*>(&element);
    case Kind::Edit:
        return dynamic_cast<TextEdit*>(&element) != nullptr;
    case Kind::Button:
        return dynamic_cast<Button*>(&element) != nullptr;
    case Kind::List:
        return dynamic_cast<VList*>(&element) != nullptr;
    case Kind::Progress:
        return dynamic_cast<ProgressBar*>(&element) != nullptr;
    }
    return false;
}

// Compares contents, not pointers, because known.name meets a string_view. Gives null for an
// unlisted node; the caller turns the result into a std::string, which needs a real pointer, so
// each name in s_screens must also have a row in s_nodes.
const char* skin_of(std::u16string_view node)
{
    for (const Node& known : s_nodes) {
        if (known.name == node)
            return known.skin;
    }
    return nullptr;
}

// Goes depth first, the parent before its children, and starts with the element passed in, so a
// form itself is visited too.
void walk(Element& element, const std::function<void(Element&)>& visit)
{
    visit(element);
    for (const std::unique_ptr<Element>& child : element.children())
        walk(*child, visit);
}

std::string where(const Element& element)
{
    return "element " + host::to_utf8(element.id()) + " at " + std::to_string(element.x()) + ","
        + std::to_string(element.y()) + " size " + std::to_string(element.width()) + "x"
        + std::to_string(element.height());
}

struct Screen {
    int width;
    int height;
    int dpi;
    int scale;
};
// These must match what SkinsTest::load derives from the dpi: below 192 it loads for 240x320, from
// 192 up for 480x640. Another size here would place forms on a screen the skin was not loaded for.
constexpr Screen s_sizes[] = { { 240, 320, 96, 1 }, { 480, 640, 192, 2 } };

class SkinNodesTest : public SkinsTest { };

TEST_F(SkinNodesTest, EveryNodeTheScreensBindHasItsChildrenOfTheirKinds)
{
    for (const Screen& size : s_sizes) {
        std::map<std::string, Properties*> skins;
        // load hands back a reference to an object held by unique_ptr in m_loaded, so these
        // addresses stay good when later loads grow the vector.
        for (const char* skin : s_skins)
            skins[skin] = &load(skin, size.dpi);
        for (const Node& node : s_nodes) {
            SCOPED_TRACE(host::to_utf8(node.name) + " at " + std::to_string(size.dpi) + " dpi");
            Form form;
            try {
                ASSERT_TRUE(form.load_named(*skins[node.skin], node.name));
            } catch (const NodeNotFound& error) {
                FAIL() << host::to_utf8(error.text());
            } catch (const NodeNotRegistered& error) {
                FAIL() << host::to_utf8(error.text());
            }
            for (const Child& child : node.children) {
                SCOPED_TRACE(host::to_utf8(child.id));
                Element* found = form.find_element(child.id);
                ASSERT_NE(found, nullptr);
                EXPECT_TRUE(is_kind(*found, child.kind)) << typeid(*found).name();
            }
        }
        // The values the screens read from nodes of their own.
        Properties& main = *skins["default"];
        for (const char16_t* holder : { u"cursor_color", u"filtered_color" }) {
            SkinRecord record = main.find_named_node(holder);
            ASSERT_TRUE(record) << host::to_utf8(holder);
            // Used as the fallback when the node has no colour. None of its parts is 255, so a
            // missing attribute can't pass for an opaque colour.
            Colour unset { 1, 2, 3, 4 };
            EXPECT_EQ(main.get_colour(record, u"color", unset).alpha, 255) << host::to_utf8(holder);
        }
    }
}

TEST_F(SkinNodesTest, ScreensStayOnTheScreenAndTheirButtonsAreBigEnoughForAFinger)
{
    for (const Screen& size : s_sizes) {
        std::map<std::string, Properties*> skins;
        for (const char* skin : s_skins)
            skins[skin] = &load(skin, size.dpi);
        for (const char16_t* name : s_screens) {
            SCOPED_TRACE(host::to_utf8(name) + " at " + std::to_string(size.dpi) + " dpi");
            Form form;
            ASSERT_TRUE(form.load_named(*skins[skin_of(name)], name));
            // The buttons the screens show only now and then, shown.
            walk(form, [](Element& element) {
                // Elements that are not effectively visible are skipped in the checks below, so a
                // button left hidden would escape the size rule.
                if (dynamic_cast<Button*>(&element))
                    element.set_visible(true);
            });
            form.set_visible(true);
            form.place_x(0, size.width);
            form.place_y(0, size.height);
            walk(form, [&](Element& element) {
                if (!element.effectively_visible())
                    return;
                EXPECT_GE(element.x(), 0) << where(element);
                EXPECT_GE(element.y(), 0) << where(element);
                // The right edge may touch the border: on a screen 240 wide, x 200 with width 40
                // passes and width 41 does not.
                EXPECT_LE(element.x() + element.width(), size.width) << where(element);
                EXPECT_LE(element.y() + element.height(), size.height) << where(element);
                if (dynamic_cast<Button*>(&element)) {
                    // 32 pixels at 96 dpi and 64 at 192 are both a third of an inch, so the rule
                    // asks for the same real size on either screen.
                    EXPECT_GE(element.width(), 32 * size.scale) << where(element);
                    EXPECT_GE(element.height(), 32 * size.scale) << where(element);
                }
            });
        }
    }
}

TEST_F(SkinNodesTest, LongTextsStayInsideTheirRows)
{
    const std::u16string long_text = u"Константин Константинопольский-Заде, очень длинное имя и ещё более длинное "
                                     u"сообщение, которое никак не помещается в одну строку списка";
    for (const Screen& size : s_sizes) {
        Properties& main = load("default", size.dpi);
        for (const char16_t* name : s_rows) {
            SCOPED_TRACE(host::to_utf8(name) + " at " + std::to_string(size.dpi) + " dpi");
            Form row;
            ASSERT_TRUE(row.load_named(main, name));
            // Everything the screens may show, with the longest texts.
            walk(row, [&](Element& element) {
                // Ids that start with # keep the visibility the skin gave them, though their text
                // is still replaced below. The test for an empty id comes first so that [0] is
                // read only when there is a character.
                if (!element.id().empty() && element.id()[0] != u'#')
                    element.set_visible(true);
                if (!element.id().empty())
                    row.set_text(element.id(), long_text);
            });
            row.set_visible(true);
            // Gives the row only a width; its height comes out of the fit, so texts and visibility
            // have to be set before this.
            row.fit_width(size.width);
            EXPECT_GT(row.height(), 0);
            walk(row, [&](Element& element) {
                if (!dynamic_cast<TextBox*>(&element) || !element.effectively_visible())
                    return;
                EXPECT_GE(element.x(), 0) << where(element);
                EXPECT_LE(element.x() + element.width(), size.width) << where(element);
                EXPECT_GE(element.y(), 0) << where(element);
                EXPECT_LE(element.y() + element.height(), row.height()) << where(element);
            });
        }
    }
}

TEST_F(SkinNodesTest, PicturesWithClearPixelsAreNeverCopiedOpaque)
{
    // A picture element without an alpha copies its clear pixels as they are
    // stored: the key colour, magenta. Every picture of these skins has clear
    // or half-clear pixels, so each is drawn with an alpha.
    for (const char* skin : s_skins) {
        Properties& properties = load(skin, 96);
        // Goes through the names in the skin itself rather than s_nodes, so a newly added node is
        // checked without a change here. It also means that each named node has to build as a
        // form, including holders of a single value such as cursor_color.
        for (const SkinNamedNode& node : properties.image().named_nodes()) {
            Form form;
            ASSERT_TRUE(form.load_named(properties, node.name));
            walk(form, [&](Element& element) {
                auto* image = dynamic_cast<ImageElement*>(&element);
                if (image) {
                    // An alpha of -1 stands for none set, the case that copies pixels as stored;
                    // any other value passes.
                    EXPECT_NE(image->alpha(), -1) << skin << ": " << host::to_utf8(node.name) << ": " << where(element);
                }
            });
        }
    }
}

}
