/*
 * Tests the text box on two levels. TextBoxTest puts a box directly under a root element and uses
 * a fixed-width font that counts measurements and records drawn words, so widths, line breaks and
 * scroll limits can be worked out by hand. TextBoxSkinTest loads a box from a generated skin with
 * two floats and a real font, and checks drawing by counting pixels. Sizes come from place() in
 * the first and show_form() in the second. A pixel count needs the target filled with background
 * beforehand.
 */
#include "draw/bitmap_picture.h"
#include "draw/blit.h"
#include "draw/render_surface.h"
#include "host/orientation.h"
#include "skin/element_registry.h"
#include "skin/engine_fixture.h"
#include "text_test_font.h"
#include "widgets/text_box.h"

#include <gtest/gtest.h>

namespace {

constexpr Colour black { 0, 0, 0, 255 };
constexpr Colour red { 255, 0, 0, 255 };
// Differs from the green backdrop and from both float colours, so drawn pixels stand out.
constexpr uint16_t background = 0x4208;

PointerEvent stylus(int x, int y, uint32_t time, bool pressed)
{
    PointerEvent event;
    event.x = x;
    event.y = y;
    event.time = time;
    event.pressed = pressed;
    return event;
}

// A text box under a root, with a font of ten pixels a character.
class TextBoxTest : public testing::Test {
protected:
    TextBoxTest()
    {
        m_box = new TextBox(&m_root);
        m_box->set_font(m_font);
        m_box->set_alignment(HAlign::Left, VAlign::Top);
    }
    // Sizes the root only; the box gets its size through the layout.
    void place(int width, int height)
    {
        m_root.place_x(0, width);
        m_root.place_y(0, height);
    }
    void draw()
    {
        m_target.recreate({ 480, 100 });
        // The font keeps its record across draws, so clearing it leaves drawn() with the latest
        // draw only.
        m_font->drawn.clear();
        m_box->draw_content(m_target, m_box->position());
    }
    std::vector<std::u16string> drawn() const
    {
        std::vector<std::u16string> texts;
        for (const FixedFont::Drawn& drawn : m_font->drawn)
            texts.push_back(drawn.text);
        return texts;
    }

