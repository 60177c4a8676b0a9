/*
 * Tests ScreenStack directly, with no Application or message loop around it. The test plays the
 * loop's part: advance() moves time on for ticks and transitions, and paint() draws one frame into
 * a shared surface whose pixels are then read. Dimming moves on with painted frames and
 * transitions with time, so the number of calls to each decides what a test sees. The stack asks
 * for its size through a callback that reads the fixture's screen member.
 */
#include "draw/rect_ops.h"
#include "screen_layer/screen_stack.h"
#include "skin/color_element.h"
#include "skin/engine_fixture.h"

namespace {

// On this size an overlay patch with borders of 40 and 30 covers x 40 to 59 and y 30 to 49, so
// 50,40 lies inside it and 0,0 outside.
constexpr Point client { 100, 80 };

// A screen filled with one colour (or, as an overlay, with a patch of it in
// the middle), counting its ticks.
class Screen : public Form {
public:
    explicit Screen(Colour colour, bool patch = false)
    {
        fill = new ColorElement(this);
        fill->set_colour(colour);
        if (patch)
            fill->set_borders({ 40, 30 }, { 40, 30 });
    }
    // Counts and then passes the tick on, so the form still behaves as usual.
    void tick(double seconds) override
    {
        ++ticks;
        Form::tick(seconds);
    }

    ColorElement* fill;
    int ticks = 0;
};

constexpr Colour white { 255, 255, 255, 255 };
constexpr Colour red { 255, 0, 0, 255 };
constexpr Colour blue { 0, 0, 255, 255 };

uint16_t faded(uint16_t pixel, int level)
{
    uint16_t row[2] = { pixel, pixel };
    FadeOp(level).apply(row, row + 2);
    return row[0];
}

class FormsStack : public EngineTest {
protected:
    // The callback captures this and reads screen on each call, so a test can change the size
    // later. The target must then be recreated to match.
    FormsStack()
        : stack([this] {
            ScreenMetrics metrics;
            metrics.screen_width = metrics.client_width = screen.x;
            metrics.screen_height = metrics.client_height = screen.y;
            return metrics;
        })
    {
        target.recreate(screen);
    }

    uint16_t at(int x, int y) { return target.surface()->pixel(x, y); }

    // Declared before stack and so initialised first, which keeps the callback valid even while
    // the stack is being constructed.
    Point screen = client;
    ScreenStack stack;
    RenderSurface target;
};

TEST_F(FormsStack, AnEmptyStackPaintsTheBackgroundAndSwallowsInput)
{
    stack.set_background_colour(blue);
    EXPECT_TRUE(stack.needs_redraw(false));
    stack.paint(target);
    EXPECT_EQ(at(0, 0), 0x001F);
    EXPECT_EQ(at(99, 79), 0x001F);
    EXPECT_FALSE(stack.needs_redraw(false));
    EXPECT_TRUE(stack.needs_redraw(true)); // the last frame changed
    // Painting again without a change clears the state that made needs_redraw(true) ask for a
    // second frame.
    stack.paint(target);
    EXPECT_FALSE(stack.needs_redraw(true));

    // The handlers report the input as taken even with no form to give it to.
    EXPECT_TRUE(stack.on_pointer_button(PointerEvent {}));
    EXPECT_TRUE(stack.on_pointer_move(PointerMove {}));
    EXPECT_TRUE(stack.on_key(KeyEvent {}));
    EXPECT_TRUE(stack.on_char(u'a'));
    stack.advance(0.05);
    EXPECT_EQ(stack.top_form(), nullptr);
    EXPECT_EQ(stack.form_at(0), nullptr);
}

TEST_F(FormsStack, OnlyTheTopFormIsShownTicksAndGetsInput)
{
    std::vector<std::string> journal;
    Screen below(white);
    Screen top(red);
    new Probe(&below, "below", journal);
    new Probe(&top, "top", journal);
    stack.push_form(&below, false);
    EXPECT_TRUE(below.visible());
    EXPECT_EQ(below.size(), client);
    stack.push_form(&top, false);
    EXPECT_FALSE(below.visible());
    EXPECT_TRUE(top.visible());
    EXPECT_EQ(stack.form_count(), 2);
    EXPECT_EQ(stack.top_form(), &top);
    EXPECT_FALSE(stack.form_at(1)->overlay);

    // Ticks go to the top form alone; the hidden one keeps its count of 0.
    stack.advance(0.05);
    EXPECT_EQ(top.ticks, 1);
    EXPECT_EQ(below.ticks, 0);
    stack.paint(target);
    EXPECT_EQ(at(50, 40), 0xF800);
    PointerEvent press;
    press.x = press.y = 5;
    press.pressed = true;
    EXPECT_TRUE(stack.on_pointer_button(press));
    EXPECT_EQ(journal, std::vector<std::string> { "top press 5,5" });

    // The top form asks for frames when it changed.
    EXPECT_FALSE(stack.needs_redraw(false));
    top.fill->set_colour(blue);
    EXPECT_TRUE(stack.needs_redraw(false));
}

TEST_F(FormsStack, AnOverlayDimsTheScreenBelowInStepsOf16AndItBrightensBack)
{
    Screen below(white);
    Screen overlay(red, true);
    stack.push_form(&below, false);
    stack.paint(target);
    stack.push_form(&overlay, true);
    EXPECT_FALSE(below.visible());
    EXPECT_TRUE(stack.form_at(1)->overlay);
    EXPECT_EQ(stack.background_surface().size(), client);

    // dim_level() is the level the next paint will use, and the paint then lowers it. From 256
    // down to 128 in steps of 16 makes nine frames, and the patch stays pure red in each of them.
    for (int level = 256; level >= 128; level -= 16) {
        SCOPED_TRACE(level);
        EXPECT_EQ(stack.dim_level(), level);
        EXPECT_TRUE(stack.needs_redraw(false));
        stack.paint(target);
        EXPECT_EQ(at(0, 0), faded(0xFFFF, level));
        EXPECT_EQ(at(50, 40), 0xF800);
    }
    // The level stops at 128: the ninth paint does not lower it further.
    EXPECT_EQ(stack.dim_level(), 128);
    EXPECT_FALSE(stack.needs_redraw(false));
    stack.paint(target);
    EXPECT_EQ(at(0, 0), faded(0xFFFF, 128));

    ASSERT_TRUE(stack.remove_form(&overlay));
    EXPECT_FALSE(overlay.visible());
    EXPECT_TRUE(below.visible());
    // The snapshot is dropped at once, because the brightening frames draw the live form.
    EXPECT_TRUE(stack.background_surface().is_empty());
    // Eight frames, from 128 to 240; the one at 256 is checked after the loop as plain white.
    for (int level = 128; level < 256; level += 16) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(stack.needs_redraw(false));
        stack.paint(target);
        EXPECT_EQ(at(50, 40), faded(0xFFFF, level));
    }
    EXPECT_EQ(stack.dim_level(), 256);
    stack.paint(target);
    EXPECT_EQ(at(50, 40), 0xFFFF);
    EXPECT_FALSE(stack.needs_redraw(false));
}

