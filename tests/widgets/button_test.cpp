/*
 * Tests how a button turns stylus and key events into looks, holds, clicks and drags. Each test
 * compiles the skin text below with skinc, loads it into a form and picks one button with
 * button(), which places it and attaches the recorder. Events then go through the form, which has
 * to find the target, or straight to the button. The recorder turns each callback into a line of
 * text, so one comparison checks order, position and cancellation together.
 */
#include "skin/engine_fixture.h"
#include "skin/old_text_element.h"
#include "support/child_process.h"
#include "widgets/button.h"
#include "widgets/element_types.h"

#include <filesystem>

namespace {

using Journal = std::vector<std::string>;

// plain has a single look, full has one for each state plus a key and a caption, and unbound names
// a key that the button does not recognise.
const char* const s_skin = R"(
Buttons {
    button plain {
        node "#normal" { }
    }
    button full {
        bind_key = Enter
        text = "OK"
        node "#normal" { }
        node "#pressed" { }
        node "#disabled" { }
        oldtext "#text" { }
    }
    button unbound {
        bind_key = Menu
        node "#normal" { }
    }
}
)";

std::string point_text(Point point)
{
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

class Recorder : public ButtonListener {
public:
    void on_click(Button& button, Point point) override { journal.push_back("click " + point_text(point)); }
    // Reads held() from the button, so the entry also shows that the state had changed before the
    // listener was called.
    void on_hold_changed(Button& button, Point point, bool cancelled) override
    {
        journal.push_back(
            std::string(button.held() ? "held " : "up ") + point_text(point) + (cancelled ? " cancelled" : ""));
    }
    void on_drag(Button& button, Point position, Point delta, Point& consumed) override
    {
        journal.push_back("drag " + point_text(delta));
        // Goes back to the button through the out parameter and affects the delta of the next
        // drag.
        consumed = consume;
    }

    Journal journal;
    Point consume;
};

PointerEvent stylus(int x, int y, bool pressed, bool cancelled = false)
{
    PointerEvent event;
    event.x = x;
    event.y = y;
    event.pressed = pressed;
    event.cancelled = cancelled;
    return event;
}

KeyEvent key(KeyCode code, bool pressed)
{
    KeyEvent event;
    event.key_code = int(code);
    event.pressed = pressed;
    return event;
}

class ButtonTest : public EngineTest {
protected:
    void register_kinds() override { register_element_types(); }
    void unregister_kinds() override { unregister_element_types(); }
    // skinc writes through the host path that m_device.native() gives for the skins folder, and
    // load_skin() then opens the same folder by its device path. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override
    {
        EngineTest::SetUp();
        std::filesystem::path source = m_device.root() / "buttons.skin.txt";
        m_device.write_file(source, s_skin);
        std::filesystem::path bin = m_device.native("\\Temp\\skins");
        std::filesystem::create_directories(bin);
        ProgramResult built = run_program(
            { PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", source.string(), bin.string(), "--name", "buttons" });
        ASSERT_TRUE(built.end.ok()) << built.err;
        ASSERT_TRUE(m_properties.load_skin(u"\\Temp\\skins\\buttons.skin", metrics_at(96)));
        ASSERT_TRUE(m_form.load_named(m_properties, u"Buttons"));
        show_form(m_form);
        // Out of the way of the stylus until a test picks one.
        for (const char16_t* id : { u"plain", u"full", u"unbound" })
            put(*m_form.find_element(id), 0, 0, 10, 10);
    }
    void TearDown() override { EngineTest::TearDown(); }

    // The button of that id, placed at 100, 100 with 50 x 20 and heard by
    // the recorder.
    Button& button(std::u16string_view id)
    {
        auto* found = dynamic_cast<Button*>(m_form.find_element(id));
        // EXPECT, because the ASSERT macros need a function that returns void.
        EXPECT_NE(found, nullptr);
        put(*found, 100, 100, 50, 20);
        found->set_button_listener(&m_recorder);
        return *found;
    }

    // Which looks are visible: "n", "p", "d" for each visible one.
    static std::string looks(const Button& button)
    {
        std::string shown;
        // A look missing from the skin is a null pointer, as plain's pressed look is, so each is
        // tested before visible().
        if (button.normal_look() && button.normal_look()->visible())
            shown += "n";
        if (button.pressed_look() && button.pressed_look()->visible())
            shown += "p";
        if (button.disabled_look() && button.disabled_look()->visible())
            shown += "d";
        return shown;
    }

    Properties m_properties;
    Form m_form;
    Recorder m_recorder;
};

TEST_F(ButtonTest, WithOnlyANormalLookItShowsThatInEveryState)
{
    Button& plain = button(u"plain");
    EXPECT_EQ(plain.pressed_look(), nullptr);
    EXPECT_EQ(looks(plain), "n");
    plain.on_pointer_button(stylus(110, 110, true));
    EXPECT_TRUE(plain.held());
    EXPECT_EQ(looks(plain), "n");
    plain.set_enabled(false);
    EXPECT_EQ(looks(plain), "n");
}

TEST_F(ButtonTest, EachStateShowsExactlyItsLook)
{
    Button& full = button(u"full");
    EXPECT_EQ(looks(full), "n");
    full.on_pointer_button(stylus(110, 110, true));
    // The string holds every visible look, so "p" also proves that the normal look was hidden.
    EXPECT_EQ(looks(full), "p");
    full.on_pointer_button(stylus(110, 110, false));
    EXPECT_EQ(looks(full), "n");
    full.set_enabled(false);
    EXPECT_EQ(looks(full), "d");
    full.set_enabled(true);
    EXPECT_EQ(looks(full), "n");
}

TEST_F(ButtonTest, AReleaseOverTheButtonClicksIt)
{
    Button& full = button(u"full");
    // Through the form, as the stylus arrives.
    EXPECT_TRUE(m_form.on_pointer_button(stylus(110, 110, true)));
    // Another point, still inside 100..150 by 100..120. The hold ends before the click is
    // reported, and both carry the release point.
    m_form.on_pointer_button(stylus(120, 115, false));
    EXPECT_EQ(m_recorder.journal, (Journal { "held 110,110", "up 120,115", "click 120,115" }));
    EXPECT_FALSE(full.held());
}

TEST_F(ButtonTest, AReleaseOutsideChangesTheHoldTwiceAndDoesNotClick)
{
    button(u"full");
    m_form.on_pointer_button(stylus(110, 110, true));
    // 300,300 lies outside the button, yet the release still reaches it and ends the hold.
    m_form.on_pointer_button(stylus(300, 300, false));
    EXPECT_EQ(m_recorder.journal, (Journal { "held 110,110", "up 300,300" }));
}

TEST_F(ButtonTest, ACancelledReleaseOverTheButtonDoesNotClick)
{
    button(u"full");
    m_form.on_pointer_button(stylus(110, 110, true));
    // The point is over the button, so only the cancelled flag can be what suppresses the click.
    m_form.on_pointer_button(stylus(110, 110, false, true));
    EXPECT_EQ(m_recorder.journal, (Journal { "held 110,110", "up 110,110 cancelled" }));
}

TEST_F(ButtonTest, ItsBoundKeyPressesOnKeyDownAndClicksAtTheCentreOnKeyUp)
{
    Button& full = button(u"full");
    EXPECT_EQ(full.bind_key(), KeyCode::Enter);
    EXPECT_FALSE(m_form.on_key(key(KeyCode::Left, true)));
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Enter, true)));
    EXPECT_EQ(looks(full), "p");
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Enter, false)));
    // A key has no position of its own, so the centre is reported: 100 + 50 / 2 = 125 and 100 + 20
    // / 2 = 110.
    EXPECT_EQ(m_recorder.journal, (Journal { "held 125,110", "up 125,110", "click 125,110" }));
}

