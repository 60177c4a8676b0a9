/*
 * Tests element trees, some loaded from a skin and others put together by hand. For a loaded tree,
 * screen_skin() describes the nodes, ElementTest::load() writes them to the temporary device and
 * reads them into m_properties, and Form::load_named() then builds one named node with its
 * children. A hand-built tree starts from a root on the stack, and each new element is attached to
 * the parent given to its constructor, which owns it from then on. Such a tree has to be placed
 * with put() or show_form() before its sizes or pixels mean anything. Drawing goes to a 16-bit
 * RenderSurface, and the tests compare single pixels just inside and just outside an expected
 * edge.
 */
#include "engine_fixture.h"
#include "skin/clip_element.h"
#include "skin/color_element.h"
#include "skin/image_element.h"
#include "skin/old_text_element.h"
#include "skin/skin_errors.h"
#include "skin/table_element.h"
#include "draw/bitmap_picture.h"
#include "draw/blit.h"

namespace {

// Texts of a test skin, by index.
class Texts {
public:
    // Answers the text's index, adding it at the end only if it is not there yet, so equal texts
    // share one index. In screen_skin() CENTER gets 0 and MAX_SIDE gets 1, while the clip node's
    // id and type, both "clip", get the same number. The index is cut to 16 bits, so a list must
    // stay within 65536 texts.
    uint16_t operator()(const std::u16string& text)
    {
        for (size_t i = 0; i < m_texts.size(); ++i) {
            if (m_texts[i] == text)
                return uint16_t(i);
        }
        m_texts.push_back(text);
        return uint16_t(m_texts.size() - 1);
    }
    const std::vector<std::u16string>& all() const { return m_texts; }

private:
    std::vector<std::u16string> m_texts;
};

// A screen with one child of each kind the engine builds.
TestSkin screen_skin()
{
    // Collects texts while the nodes are described; the attributes hold only the indexes it
    // answers.
    Texts t;
    TestNode screen { u"Screen", {}, {} };
    screen.attributes = {
        integer_attribute(u"cache", 1),
        integer_attribute(u"cache_alpha", 128),
        integer_attribute(u"table_ratio", 2),
        point_attribute(u"border_max", 1, 2),
        point_attribute(u"border_min", 3, 4),
        point_attribute(u"design_size", 100, 50),
        text_attribute(u"anchor_x", t(u"CENTER")),
        text_attribute(u"anchor_y", t(u"MAX_SIDE")),
        text_attribute(u"id", t(u"screen")),
        text_attribute(u"visibility_animation", t(u"scale")),
        color_attribute(u"outside_color", 9, 8, 7),
    };
    TestNode fill { u"", {}, {} };
    fill.attributes = { text_attribute(u"id", t(u"fill")), text_attribute(u"type", t(u"color")),
        color_attribute(u"color", 255, 255, 255) };
    // The last pair of src, 4 and 3, is the picture's end and matches the 4 x 3 bitmap that load()
    // writes. The final 0 is the index into skin.pictures, just as the label's font 0 is the first
    // entry of skin.fonts.
    TestNode picture { u"", {}, {} };
    picture.attributes
        = { integer_attribute(u"alpha", 128), integer_attribute(u"grow", 1), text_attribute(u"id", t(u"pic")),
              text_attribute(u"type", t(u"image")), picture_attribute(u"src", { 0, 0, 1, 1, 3, 2, 4, 3 }, 0) };
    TestNode label { u"", {}, {} };
    label.attributes = { integer_attribute(u"grow", 1), integer_attribute(u"wrap", 1), font_attribute(u"font", 0),
        text_attribute(u"halign", t(u"LEFT")), text_attribute(u"id", t(u"label")), text_attribute(u"text", t(u"Send")),
        text_attribute(u"type", t(u"oldtext")), text_attribute(u"valign", t(u"BOTTOM")),
        color_attribute(u"color", 1, 2, 3) };
    // Nodes are values and are copied into their parent's list, so a node must be complete before
    // it is put there. This one is used twice, under row and under Other.
    TestNode cell { u"", { text_attribute(u"id", t(u"cell")), text_attribute(u"type", t(u"node")) }, {} };
    TestNode row { u"", { text_attribute(u"id", t(u"row")), text_attribute(u"type", t(u"htable")) }, { cell } };
    TestNode clip { u"", { text_attribute(u"id", t(u"clip")), text_attribute(u"type", t(u"clip")) }, {} };
    TestNode hidden { u"", {}, {} };
    hidden.attributes = { integer_attribute(u"visible", 0), text_attribute(u"id", t(u"hidden")),
        text_attribute(u"type", t(u"vtable")) };
    screen.children = { fill, picture, label, row, clip, hidden };

    // Has no point attributes and no cache on purpose: loading it over Screen shows which values
    // survive and which fall back.
    TestNode other { u"Other", {}, {} };
    other.attributes = { integer_attribute(u"visible", 1), text_attribute(u"id", t(u"other")) };
    other.children = { cell };
    // Its only child has a weight but no type, which leaves the registry nothing to look up.
    TestNode untyped { u"Untyped", {}, { TestNode { u"", { integer_attribute(u"weight", 7) }, {} } } };

    TestSkin skin;
    skin.pictures = { u"pic" };
    skin.fonts = { u"10 0 0 0 Tahoma" };
    // Must come after the last t(...) call, because this is a copy: a text added later would have
    // an index past the end of the skin's list.
    skin.texts = t.all();
    skin.nodes = { screen, other, untyped };
    return skin;
}

class ElementTest : public EngineTest {
protected:
    // Writes the bitmap first, so that it is on the device before the skin naming it is loaded. A
    // failed load is reported with EXPECT_TRUE because gtest's ASSERT macros return without a
    // value and cannot be used in a function that answers a reference.
    Properties& load(int dpi = 96)
    {
        write_picture("pic", 4, 3);
        EXPECT_TRUE(m_properties.load_skin(build_skin("screen", screen_skin()), metrics_at(dpi)));
        return m_properties;
    }