TEST_F(FormsStack, RemovingAFormThatIsNotOnTopOnlyHidesIt)
{
    Screen first(white);
    Screen middle(red);
    Screen top(blue);
    // With an animation set, removing this form from the top would start a transition, so the null
    // transition further down shows that removal from underneath skips it.
    middle.set_visibility_animation(Transition::create(u"right"));
    stack.push_form(&first, false);
    stack.push_form(&middle, false);
    stack.advance(1); // the push animation ends
    stack.push_form(&top, false);
    stack.paint(target);
    EXPECT_TRUE(stack.remove_form(&first));
    EXPECT_EQ(stack.form_count(), 2);
    EXPECT_FALSE(first.visible());

    ASSERT_TRUE(stack.remove_form(&middle));
    EXPECT_EQ(stack.transition(), nullptr);
    EXPECT_FALSE(middle.visible());
    EXPECT_TRUE(top.visible());
    EXPECT_EQ(stack.top_form(), &top);
    EXPECT_EQ(stack.form_count(), 1);
    EXPECT_FALSE(stack.remove_form(&middle));
}

// The animation lasts 0.2 seconds, so each advance of 0.05 is a quarter of it.
TEST_F(FormsStack, PushingAndRemovingPlayTheFormsAnimationAsATransition)
{
    Screen below(white);
    Screen top(red);
    top.set_visibility_animation(Transition::create(u"right"));
    stack.push_form(&below, false);
    stack.push_form(&top, false);
    ASSERT_NE(stack.transition(), nullptr);
    EXPECT_EQ(stack.transition()->direction(), 1);
    EXPECT_FALSE(top.visibility_animation()->is_running()); // the prototype stays idle

    // A quarter in, the new screen has come a quarter of the way from the right.
    stack.advance(0.05);
    EXPECT_EQ(top.ticks, 0);
    stack.paint(target);
    // A quarter of 100 columns is 25, so the new screen covers 75 to 99 and column 74 still shows
    // the old one.
    EXPECT_EQ(at(74, 10), 0xFFFF);
    EXPECT_EQ(at(75, 10), 0xF800);
    stack.advance(0.05);
    stack.advance(0.05);
    EXPECT_EQ(top.ticks, 0);
    // The advance that ends the transition ticks the form already.
    stack.advance(0.05);
    EXPECT_EQ(stack.transition(), nullptr);
    EXPECT_EQ(top.ticks, 1);
    stack.paint(target);
    EXPECT_EQ(at(0, 10), 0xF800);

    // Removing plays it backwards over the screen that comes back.
    ASSERT_TRUE(stack.remove_form(&top));
    ASSERT_NE(stack.transition(), nullptr);
    EXPECT_EQ(stack.transition()->direction(), -1);
    // The form is hidden at once although its picture is still sliding out.
    EXPECT_FALSE(top.visible());
    EXPECT_TRUE(below.visible());
    stack.advance(0.05);
    stack.paint(target);
    // Played backwards for a quarter, the red picture has moved 25 columns to the right and
    // uncovers 0 to 24.
    EXPECT_EQ(at(24, 10), 0xFFFF);
    EXPECT_EQ(at(25, 10), 0xF800);
}