    RefPtr<FixedFont> m_font = FixedFont::make(10);
    Element m_root { nullptr };
    TextBox* m_box = nullptr;
    RenderSurface m_target;
};

TEST_F(TextBoxTest, ATextIsMeasuredOnceAndANewWidthOnlyBreaksTheLinesAgain)
{
    m_box->set_wrap(true);
    m_box->set_text(u"aaa bbb ccc");
    // Taken after set_text(), so the equal count at the end shows that neither a new width nor the
    // same text again measures anything.
    int measured = m_font->measured;
    place(80, 40);
    // aaa bbb takes 70 of the 80 pixels and ccc would make it 110, so it wraps; 200 holds all
    // three.
    EXPECT_EQ(m_box->text_layout().lines().size(), 2u);
    place(200, 40);
    EXPECT_EQ(m_box->text_layout().lines().size(), 1u);
    draw();
    m_box->set_text(u"aaa bbb ccc");
    EXPECT_EQ(m_font->measured, measured);
    EXPECT_EQ(drawn(), (std::vector<std::u16string> { u"aaa", u"bbb", u"ccc" }));
}

TEST_F(TextBoxTest, TextForTheBoxIdIsTakenAndPassedOnToTheChildren)
{
    m_box->set_id(u"body");
    auto* inner = new TextBox(m_box);
    inner->set_id(u"body");
    // The call on the root travels down the tree: the box takes the text because its id matches,
    // and still hands it to its child.
    m_root.set_text(u"body", u"hello");
    EXPECT_EQ(m_box->text(), u"hello");
    EXPECT_EQ(inner->text(), u"hello");
    m_root.set_text(u"title", u"other");
    EXPECT_EQ(m_box->text(), u"hello");
}

TEST_F(TextBoxTest, AppendedTextIsDrawnInItsOwnFontAndColourOnTheSameBaseline)
{
    RefPtr<FixedFont> big = FixedFont::make(12, 16, 4);
    place(300, 30);
    m_box->set_text(u"Ivan ");
    m_box->append_text(u"Pet", big, red);
    m_box->append_text(u"rov", m_font, black);
    EXPECT_EQ(m_box->text(), u"Ivan Petrov");
    draw();
    // Lists what m_font drew; Pet went through big and is checked there.
    ASSERT_EQ(drawn(), (std::vector<std::u16string> { u"Ivan", u"rov" }));
    ASSERT_EQ(big->drawn.size(), 1u);
    EXPECT_EQ(big->drawn[0].colour, red);
    // Five characters of ten pixels come first, the space included. rov follows after three more
    // of 12, at 86, so Petrov is drawn in two pieces without a gap.
    EXPECT_EQ(big->drawn[0].pos.x, 50);
    EXPECT_EQ(m_font->drawn[1].pos.x, 50 + 36);
    // The pieces differ in height, so their bottoms are compared after taking off each font's part
    // below the baseline, 2 and 4.
    EXPECT_EQ(m_font->drawn[0].pos.y + m_font->drawn[0].size.y - 2, big->drawn[0].pos.y + big->drawn[0].size.y - 4);

    // The same text set again comes back plain.
    m_box->set_text(u"Ivan Petrov");
    big->drawn.clear();
    draw();
    // The string equalled text() already, so comparing strings alone would have kept the styled
    // words.
    EXPECT_TRUE(big->drawn.empty());
    EXPECT_EQ(drawn(), (std::vector<std::u16string> { u"Ivan", u"Petrov" }));
}

TEST_F(TextBoxTest, AnAppendedBackdropIsDrawnBehindItsWordsOnly)
{
    constexpr uint16_t green = 0x07E0;
    auto pixels = host::PixelSurface::create(4, 4);
    ASSERT_TRUE(pixels);
    pixels->fill(green);
    PictureRef backdrop;
    backdrop.picture = make_ref<BitmapPicture>(u"mark", std::move(pixels));
    backdrop.mid_end = backdrop.end = { 4, 4 };

    place(300, 30);
    m_box->set_text(u"ab ");
    m_box->append_text(u"cd", m_font, red, backdrop);
    // draw() does not fill the target, which the count needs. Drawing at 0,0 also makes text and
    // target coordinates the same.
    m_target.recreate({ 300, 30 });
    m_target.surface()->fill(background);
    m_box->draw_content(m_target, { 0, 0 });
    int marked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            marked += m_target.surface()->pixel(x, y) == green;
    // "cd" at 30, 20 wide, the line 10 high.
    EXPECT_EQ(marked, 20 * 10);
    EXPECT_EQ(m_target.surface()->pixel(30, 0), green);
    // Column 29 belongs to the space after ab, which must stay clear.
    EXPECT_EQ(m_target.surface()->pixel(29, 0), background);
}

TEST_F(TextBoxTest, GrowingBoxesMeasureTheirText)
{
    struct Case {
        const char* name;
        bool wrap;
        bool grow;
        bool grow_min;
        SizeRange x;
        SizeRange y;
    };
    // Five lines of 10, the widest 40, when wrapped; one line of 160 when not.
    const Case cases[] = {
        { "fixed", true, false, false, { 0, 0 }, { 0, 0 } },
        { "grow", false, true, false, { 160, 0 }, { 10, 10 } },
        { "grow wrapped", true, true, false, { 40, 0 }, { 50, 20 } },
        { "grow_min wrapped", true, false, true, { 40, 40 }, { 50, 50 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One box serves all the cases, so each sets every option again and nothing carries over
        // from the one before.
        m_box->set_wrap(c.wrap);
        m_box->set_grow(c.grow, c.grow_min);
        // The unwrapped text has 16 characters, hence 160. For a growing box the first value of a
        // range is the full extent of the text; with grow_min the second equals it too.
        m_box->set_text(c.wrap ? u"aaaa\nbbb\ncc\nd\nee" : u"aaaa bbb cc d ee");
        place(50, 100);
        EXPECT_EQ(m_box->range_x(), c.x);
        EXPECT_EQ(m_box->range_y(), c.y);
    }
}

TEST_F(TextBoxTest, TheStylusScrollsATextThatDoesNotFit)
{
    m_box->set_wrap(true);
    m_box->set_text(u"a\nb\nc\nd\ne");
    // Five lines of 10 in a height of 20 leave 30 to scroll, the upper limit below.
    place(50, 20);
    EXPECT_TRUE(m_box->on_pointer_button(stylus(10, 10, 0, true)));
    m_box->on_pointer_move({ 10, 5, 10 }); // within the slop
    EXPECT_EQ(m_box->vscroll(), 0);
    m_box->on_pointer_move({ 10, -5, 20 });
    // From the press at 10 to -5 is 15: once the slop is passed, the distance inside it counts as
    // well.
    EXPECT_EQ(m_box->vscroll(), 15);
    draw();
    // Pixels 15 to 35 of the text are in view, so b and d are drawn although each is partly cut
    // off.
    EXPECT_EQ(drawn(), (std::vector<std::u16string> { u"b", u"c", u"d" }));
    m_box->on_pointer_move({ 10, -100, 30 });
    // The stylus is 110 above the press point, but the scroll stops at the end of the text.
    EXPECT_EQ(m_box->vscroll(), 30);
    m_box->on_pointer_move({ 40, 200, 40 });
    EXPECT_EQ(m_box->vscroll(), 0);
    EXPECT_EQ(m_box->hscroll(), 0); // wrapped text does not move sideways
    m_box->on_pointer_button(stylus(40, 200, 50, false));
    // The stylus is up, so this move must not scroll.
    m_box->on_pointer_move({ 10, -100, 60 });
    EXPECT_EQ(m_box->vscroll(), 0);

    // A single line moves sideways when it is left-aligned or centred.
    for (HAlign halign : { HAlign::Left, HAlign::Right }) {
        m_box->set_wrap(false);
        m_box->set_alignment(halign, VAlign::Top);
        m_box->set_text(u"aaaaaaaaaa bbbbbbbbbb");
        // Clears the -210 that the left-aligned pass leaves behind.
        m_box->set_hscroll(0);
        m_box->on_pointer_button(stylus(40, 5, 100, true));
        m_box->on_pointer_move({ 10, 5, 110 });
        // Moving left makes hscroll negative, whereas vscroll grows as the text moves up.
        EXPECT_EQ(m_box->hscroll(), halign == HAlign::Left ? -30 : 0);
        m_box->on_pointer_move({ -400, 5, 120 });
        // 440 to the left stops at -210, the width of all 21 characters, and not at the width less
        // the box.
        EXPECT_EQ(m_box->hscroll(), halign == HAlign::Left ? -210 : 0);
        m_box->on_pointer_button(stylus(-400, 5, 130, false));
    }
}

TEST_F(TextBoxTest, AShorterTextDoesNotLeaveTheBoxScrolledPastItsEnd)
{
    m_box->set_wrap(true);
    m_box->set_text(u"a\nb\nc\nd\ne");
    place(50, 20);
    m_box->set_vscroll(30);
    m_box->set_text(u"x\ny");
    // Two lines fill the 20 pixels exactly, so nothing is left to scroll and the old 30 is brought
    // back to 0.
    EXPECT_EQ(m_box->vscroll(), 0);
    draw();
    EXPECT_EQ(drawn(), (std::vector<std::u16string> { u"x", u"y" }));
}

TEST_F(TextBoxTest, TurningTheScreenMeasuresEveryWordAgainInItsOwnFont)
{
    RefPtr<FixedFont> big = FixedFont::make(12, 16, 4);
    m_box->set_text(u"ab ");
    m_box->append_text(u"cd", big, red);
    place(200, 20);
    int measured = big->measured;
    // The box hears of this without being called from here. Its words are measured again but not
    // rebuilt from plain text, so cd has to keep big as its font.
    host::notify_orientation_changed();
    EXPECT_GT(big->measured, measured);
    ASSERT_EQ(m_box->text_layout().words().size(), 2u);
    EXPECT_EQ(m_box->text_layout().words()[1].font.get(), big.get());
    EXPECT_EQ(m_box->text_layout().lines().size(), 1u);
}

// Text boxes built from a skin, with floats and a real font.
class TextBoxSkinTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        TextBox::register_type();
    }
    // Undoes SetUp() in reverse: the type goes before the engine.
    void TearDown() override
    {
        TextBox::unregister_type();
        EngineTest::TearDown();
    }

    // Text attributes hold indexes into skin.texts and the font attribute one into skin.fonts, so
    // the order of both lists matters. For example, type 0 is "text", id 2 is "box" and halign 5
    // is "LEFT".
    TestSkin skin()
    {
        auto colour_node = [](uint16_t id, int16_t width, int16_t height, uint8_t blue) {
            return TestNode { u"",
                { text_attribute(u"id", id), text_attribute(u"type", 1), point_attribute(u"design_size", width, height),
                    color_attribute(u"color", 0, 0, blue) },
                {} };
        };
        TestNode left = colour_node(3, 30, 25, 255);
        // A different blue from the left float's, so blue() counts the left one alone.
        TestNode right = colour_node(4, 50, 15, 128);
        TestNode box { u"",
            { color_attribute(u"color", 0, 0, 0), font_attribute(u"font", 0), integer_attribute(u"grow_min", 1),
                integer_attribute(u"wrap", 1), text_attribute(u"halign", 5), text_attribute(u"id", 2),
                text_attribute(u"text", 7), text_attribute(u"type", 0), text_attribute(u"valign", 6) },
            { left, right } };
        TestSkin skin;
        skin.fonts = { u"10 0 0 0 Tahoma" };
        skin.texts = { u"text", u"color", u"box", u"#left", u"#right", u"LEFT", u"BOTTOM",
            u"\u041F\u0440\u0438\u0432\u0435\u0442 world" };
        skin.nodes = { TestNode { u"Screen", { text_attribute(u"id", 2) }, { box } } };
        return skin;
    }

    TextBox& load(Form& form)
    {
        EXPECT_TRUE(m_properties.load_skin(build_skin("text", skin()), metrics_at(96)));
        EXPECT_TRUE(form.load_named(m_properties, u"Screen"));
        auto* box = dynamic_cast<TextBox*>(form.find_element(u"box"));
        EXPECT_NE(box, nullptr);
        return *box;
    }

    // Counts whatever differs from background, so it is only meaningful on a target filled with
    // that before drawing.
    static int inked(const RenderSurface& target, int x0, int y0, int x1, int y1)
    {
        return count_pixels(target, x0, y0, x1, y1, [](uint16_t pixel) { return pixel != background; });
    }
    // Pixels of the left float's colour.
    static int blue(const RenderSurface& target, int x0, int y0, int x1, int y1)
    {
        return count_pixels(target, x0, y0, x1, y1, [](uint16_t pixel) {
            // The flag bit is masked out so that only the colour is compared.
            return (pixel & ~SOLID_BIT) == to_565(Colour { 0, 0, 255, 255 });
        });
    }
    // The upper bounds are exclusive, so 0 to 30 and 30 to 60 share no column. A pixel that passes
    // the test adds one.
    template<typename Test>
    static int count_pixels(const RenderSurface& target, int x0, int y0, int x1, int y1, Test test)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += test(target.surface()->pixel(x, y));
        return count;
    }