    // Outlives the forms, which are locals of the test bodies, and is destroyed before m_device,
    // the base class's member holding the files it was loaded from.
    Properties m_properties;
};

// Counts what the tree asks of it.
class Counter : public Element {
public:
    explicit Counter(Element* parent)
        : Element(parent)
    {
    }
    // Passes the tick on to Element, so that counting does not replace the normal behaviour.
    void tick(double seconds) override
    {
        ticks.push_back(seconds);
        Element::tick(seconds);
    }
    // Fills the element's whole size with pure blue, which is 0x001F in 565 format. That is the
    // value the tests look for to see where a Counter was drawn.
    void draw_content(DrawTarget& target, Point offset) override
    {
        ++drawn;
        fill_rect(target, offset, size(), Colour { 0, 0, 255, 255 });
    }
    std::vector<double> ticks;
    int drawn = 0;
};

// The pixel as stored, in 565 format: 0xF800 is full red, 0x07E0 full green and 0x001F full blue.
// The surface must have been given a size first, since its pixels are dereferenced here.
uint16_t pixel(const RenderSurface& surface, int x, int y)
{
    return surface.surface()->pixel(x, y);
}

TEST_F(ElementTest, LoadReadsTheBaseAttributesAndBuildsEveryChildByItsType)
{
    // 192 dpi is twice the 96 that load() uses by default, so lengths double: border_min 3, 4
    // becomes 6, 8, design_size 100, 50 becomes 200, 100 and the picture's end 4, 3 becomes 8, 6.
    // Plain numbers such as table_ratio and alpha stay as written.
    Properties& properties = load(192);
    Form form;
    ASSERT_TRUE(form.load_named(properties, u"Screen"));
    EXPECT_EQ(form.id(), u"screen");
    EXPECT_EQ(form.anchor_x(), AnchorMode::Center);
    EXPECT_EQ(form.anchor_y(), AnchorMode::MaxSide);
    EXPECT_EQ(form.border_min(), (Point { 6, 8 }));
    EXPECT_EQ(form.border_max(), (Point { 2, 4 }));
    EXPECT_EQ(form.design_size(), (Point { 200, 100 }));
    EXPECT_EQ(form.table_ratio(), 2);
    EXPECT_TRUE(form.cached());
    ASSERT_NE(form.visibility_animation(), nullptr);
    EXPECT_EQ(form.outside_colour(), (Colour { 9, 8, 7, 255 }));
    EXPECT_FALSE(form.visible()); // a form waits for the forms stack to show it

    // Fatal, unlike the checks around it, because the lines below index the children up to 5.
    ASSERT_EQ(form.children().size(), 6u);
    EXPECT_NE(dynamic_cast<ColorElement*>(form.children()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<ImageElement*>(form.children()[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<OldTextElement*>(form.children()[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<HTable*>(form.children()[3].get()), nullptr);
    EXPECT_NE(dynamic_cast<ClipElement*>(form.children()[4].get()), nullptr);
    EXPECT_NE(dynamic_cast<VTable*>(form.children()[5].get()), nullptr);
    EXPECT_FALSE(form.children()[5]->visible());
    EXPECT_EQ(form.children()[3]->children()[0]->id(), u"cell");
    for (const auto& child : form.children()) {
        EXPECT_EQ(child->parent(), &form);
        EXPECT_EQ(child->root(), &form);
    }

    auto* fill = static_cast<ColorElement*>(form.find_element(u"fill"));
    EXPECT_EQ(fill->colour(), (Colour { 255, 255, 255, 255 }));
    auto* picture = static_cast<ImageElement*>(form.find_element(u"pic"));
    EXPECT_EQ(picture->alpha(), 128);
    EXPECT_TRUE(picture->grow());
    EXPECT_EQ(picture->picture().end, (Point { 8, 6 }));
    auto* label = static_cast<OldTextElement*>(form.find_element(u"label"));
    EXPECT_EQ(label->text(), u"Send");
    EXPECT_EQ(label->font(), properties.fonts()[0]);
    EXPECT_EQ(label->halign(), HAlign::Left);
    EXPECT_EQ(label->valign(), VAlign::Bottom);
    EXPECT_EQ(label->colour(), (Colour { 1, 2, 3, 255 }));
    EXPECT_TRUE(label->grow());
    EXPECT_TRUE(label->wrap());
}

TEST_F(ElementTest, ANodeKeepsItsPointsWhenItsNewNodeHasNone)
{
    Properties& properties = load();
    Form form;
    ASSERT_TRUE(form.load_named(properties, u"Screen"));
    ASSERT_TRUE(form.load_named(properties, u"Other"));
    EXPECT_EQ(form.id(), u"other");
    // Screen's design size, unscaled at 96 dpi. Other does not name one, so the value from the
    // first load stays, whereas the cache flag goes back to false and the children are replaced.
    EXPECT_EQ(form.design_size(), (Point { 100, 50 }));
    EXPECT_FALSE(form.cached());
    // Other sets visible to 1 itself; Screen has no such attribute, and a form loaded from it
    // stays hidden.
    EXPECT_TRUE(form.visible());
    ASSERT_EQ(form.children().size(), 1u);
    EXPECT_EQ(form.children()[0]->id(), u"cell");
}

TEST_F(ElementTest, LoadNamedRebuildsOrAnswersFalse)
{
    Properties& properties = load();
    // The count covers all live elements, not just this form's, so the test compares differences
    // from this starting value.
    int32_t before = Element::live_count();
    {
        Form form;
        ASSERT_TRUE(form.load_named(properties, u"Screen"));
        int32_t built = Element::live_count();
        // The form itself, its six children and the cell inside row.
        EXPECT_EQ(built - before, 1 + 6 + 1);
        EXPECT_FALSE(form.load_named(properties, u"Absent"));
        EXPECT_EQ(form.children().size(), 6u); // untouched
        ASSERT_TRUE(form.load_named(properties, u"Screen"));
        // The same count after a second load means the first set of children was destroyed, not
        // kept beside the new one. The count after the block shows the same for the form's
        // destruction.
        EXPECT_EQ(Element::live_count(), built);
    }
    EXPECT_EQ(Element::live_count(), before);
}

TEST_F(ElementTest, ANodeWithoutTypeCannotBeBuilt)
{
    Properties& properties = load();
    Form form;
    // Caught by hand instead of with EXPECT_THROW so that the name carried by the exception can be
    // checked too.
    try {
        form.load_named(properties, u"Untyped");
        FAIL() << "no exception";
    } catch (const NodeNotRegistered& error) {
        EXPECT_EQ(error.type_name, u"");
    }
}

TEST_F(ElementTest, TheRegistryRefusesDuplicatesAndUnknownNames)
{
    EXPECT_TRUE(ElementRegistry::is_registered(u"node"));
    try {
        ElementRegistry::register_element_type(u"node", [](Element* parent) { return new Element(parent); });
        FAIL() << "no exception";
    } catch (const NodeAlreadyRegistered& error) {
        EXPECT_EQ(error.type_name, u"node");
    }
    Element root(nullptr);
    // Differs from the registered "node" only in its capital letter: type names are matched
    // exactly.
    EXPECT_THROW(ElementRegistry::create_element(u"Node", &root), NodeNotRegistered);
    ElementRegistry::register_element_type(u"probe", [](Element* parent) { return new Counter(parent); });
    Element* made = ElementRegistry::create_element(u"probe", &root);
    EXPECT_NE(dynamic_cast<Counter*>(made), nullptr);
    EXPECT_EQ(root.children().back().get(), made);
    // The registry is static and TearDown removes only the skin engine's own kinds, so a kind
    // added by a test has to be removed by that test or it stays for the next ones. The second
    // call checks that removing an absent name does nothing.
    ElementRegistry::unregister_element_type(u"probe");
    ElementRegistry::unregister_element_type(u"probe");
    EXPECT_THROW(ElementRegistry::create_element(u"probe", &root), NodeNotRegistered);
}

TEST_F(ElementTest, FindElementPrefersADirectChild)
{
    Element root(nullptr);
    Element* first = new Element(&root);
    Element* deep = new Element(first);
    deep->set_id(u"target");
    Element* second = new Element(&root);
    second->set_id(u"target");
    // A plain depth-first search would meet deep first, as it lies under the earlier child. The
    // direct child wins all the same, and deep is found only when the search starts at first.
    EXPECT_EQ(root.find_element(u"target"), second);
    EXPECT_EQ(first->find_element(u"target"), deep);
    EXPECT_EQ(root.find_element(u"absent"), nullptr);
    EXPECT_EQ(root.find_element(u"TARGET"), nullptr);
}

TEST_F(ElementTest, ShowingAParentAgainRestoresExactlyTheChildrenThatWereVisible)
{
    Element root(nullptr);
    root.set_visible(true);
    Element* parent = new Element(&root);
    Element* shown = new Element(parent);
    Element* hidden = new Element(parent);
    Element* grandchild = new Element(shown);
    hidden->set_visible(false);

    parent->set_visible(false);
    // Each element keeps its own flag apart from the effective state, which also depends on its
    // ancestors. Hiding the parent changes only the effective state of those below, and that is
    // how hidden can stay hidden when the parent returns.
    for (Element* element : { shown, hidden, grandchild })
        EXPECT_FALSE(element->effectively_visible());
    EXPECT_TRUE(shown->visible());
    EXPECT_TRUE(grandchild->visible());
    EXPECT_FALSE(hidden->visible());

    parent->set_visible(true);
    EXPECT_TRUE(shown->effectively_visible());
    EXPECT_TRUE(grandchild->effectively_visible());
    EXPECT_FALSE(hidden->effectively_visible());

    // A child built under a hidden element starts hidden with it.
    parent->set_visible(false);
    Element* late = new Element(parent);
    EXPECT_FALSE(late->effectively_visible());
    parent->set_visible(true);
    EXPECT_TRUE(late->effectively_visible());
}

TEST_F(ElementTest, EnablementFollowsTheSamePattern)
{
    Element root(nullptr);
    Element* parent = new Element(&root);
    Element* child = new Element(parent);
    Element* off = new Element(parent);
    off->set_enabled(false);
    parent->set_enabled(false);
    EXPECT_FALSE(child->effectively_enabled());
    EXPECT_TRUE(child->enabled());
    Element* late = new Element(parent);
    // Created while the parent is disabled, so it starts effectively disabled although its own
    // flag is on, and it follows the parent back below.
    EXPECT_FALSE(late->effectively_enabled());
    parent->set_enabled(true);
    EXPECT_TRUE(child->effectively_enabled());
    EXPECT_TRUE(late->effectively_enabled());
    EXPECT_FALSE(off->effectively_enabled());
}

TEST_F(ElementTest, ADisabledElementIsDrawnButGetsNoInput)
{
    // Declared before the form because the probe keeps a reference to it: locals are destroyed in
    // reverse order, so the form and its probe go first.
    std::vector<std::string> journal;
    Form form;
    auto* colour = new ColorElement(&form);
    colour->set_colour({ 255, 255, 255, 255 });
    Probe* probe = new Probe(colour, "probe", journal);
    show_form(form, { 20, 20 });
    colour->set_enabled(false);

    RenderSurface target;
    target.recreate({ 20, 20 });
    form.draw(target, { 0, 0 });
    EXPECT_EQ(pixel(target, 10, 10), 0xFFFF);

    PointerEvent press;
    press.x = press.y = 10;
    press.pressed = true;
    // The point 10, 10 lies within the 20 x 20 form. The probe would take the press and note it,
    // so both the false answer and the empty journal show that input stops at its disabled parent.
    EXPECT_FALSE(form.on_pointer_button(press));
    EXPECT_FALSE(form.on_key(KeyEvent { 13, true, true }));
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(probe->is_active());
}

TEST_F(ElementTest, ACachedElementRedrawsOnlyWhenSomethingBelowAsked)
{
    Element root(nullptr);
    root.set_visible(true);
    root.set_cached(true);
    Counter* counter = new Counter(&root);
    put(root, 0, 0, 8, 6);
    RenderSurface target;
    target.recreate({ 10, 10 });

    root.draw(target, { 2, 2 });
    EXPECT_EQ(counter->drawn, 1);
    EXPECT_EQ(root.cache().size(), (Point { 8, 6 }));
    EXPECT_EQ(pixel(target, 2, 2), 0x001F);
    EXPECT_EQ(pixel(target, 1, 1), 0x0000);
    EXPECT_FALSE(root.redraw_requested());

    root.draw(target, { 2, 2 });
    // Still 1: the second draw copied the cache without calling draw_content. A mark_redraw() on
    // the child then reaches the cached root and makes the next draw render again.
    EXPECT_EQ(counter->drawn, 1);
    counter->mark_redraw();
    root.draw(target, { 2, 2 });
    EXPECT_EQ(counter->drawn, 2);

    // Hidden, the cache gives its pixels back; shown again it is rebuilt.
    int32_t pixels = render_pixel_count();
    root.set_visible(false);
    // The cache measured 8 x 6, which is 48 pixels.
    EXPECT_EQ(render_pixel_count(), pixels - 48);
    root.set_visible(true);
    root.draw(target, { 2, 2 });
    EXPECT_EQ(counter->drawn, 3);
}

TEST_F(ElementTest, TheCacheStartsAsTheKeyColour)
{
    Element root(nullptr);
    Counter* counter = new Counter(&root);
    put(root, 0, 0, 6, 6);
    counter->set_anchor(AnchorMode::MinSideNoSize, AnchorMode::MinSideNoSize);
    counter->set_design_size({ 2, 2 });
    // Placed again because the new anchor and design size take effect only in a layout. From the
    // first put() the counter would still fill all 6 x 6 pixels, and 5, 5 would be blue instead of
    // the key colour.
    put(root, 0, 0, 6, 6);
    RenderSurface& cache = root.render_to_cache();
    EXPECT_EQ(pixel(cache, 0, 0), 0x001F);
    EXPECT_EQ(pixel(cache, 5, 5), KEY_COLOUR);
}

TEST_F(ElementTest, ShowAnimatedPlaysTheVisibilityAnimation)
{
    Element root(nullptr);
    root.set_visible(true);
    Element* panel = new Element(&root);
    Counter* counter = new Counter(panel);
    put(root, 0, 0, 10, 10);
    panel->set_visible(false);

    // Without an animation it only shows and hides.
    panel->show_animated(true);
    EXPECT_TRUE(panel->visible());
    panel->show_animated(false);
    EXPECT_FALSE(panel->visible());

    panel->set_visibility_animation(Transition::create(u"right"));
    panel->show_animated(true);
    ASSERT_TRUE(panel->visibility_animation()->is_running());
    EXPECT_EQ(panel->visibility_animation()->direction(), 1);
    EXPECT_EQ(panel->visibility_animation()->image(1).size(), (Point { 10, 10 }));
    EXPECT_TRUE(panel->cache().is_empty()); // the animation took the picture over

    // While it runs the children do not tick.
    root.tick(0.05);
    root.tick(0.05);
    EXPECT_TRUE(counter->ticks.empty());
    EXPECT_TRUE(panel->redraw_requested());
    // Two ticks of 0.05 s make half the way, so the whole animation takes 0.2 s.
    EXPECT_DOUBLE_EQ(panel->visibility_animation()->progress(), 0.5);

    // Hiding it now turns the animation round; it keeps drawing until it
    // ends: at progress 0.25 the picture has slid three quarters out.
    panel->show_animated(false);
    EXPECT_FALSE(panel->visible());
    EXPECT_EQ(panel->visibility_animation()->direction(), -1);
    RenderSurface target;
    target.recreate({ 10, 10 });
    root.tick(0.05);
    // Cleared before each draw, so that a blue pixel can only come from this frame.
    target.surface()->fill(0);
    root.draw(target, { 0, 0 });
    // At progress 0.25 the 10 pixel wide picture is shifted right by 7.5, so column 7 already
    // shows it and column 6 does not.
    EXPECT_EQ(pixel(target, 7, 5), 0x001F);
    EXPECT_EQ(pixel(target, 6, 5), 0);
    root.tick(0.05);
    EXPECT_FALSE(panel->visibility_animation()->is_running());
    target.surface()->fill(0);
    root.draw(target, { 0, 0 });
    EXPECT_EQ(pixel(target, 9, 5), 0);
    root.tick(0.05);
    // Five ticks were given in all, but only one reached the child; the others were used up by the
    // animation.
    EXPECT_EQ(counter->ticks.size(), 1u);
}

TEST_F(ElementTest, DumpLogsTheSubtree)
{
    EngineLog log(m_device);
    Element root(nullptr);
    root.set_id(u"root");
    root.set_design_size({ 3, 4 });
    Element* child = new Element(&root);
    child->set_id(u"child");
    put(root, 1, 2, 30, 40);
    root.set_cached(true);
    root.render_to_cache();
    root.dump(1);
    std::string text = log.text();
    // The child's position equals the root's 1, 2, so positions are not relative to the parent.
    // rs.size is the size of the cache: 30 x 40 for the root after render_to_cache(), and 0 x 0
    // for the child, which has none.
    EXPECT_NE(text.find("\t{root} position=1 2 size=30 40 design_size=3 4 rs.size=30 40\n"
                        "\t\t{child} position=1 2 size=30 40 design_size=0 0 rs.size=0 0\n"),
        std::string::npos)
        << text;
}

TEST_F(ElementTest, TheColourAndClipKindsDrawInsideTheirRectangles)
{
    Element root(nullptr);
    root.set_visible(true);
    auto* clip = new ClipElement(&root);
    clip->set_borders({ 2, 2 }, { 2, 2 });
    auto* colour = new ColorElement(clip);
    // The alpha is 0, yet the fill is expected to come out as solid red.
    colour->set_colour({ 255, 0, 0, 0 });
    colour->set_borders({ -5, -5 }, { -5, -5 }); // reaches out of the clip
    put(root, 0, 0, 10, 10);
    RenderSurface target;
    target.recreate({ 10, 10 });
    target.surface()->fill(0);
    root.draw(target, { 0, 0 });
    // The clip spans 2 to 8 in the 10 pixel root, and borders of -5 widen its child to the span -3
    // to 13, which is 16. Pixels 2 and 7 are the clip's first and last, 1 and 8 its neighbours
    // outside.
    EXPECT_EQ(colour->width(), 16);
    EXPECT_EQ(pixel(target, 2, 2), 0xF800);
    EXPECT_EQ(pixel(target, 7, 7), 0xF800);
    EXPECT_EQ(pixel(target, 1, 1), 0);
    EXPECT_EQ(pixel(target, 8, 8), 0);
    // Drawing the clip element must leave the target's own clip as it was, or whatever is drawn
    // next would be cut as well.
    EXPECT_EQ(target.clip_bottom_right(), (Point { 10, 10 }));
}

TEST_F(ElementTest, AnImageDrawsItsPictureAndGrowsToIt)
{
    auto pixels = host::PixelSurface::create(4, 3);
    pixels->fill(0x07E0);
    PictureRef ref;
    ref.picture = make_ref<BitmapPicture>(u"green", std::move(pixels));
    ref.end = ref.mid_end = { 4, 3 };
    Element root(nullptr);
    root.set_visible(true);
    auto* image = new ImageElement(&root);
    image->set_anchor(AnchorMode::MinSide, AnchorMode::MinSide);
    image->set_picture(ref);
    // Until it is told to grow, an image asks its parent for no room, whatever its picture's size.
    EXPECT_EQ(root.range_x(), (SizeRange { 0, 0 }));
    image->set_grow(true);
    EXPECT_EQ(root.range_x(), (SizeRange { 4, 4 }));
    EXPECT_EQ(root.range_y(), (SizeRange { 3, 3 }));
    put(root, 0, 0, 10, 10);
    // The root is 10 x 10, but the image is anchored to the near sides and keeps the size of its
    // picture. Hence pixel 3, 2 is its last one and 4, 2 is already outside.
    EXPECT_EQ(image->size(), (Point { 4, 3 }));
    RenderSurface target;
    target.recreate({ 10, 10 });
    target.surface()->fill(0);
    root.draw(target, { 0, 0 });
    EXPECT_EQ(pixel(target, 3, 2), 0x07E0);
    EXPECT_EQ(pixel(target, 4, 2), 0);
}

TEST_F(ElementTest, OldTextTakesItsTextAndGrowsWithIt)
{
    Properties& properties = load();
    Form form;
    ASSERT_TRUE(form.load_named(properties, u"Screen"));
    auto* label = static_cast<OldTextElement*>(form.find_element(u"label"));
    Point measured = label->font()->measure_box(u"Send");
    // Without this, a font that measured nothing would let the comparisons below pass as 0 equal
    // to 0.
    ASSERT_GT(measured.x, 0);
    EXPECT_EQ(label->range_x().preferred, measured.x);
    EXPECT_EQ(label->range_y(), (SizeRange { measured.y, measured.y }));

    // A finished layout clears the request, which lets the next check show that the request came
    // from set_text().
    put(form, 0, 0, 200, 100);
    EXPECT_FALSE(form.layout_requested());
    form.set_text(u"label", u"Send a much longer message");
    EXPECT_EQ(label->text(), u"Send a much longer message");
    EXPECT_TRUE(form.layout_requested());
    EXPECT_GT(label->range_x().preferred, measured.x);

    // Not its id: nothing changes; the same text: nothing to do.
    put(form, 0, 0, 200, 100);
    form.set_text(u"other", u"x");
    form.set_text(u"label", u"Send a much longer message");
    EXPECT_FALSE(form.layout_requested());
    EXPECT_EQ(label->text(), u"Send a much longer message");
}

TEST_F(ElementTest, OldTextIsTranslatedWhenLoaded)
{
    Properties& properties = load();
    // Has to come before load_named(), since the label's text is translated while the form is
    // built. The skin itself was loaded before and needs no second load.
    properties.replace_translations({ { u"Send", u"Отправить" } }, u"russian.lng");
    Form form;
    ASSERT_TRUE(form.load_named(properties, u"Screen"));
    EXPECT_EQ(static_cast<OldTextElement*>(form.find_element(u"label"))->text(), u"Отправить");
}

}