TEST_F(ButtonTest, AKeyAndTheStylusHoldingTogetherReleaseOnlyWhenBothLetGo)
{
    Button& full = button(u"full");
    full.on_pointer_button(stylus(110, 110, true));
    full.on_key(key(KeyCode::Enter, true));
    // The key still holds the button, so this release adds no entry; neither did the key press
    // before it.
    full.on_pointer_button(stylus(110, 110, false));
    EXPECT_TRUE(full.held());
    EXPECT_EQ(m_recorder.journal, Journal { "held 110,110" });
    full.on_key(key(KeyCode::Enter, false));
    // The last one to let go supplies the point, here the key with the centre.
    EXPECT_EQ(m_recorder.journal, (Journal { "held 110,110", "up 125,110", "click 125,110" }));
}

TEST_F(ButtonTest, AKeyNameNotInTheTableBindsNothing)
{
    Button& unbound = button(u"unbound");
    EXPECT_EQ(unbound.bind_key(), KeyCode::None);
    // An absent binding must not match an event whose code is also None.
    EXPECT_FALSE(unbound.on_key(key(KeyCode::None, true)));
    EXPECT_TRUE(m_recorder.journal.empty());
}

TEST_F(ButtonTest, DisablingDropsAStylusHoldAsCancelled)
{
    Button& full = button(u"full");
    full.on_pointer_button(stylus(110, 110, true));
    full.set_enabled(false);
    EXPECT_FALSE(full.held());
    // No pointer event caused this release, so it is reported at 0,0.
    EXPECT_EQ(m_recorder.journal, (Journal { "held 110,110", "up 0,0 cancelled" }));
    EXPECT_EQ(looks(full), "d");
    // A disabled button takes no input from the form.
    EXPECT_FALSE(m_form.on_pointer_button(stylus(110, 110, true)));
}

TEST_F(ButtonTest, DragsReportTheMovementSinceWhatTheListenerConsumed)
{
    Button& full = button(u"full");
    full.on_pointer_move({ 110, 110, 0 }); // not held: nothing
    full.on_pointer_button(stylus(110, 110, true));
    m_recorder.consume = { 2, 0 };
    full.on_pointer_move({ 115, 112, 0 });
    m_recorder.consume = {};
    // The stylus moved 5,0 since the last event, and the 2,0 consumed there is added on top,
    // giving 7,0.
    full.on_pointer_move({ 120, 112, 0 });
    EXPECT_EQ(m_recorder.journal, (Journal { "held 110,110", "drag 5,2", "drag 7,0" }));
}

TEST_F(ButtonTest, TheCaptionIsTranslatedAndShownByTheTextChild)
{
    Button& full = button(u"full");
    EXPECT_EQ(full.caption(), u"OK");
    auto* text = dynamic_cast<OldTextElement*>(full.find_element(u"#text"));
    ASSERT_NE(text, nullptr);
    // The child has the caption straight after loading; set_caption() must pass later changes on
    // without another layout.
    EXPECT_EQ(text->text(), u"OK");
    full.set_caption(u"Cancel");
    EXPECT_EQ(text->text(), u"Cancel");
}

}