    Properties m_properties;
};

TEST_F(TextBoxSkinTest, LoadReadsTheAttributesAndFindsTheFloats)
{
    Form form;
    TextBox& box = load(form);
    EXPECT_EQ(box.text(), u"\u041F\u0440\u0438\u0432\u0435\u0442 world");
    EXPECT_EQ(box.halign(), HAlign::Left);
    EXPECT_EQ(box.valign(), VAlign::Bottom);
    EXPECT_TRUE(box.wrap());
    // The skin sets only grow_min; grow follows from it.
    EXPECT_TRUE(box.grow());
    EXPECT_TRUE(box.grow_min());
    EXPECT_EQ(box.font()->desc().size, 10);
    ASSERT_NE(box.left_float(), nullptr);
    ASSERT_NE(box.right_float(), nullptr);
    EXPECT_EQ(box.left_float()->id(), u"#left");
}

TEST_F(TextBoxSkinTest, FloatsSitInTheTopCornersAndShareATooNarrowBox)
{
    Form form;
    TextBox& box = load(form);
    show_form(form, { 200, 100 });
    EXPECT_EQ(box.left_float()->position(), (Point { 0, 0 }));
    EXPECT_EQ(box.left_float()->size(), (Point { 30, 25 }));
    // The right float ends at the box's edge: 200 - 50 = 150.
    EXPECT_EQ(box.right_float()->position(), (Point { 150, 0 }));
    EXPECT_EQ(box.right_float()->size(), (Point { 50, 15 }));

    // 40 wide for 30 + 50: 15 and 25, in proportion.
    show_form(form, { 40, 100 });
    EXPECT_EQ(box.left_float()->size().x, 15);
    EXPECT_EQ(box.right_float()->position().x, 15);
    EXPECT_EQ(box.right_float()->size().x, 25);
}