// Unlike a normal push, an overlay runs its own animation object and leaves the stack without a
// transition.
TEST_F(FormsStack, AnOverlayShowsThroughItsOwnAnimation)
{
    Screen below(white);
    Screen overlay(red, true);
    overlay.set_visibility_animation(Transition::create(u"scale"));
    stack.push_form(&below, false);
    stack.push_form(&overlay, true);
    EXPECT_EQ(stack.transition(), nullptr);
    ASSERT_TRUE(overlay.visibility_animation()->is_running());
    EXPECT_EQ(overlay.visibility_animation()->direction(), 1);

    // A normal push over the overlay makes the overlay over its dimmed
    // background the outgoing picture, and ends the dimming.
    Screen next(blue);
    next.set_visibility_animation(Transition::create(u"left"));
    stack.paint(target);
    stack.paint(target);
    stack.push_form(&next, false);
    EXPECT_EQ(stack.dim_level(), 256);
    ASSERT_NE(stack.transition(), nullptr);
    EXPECT_FALSE(overlay.visible());
    // Image 0 is the outgoing picture. It has the full client size, not just that of the overlay's
    // patch.
    EXPECT_EQ(stack.transition()->image(0).size(), client);
}

TEST_F(FormsStack, RemovingAScreenOverAnOverlayPutsTheScreenBelowTheOverlayBackUnderIt)
{
    // [below, overlay, top]: when top goes, the overlay comes back over a
    // picture of below as it looks when shown, although below stays hidden.
    Screen below(white);
    Screen overlay(red, true);
    Screen top(blue);
    stack.push_form(&below, false);
    stack.paint(target);
    stack.push_form(&overlay, true);
    // Nine frames take the level from 256 to 128, so the dimming is finished before the next push.
    for (int frame = 0; frame < 9; ++frame)
        stack.paint(target);
    stack.push_form(&top, false);
    EXPECT_TRUE(stack.background_surface().is_empty());
    stack.paint(target);
    EXPECT_EQ(at(0, 0), 0x001F);

    ASSERT_TRUE(stack.remove_form(&top));
    EXPECT_EQ(stack.top_form(), &overlay);
    EXPECT_FALSE(below.visible());
    // The picture of the form below needs it shown for a moment; this checks that it did not stay
    // so.
    EXPECT_FALSE(below.fill->effectively_visible());
    ASSERT_EQ(stack.background_surface().size(), client);
    // The stored picture is not dimmed; the fade is applied when a frame is painted.
    EXPECT_EQ(stack.background_surface().surface()->pixel(0, 0), 0xFFFF);
    EXPECT_EQ(stack.background_surface().surface()->pixel(99, 79), 0xFFFF);
    stack.paint(target);
    // The dimming begins again at full brightness instead of going on from 128.
    EXPECT_EQ(at(0, 0), faded(0xFFFF, 256));
    EXPECT_EQ(at(50, 40), 0xF800);

    // Taking the overlay away shows below itself again.
    ASSERT_TRUE(stack.remove_form(&overlay));
    EXPECT_TRUE(below.visible());
    // Brightening starts from wherever the dimming had got to, so the level is read here rather
    // than assumed to be 128.
    int level = stack.dim_level();
    EXPECT_LT(level, 256);
    stack.paint(target);
    EXPECT_EQ(at(50, 40), faded(0xFFFF, level));
}

TEST_F(FormsStack, TheFrameTimeShowsWhileTheLogIsOn)
{
    // The frame time's box covers x 0 to 149 and y 0 to 19, so the usual width of 100 would leave
    // no column beside it to compare with.
    screen = { 200, 80 };
    target.recreate(screen);
    stack.set_background_colour(white);
    stack.paint(target);
    EXPECT_EQ(at(0, 0), 0xFFFF);
    EXPECT_TRUE(stack.frame_times().empty());

    EngineLog log(m_device);
    // Without this request the next frame would have no changes, and such a frame empties the list
    // of times.
    stack.set_redraw_requested();
    stack.paint(target);
    EXPECT_EQ(at(0, 0), faded(0xFFFF, 128));
    EXPECT_EQ(at(149, 19), faded(0xFFFF, 128));
    EXPECT_EQ(at(150, 0), 0xFFFF);
    EXPECT_EQ(stack.frame_times().size(), 1u);
    stack.set_redraw_requested();
    stack.paint(target);
    EXPECT_EQ(stack.frame_times().size(), 2u);
    // Counts pixels that are neither the dimmed box nor the white background, which leaves those
    // of the text. The scan runs 10 columns past the box, so white has to be excluded too. The low
    // bound keeps the test free of exact glyph shapes.
    int text_pixels = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 160; ++x)
            text_pixels += at(x, y) != faded(0xFFFF, 128) && at(x, y) != 0xFFFF;
    }
    EXPECT_GT(text_pixels, 20);
    // A frame without changes shows its time in brackets and starts the
    // count again.
    stack.paint(target);
    EXPECT_TRUE(stack.frame_times().empty());
}

}