TEST_F(TextBoxSkinTest, CyrillicAndLatinWordsAreMeasuredAndDrawnBesideTheFloats)
{
    Form form;
    TextBox& box = load(form);
    // The skin aligns to the bottom. At the top the first line lies beside the floats, which are
    // 25 and 15 high.
    box.set_alignment(HAlign::Left, VAlign::Top);
    show_form(form, { 200, 100 });
    const std::vector<TextWord>& words = box.text_layout().words();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, u"\u041F\u0440\u0438\u0432\u0435\u0442");
    // Exact widths depend on the real font, so only a floor of three pixels a letter is checked.
    EXPECT_GT(words[0].width, 6 * 3);
    EXPECT_GT(words[1].width, 5 * 3);
    // Beside the left float.
    EXPECT_EQ(box.text_layout().lines()[0].x, 30);

    RenderSurface target;
    target.recreate({ 200, 100 });
    target.surface()->fill(background);
    box.draw_content(target, { 0, 0 });
    EXPECT_EQ(blue(target, 0, 0, 30, 25), 30 * 25); // the left float
    // The line starts at 30, so the first word ends here and the second begins after the trailing
    // space.
    int cyrillic_end = 30 + words[0].width;
    EXPECT_GT(inked(target, 30, 0, cyrillic_end, 25), 0);
    EXPECT_GT(inked(target, cyrillic_end + words[0].trailing_width(), 0, cyrillic_end + 100, 25), 0);

    // Scrolled past the float's height, the float is no longer drawn.
    box.set_text(u"a\nb\nc\nd\ne\nf\ng\nh\ni\nj");
    show_form(form, { 200, 40 });
    // Of the float's 25 rows, 10 move out of view and 15 remain.
    box.set_vscroll(10);
    target.surface()->fill(background);
    box.draw_content(target, { 0, 0 });
    EXPECT_EQ(blue(target, 0, 0, 30, 25), 30 * 15); // moved up with the text
    box.set_vscroll(25);
    target.surface()->fill(background);
    box.draw_content(target, { 0, 0 });
    // Searches the whole target, so a float drawn in some other place would be found too.
    EXPECT_EQ(blue(target, 0, 0, 200, 40), 0);
}

TEST_F(TextBoxSkinTest, AnEmptyTextDrawsNothing)
{
    Form form;
    TextBox& box = load(form);
    show_form(form, { 200, 100 });
    // The floats draw their own colours, which inked() would count.
    for (auto* side : { box.left_float(), box.right_float() })
        side->set_visible(false);
    box.set_text(u"");
    RenderSurface target;
    target.recreate({ 200, 100 });
    target.surface()->fill(background);
    box.draw_content(target, { 0, 0 });
    EXPECT_EQ(inked(target, 0, 0, 200, 100), 0);
    EXPECT_EQ(box.content_height(), 0);
}

TEST_F(TextBoxSkinTest, TheTypeNameTextMakesATextBox)
{
    Element root(nullptr);
    // Finds the type by name only while it is registered, which SetUp() has done.
    Element* element = ElementRegistry::create_element(u"text", &root);
    EXPECT_NE(dynamic_cast<TextBox*>(element), nullptr);
}

}
