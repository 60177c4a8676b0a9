/*
 * Drives a text field through the form that holds it and checks the text, caret, words, listener
 * reports and drawing that result. Characters, keys and stylus taps enter at the form, which
 * passes them to a field; direct calls set up the text, focus and caret, and ticks move the blink.
 * The focused field is also the input element of the window, so focus tests read both sides. A
 * caret is a word number and the index of the character it stands after, with -1 for the start of
 * the word, and a word's trailing blanks and breaks count as its characters. The keypad fixture
 * runs the same setup with the phone switched to keys.
 */
#include "draw/font_desc.h"
#include "draw/render_surface.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/soft_keyboard.h"
#include "host/text.h"
#include "host/window.h"
#include "shell/application_listener.h"
#include "shell/game_base.h"
#include "shell/screen_layer.h"
#include "skin/form.h"
#include "support/edit_changes.h"
#include "support/quiet_screens.h"
#include "support/temp_device.h"
#include "widgets/keypad.h"
#include "widgets/text_edit.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Makes a press unless told otherwise, as the field acts on presses and turns a release down.
KeyEvent key(KeyCode code, bool pressed = true)
{
    KeyEvent event;
    event.key_code = int(code);
    event.pressed = pressed;
    return event;
}

// The form is placed at 0, 0, so these coordinates are those of the form and of the screen alike.
PointerEvent stylus(int x, int y, bool pressed)
{
    PointerEvent event;
    event.x = x;
    event.y = y;
    event.pressed = pressed;
    return event;
}

// Words as text: each word in brackets with its blanks and breaks counted.
std::string describe(const std::vector<TextWord>& words)
{
    // For "ab cd" the result has the form "[ab 1 0 wN][cd 0 0 wN]", N being the measured width.
    // With the width in it, a word that an edit joined or split but did not measure again shows up
    // as a difference.
    std::string out;
    for (const TextWord& word : words) {
        out += "[" + host::to_utf8(word.text) + " " + std::to_string(word.spaces) + " " + std::to_string(word.newlines)
            + " w" + std::to_string(word.width) + "]";
    }
    return out;
}

// A shown form with a field at 10, 10 of 200 x 30, in the window layer of
// a headless phone.
class TextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue, the clock and the kit are shared by the whole process, so they are set before
        // the window is created and put back in TearDown, or one test would leak into the next.
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        host::install_kit(std::make_unique<host::HeadlessKit>());
        m_window = std::make_unique<GameBase>(u"Test", m_screens);
        FontDesc desc;
        desc.size = 10;
        m_font = create_font(desc);
        // The field is added before the form is placed, so this placement already covers it; a
        // field added later needs lay_out().
        m_edit = add_edit(10);
        m_form.place_x(0, 480);
        m_form.place_y(0, 640);
        m_form.set_visible(true);
        m_edit->set_edit_listener(&m_changes);
    }
    void TearDown() override
    {
        // The window is destroyed here but the form and its fields only with the fixture. Clearing
        // the input element first ends the focus while both sides still exist.
        m_window->set_input_element(nullptr);
        m_window.reset();
        host::install_kit(nullptr);
        host::SoftKeyboard::the().set_shown(false);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    TextEdit* add_edit(int y, bool wrap = false)
    {
        // The fixture keeps a plain pointer and does not delete the field; it is handed to the
        // form as its parent.
        auto* edit = new TextEdit(&m_form);
        edit->set_font(m_font);
        edit->set_alignment(HAlign::Left, VAlign::Top);
        edit->set_wrap(wrap);
        // Both axes take their place from the left or top border and their size from the design
        // size. A field at 10 covers rows 10 to 39, so a second one at 100 does not overlap it.
        edit->set_anchor(AnchorMode::MinSideNoSize, AnchorMode::MinSideNoSize);
        edit->set_borders({ 10, y }, {});
        edit->set_design_size({ 200, 30 });
        return edit;
    }
    // Places the form again at the same size, so that a field added after SetUp gets its place and
    // width. Wrapped fields need this before their lines are used.
    void lay_out()
    {
        m_form.place_x(0, 480);
        m_form.place_y(0, 640);
    }
    // Each character must be accepted, so a test that expects a refusal calls on_char itself.
    void type(std::u16string_view text)
    {
        for (char16_t c : text)
            EXPECT_TRUE(m_form.on_char(c));
    }

    TempDevice m_device;
    // Declared before the window that is given it, and so destroyed after it.
    QuietScreens m_screens;
    std::unique_ptr<GameBase> m_window;
    RefPtr<FontRep> m_font;
    Form m_form;
    TextEdit* m_edit = nullptr;
    EditChanges m_changes;
};

TEST_F(TextEditTest, TypingALetterIntoAnEmptyFieldGivesThatLetter)
{
    m_edit->focus();
    type(u"a");
    EXPECT_EQ(m_edit->text(), u"a");
    // The qualified call reads the text through the base class, which has to follow an edit as
    // well.
    EXPECT_EQ(m_edit->TextBox::text(), u"a");
    EXPECT_EQ(m_edit->caret(), (TextPosition { 0, 0 }));
    EXPECT_EQ(m_changes.texts, std::vector<std::u16string> { u"a" });
}

TEST_F(TextEditTest, AnUnfocusedFieldTakesNoKeysNorCharacters)
{
    m_edit->set_text(u"ab");
    // set_text reports to the listener too; clearing the record leaves just what the input below
    // causes.
    m_changes.texts.clear();
    EXPECT_FALSE(m_form.on_char(u'x'));
    EXPECT_FALSE(m_form.on_key(key(KeyCode::Backspace)));
    EXPECT_EQ(m_edit->text(), u"ab");
    EXPECT_TRUE(m_changes.texts.empty());
}

TEST_F(TextEditTest, BackspaceAtTheStartChangesNothingAndShowsTheCaret)
{
    m_edit->set_text(u"ab");
    m_edit->focus();
    m_edit->set_caret({ 0, -1 });
    // The first tick after the focus counts as time 0 whatever its length. The second brings the
    // blink to 0.6, inside the hidden half between 0.5 and 1.
    m_edit->tick(0.01);
    m_edit->tick(0.6);
    EXPECT_FALSE(m_edit->caret_shown());
    m_changes.texts.clear();
    // The key is taken although there is nothing to delete, because the field holds text; an empty
    // field refuses it. The caret must be back at once, without another tick.
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Backspace)));
    EXPECT_EQ(m_edit->text(), u"ab");
    EXPECT_TRUE(m_edit->caret_shown());
    EXPECT_TRUE(m_changes.texts.empty());
}

TEST_F(TextEditTest, BackspaceInAnEmptyFieldIsLeftToTheScreen)
{
    m_edit->focus();
    EXPECT_FALSE(m_form.on_key(key(KeyCode::Backspace)));
}

TEST_F(TextEditTest, DeletingTheBlankBetweenTwoWordsJoinsThem)
{
    m_edit->set_text(u"ab cd");
    m_edit->focus();
    m_edit->set_caret({ 0, 2 }); // after the blank
    m_changes.texts.clear();
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Backspace)));
    EXPECT_EQ(m_edit->text(), u"abcd");
    // Two neighbouring words with no blank between them would also read "abcd", so the number of
    // words is checked as well as the text.
    ASSERT_EQ(m_edit->text_layout().words().size(), 1u);
    EXPECT_EQ(m_edit->caret(), (TextPosition { 0, 1 }));
    EXPECT_EQ(m_changes.texts, std::vector<std::u16string> { u"abcd" });
}

// However the field updates its words after an edit, they must equal those built afresh from its
// text. Each case is tried at each caret offset, both ends included, so the edit falls inside
// words, among blanks and beside breaks. In the last case, typing at offset 1 of "one" must leave
// "otwo" and "wordsne".
TEST_F(TextEditTest, EditsGiveTheWordsAFullRebuildGives)
{
    struct Case {
        const char16_t* text;
        const char16_t* typed; // nullptr: Backspace
        bool wrap;
    };
    const Case cases[] = {
        { u"ab cd ef", u"x", false },
        { u"ab cd ef", u" ", false },
        { u"ab cd ef", u"\t", false },
        { u"ab cd ef", nullptr, false },
        { u"ab  cd\nef", u"\n", true },
        { u"ab  cd\nef", nullptr, true },
        { u"\n\nab cd\n\n  \nef", u"y", true },
        { u"\n\nab cd\n\n  \nef", nullptr, true },
        { u"\n\nab cd\n\n  \nef", u" ", true },
        { u"one", u"two words", false },
    };
    for (const Case& c : cases) {
        TextEdit probe(nullptr);
        probe.set_font(m_font);
        probe.set_wrap(c.wrap);
        probe.set_text(c.text);
        // Counted from the field and not from the case, as building words can drop characters: in
        // a wrapped text a line of two blanks keeps one.
        int32_t total = int32_t(probe.text().size());
        for (int32_t at = 0; at <= total; ++at) {
            SCOPED_TRACE(host::to_utf8(c.text) + " at " + std::to_string(at));
            m_edit->set_wrap(c.wrap);
            m_edit->set_text(c.text);
            m_edit->focus();
            // The caret after `at` characters.
            TextPosition caret;
            int32_t left = at;
            // Turns the offset into a word and an index. In "ab cd ef" the first word counts 3
            // with its blank, so offset 3 gives { 0, 2 }, and offset 4 leaves 1 for the next word
            // and gives { 1, 0 }.
            for (const TextWord& word : m_edit->text_layout().words()) {
                if (left <= word.char_count()) {
                    caret.index = left - 1;
                    break;
                }
                left -= word.char_count();
                ++caret.word;
            }
            if (at == 0)
                caret = {};
            m_edit->set_caret(caret);
            std::u16string before = m_edit->text();
            if (c.typed)
                type(c.typed);
            else
                m_form.on_key(key(KeyCode::Backspace));

            std::vector<TextWord> full;
            // The reference is built from the text after the edit, with the same font, colour and
            // wrapping, so that a difference can come only from how the edit was applied.
            TextWordBuilder(full, c.wrap).append(m_edit->text(), m_font, m_edit->colour());
            EXPECT_EQ(describe(m_edit->text_layout().words()), describe(full));
            EXPECT_EQ(m_edit->text_layout().content_width(), content_width_of(full, c.wrap));
            // The caret stands after the typed text (or where the deleted
            // character was) as far as the words kept the characters.
            std::u16string expected = before;
            int32_t caret_at = at;
            if (c.typed) {
                expected.insert(size_t(at), c.typed);
                caret_at = at + int32_t(std::u16string_view(c.typed).size());
            } else if (at > 0) {
                expected.erase(size_t(at) - 1, 1);
                caret_at = at - 1;
            }
            std::vector<TextWord> kept;
            // The expected caret is found by building the words of the text before it, since the
            // builder may change the count. A tab becomes four blanks: "a" and a tab are 2
            // characters but count 5, and the caret must stand at 5.
            TextWordBuilder(kept, c.wrap).append(expected.substr(0, size_t(caret_at)), m_font, m_edit->colour());
            int32_t kept_count = 0;
            for (const TextWord& word : kept)
                kept_count += word.char_count();
            int32_t caret_offset = 0;
            // The way back from a caret to an offset: the full counts of the words before it, plus
            // the index and one. { 1, 0 } in "ab cd ef" is 3 + 0 + 1 = 4.
            for (int32_t w = 0; w < m_edit->caret().word; ++w)
                caret_offset += m_edit->text_layout().words()[size_t(w)].char_count();
            caret_offset += m_edit->caret().index + 1;
            EXPECT_EQ(caret_offset, kept_count);
            // Takes the focus away, so that the next round focuses the field anew.
            m_window->set_input_element(nullptr);
        }
    }
}

TEST_F(TextEditTest, LeftAndRightWalkTheCharactersAcrossWords)
{
    m_edit->set_text(u"ab c");
    m_edit->focus();
    EXPECT_EQ(m_edit->caret(), (TextPosition { 1, 0 }));
    std::vector<TextPosition> walk;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(m_form.on_key(key(KeyCode::Left)));
        walk.push_back(m_edit->caret());
    }
    // The place between two words has one position, the end of the first: the walk gives { 0, 2 }
    // and never { 1, -1 }. The fifth press finds the start of the text, stays there and is still
    // taken.
    EXPECT_EQ(walk, (std::vector<TextPosition> { { 0, 2 }, { 0, 1 }, { 0, 0 }, { 0, -1 }, { 0, -1 } }));
    walk.clear();
    for (int i = 0; i < 5; ++i) {
        m_form.on_key(key(KeyCode::Right));
        walk.push_back(m_edit->caret());
    }
    EXPECT_EQ(walk, (std::vector<TextPosition> { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 0 } }));
    // Key releases are not the field's.
    EXPECT_FALSE(m_form.on_key(key(KeyCode::Left, false)));
}

TEST_F(TextEditTest, UpAndDownDoNothingWithoutWrapAndChangeLinesWithIt)
{
    m_edit->set_text(u"ab\ncd");
    m_edit->focus();
    TextPosition end = m_edit->caret();
    // Without wrapping the break is held as a blank, so there is one line and both keys are passed
    // on.
    EXPECT_FALSE(m_form.on_key(key(KeyCode::Up)));
    EXPECT_FALSE(m_form.on_key(key(KeyCode::Down)));
    EXPECT_EQ(m_edit->caret(), end);

    TextEdit* wrapped = add_edit(100, true);
    lay_out();
    wrapped->set_text(u"ab\ncd");
    wrapped->focus();
    EXPECT_EQ(wrapped->caret(), (TextPosition { 1, 1 }));
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Up)));
    // The break itself is character 2 of the first word, and a caret after it would already stand
    // on the second line.
    EXPECT_EQ(wrapped->caret(), (TextPosition { 0, 1 })); // after "b"
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Up))); // no line above
    EXPECT_EQ(wrapped->caret(), (TextPosition { 0, 1 }));
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Down)));
    EXPECT_EQ(wrapped->caret(), (TextPosition { 1, 1 }));
}

TEST_F(TextEditTest, EnterBreaksAWrappedLineAndIsABlankOnOneLine)
{
    m_edit->set_text(u"ab");
    m_edit->focus();
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Enter)));
    // Typing on shows that Enter also moved the caret past the blank it put in.
    type(u"c");
    EXPECT_EQ(m_edit->text(), u"ab c");

    TextEdit* wrapped = add_edit(100, true);
    lay_out();
    wrapped->set_text(u"ab");
    wrapped->focus();
    m_form.on_key(key(KeyCode::Enter));
    type(u"c");
    EXPECT_EQ(wrapped->text(), u"ab\nc");
    EXPECT_EQ(wrapped->text_layout().lines().size(), 2u);
}

TEST_F(TextEditTest, ATapFocusesAndASecondTapPlacesTheCaret)
{
    m_edit->set_text(u"abcd");
    EXPECT_TRUE(m_form.on_pointer_button(stylus(15, 20, true)));
    m_form.on_pointer_button(stylus(15, 20, false));
    EXPECT_TRUE(m_edit->has_focus());
    // The first tap gives the focus alone: the caret is at the end although the stylus came down
    // near the start of the text.
    EXPECT_EQ(m_edit->caret(), (TextPosition { 0, 3 }));

    // Right of the middle of "b": after it; left of the middle: before it.
    const TextWord& word = m_edit->text_layout().words()[0];
    // Positions are the right edges of the characters, measured from the start of the word, so the
    // first one is where "b" begins and the second where it ends.
    int32_t b_left = word.positions[0];
    int32_t b_width = word.positions[1] - b_left;
    int32_t x = m_edit->x() + m_edit->text_layout().lines()[0].x + b_left;
    m_form.on_pointer_button(stylus(x + b_width - 1, 20, true));
    m_form.on_pointer_button(stylus(x + b_width - 1, 20, false));
    EXPECT_EQ(m_edit->caret(), (TextPosition { 0, 1 }));
    m_form.on_pointer_button(stylus(x, 20, true));
    m_form.on_pointer_button(stylus(x, 20, false));
    EXPECT_EQ(m_edit->caret(), (TextPosition { 0, 0 }));
    // No release follows: the press is enough to place the caret.
    m_form.on_pointer_button(stylus(m_edit->x(), 20, true));
    EXPECT_EQ(m_edit->caret(), (TextPosition { 0, -1 }));
}

TEST_F(TextEditTest, TheCaretShowsForHalfOfEverySecond)
{
    m_edit->focus();
    // From the first frame after the focus came.
    std::string shown;
    // The first frame stands at time 0, so the frames fall at 0, 0.25, 0.5, 0.75, 1 and so on, and
    // the caret shows while the part of the second is below 0.5.
    for (int i = 0; i < 10; ++i) {
        m_edit->tick(0.25);
        shown += m_edit->caret_shown() ? "x" : ".";
    }
    EXPECT_EQ(shown, "xx..xx..xx");
}

TEST_F(TextEditTest, ASecondFieldTakingTheFocusHidesTheFirstOnesCaret)
{
    TextEdit* second = add_edit(100);
    lay_out();
    m_edit->focus();
    m_edit->tick(0.1);
    EXPECT_TRUE(m_edit->caret_shown());
    second->focus();
    EXPECT_EQ(m_window->input_element(), second);
    m_edit->draw(*std::make_unique<RenderSurface>(), { 0, 0 }); // clears its redraw request
    // Hiding the caret has to ask for a redraw, or its last image would stay on the screen. The
    // draw above makes sure that the request seen below comes from this tick.
    m_edit->tick(0.1);
    EXPECT_FALSE(m_edit->caret_shown());
    EXPECT_TRUE(m_edit->redraw_requested());
    // Characters go to the focused field only.
    type(u"z");
    EXPECT_EQ(second->text(), u"z");
    EXPECT_EQ(m_edit->text(), u"");
}

TEST_F(TextEditTest, TheFocusedFieldIsDrawnWithItsCaret)
{
    m_edit->set_caret_colour({ 255, 0, 0, 255 });
    m_edit->focus();
    m_edit->tick(0.04);
    RenderSurface surface;
    surface.recreate({ 480, 640 });
    m_form.draw(surface, { 0, 0 });
    // An empty field: the caret at its top-left, as high as the font.
    Point caret = m_edit->caret_size();
    // A caret without width would make the first and the last pixel check contradict each other,
    // as both would look at the same pixel.
    ASSERT_GT(caret.x, 0);
    EXPECT_EQ(surface.surface()->pixel(10, 10), to_565({ 255, 0, 0, 255 }));
    EXPECT_EQ(surface.surface()->pixel(10, 10 + caret.y - 1), to_565({ 255, 0, 0, 255 }));
    EXPECT_NE(surface.surface()->pixel(10 + caret.x, 10), to_565({ 255, 0, 0, 255 }));
}

TEST_F(TextEditTest, FocusSwitchesTheWindowLayerToWindowedDrawing)
{
    m_window->set_game_keys(false);
    m_window->set_windowed_mode(false);
    m_window->set_direct_mode(0);
    // Without a display to begin with, its loss on focus would prove nothing, so the test stops
    // here in that case.
    ASSERT_TRUE(m_window->has_display());
    m_edit->focus();
    EXPECT_EQ(m_window->input_element(), m_edit);
    EXPECT_FALSE(m_window->has_display());
    // Hiding the field gives the focus up; the display comes back.
    m_edit->set_visible(false);
    EXPECT_EQ(m_window->input_element(), nullptr);
    EXPECT_TRUE(m_window->has_display());
}

TEST_F(TextEditTest, DestroyingTheFocusedFieldClearsTheInputElement)
{
    TextEdit* second = add_edit(100);
    second->focus();
    // The window holds a pointer to its input element, so a field destroyed with the focus must
    // take itself out.
    delete second;
    EXPECT_EQ(m_window->input_element(), nullptr);
}

TEST_F(TextEditTest, SetTextTellsTheListenerOfChangesOnly)
{
    m_edit->set_text(u"hello");
    m_edit->set_text(u"hello");
    m_edit->set_text(u"");
    // Three calls give two reports: the repeated "hello" changes nothing, while emptying the text
    // is a change.
    EXPECT_EQ(m_changes.texts, (std::vector<std::u16string> { u"hello", u"" }));
}

// A keypad phone cannot tap the field: typing focuses it, and the keys that
// choose and click the rows of the screen's list pass the field by.
class KeypadTextEditTest : public TextEditTest {
protected:
    void SetUp() override
    {
        // Switched before the base setup, so that the window, form and field are created on a
        // keypad phone, and switched back after the base has torn them down, as the setting
        // outlives the fixture.
        set_keypad_phone(true);
        TextEditTest::SetUp();
    }
    void TearDown() override
    {
        TextEditTest::TearDown();
        set_keypad_phone(false);
    }
};

TEST_F(KeypadTextEditTest, TypingFocusesTheFieldAndGoesOnAtTheEnd)
{
    m_edit->set_text(u"ab");
    m_changes.texts.clear();
    // Nothing has focused the field yet. On a touch phone the character would be refused; here it
    // brings the focus and goes in at the end of "ab".
    type(u"c");
    EXPECT_TRUE(m_edit->has_focus());
    EXPECT_EQ(m_window->input_element(), m_edit);
    EXPECT_EQ(m_edit->text(), u"abc");
    EXPECT_EQ(m_changes.texts, std::vector<std::u16string> { u"abc" });
    // Backspace and the caret keys work as on a touch screen.
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Left)));
    // Left has moved the caret from after "c" to after "b", so it is "b" that goes.
    EXPECT_TRUE(m_form.on_key(key(KeyCode::Backspace)));
    EXPECT_EQ(m_edit->text(), u"ac");
}

TEST_F(KeypadTextEditTest, UpDownAndEnterAreLeftToTheScreen)
{
    TextEdit* wrapped = add_edit(100, true);
    lay_out();
    wrapped->set_text(u"ab\ncd");
    wrapped->focus();
    TextPosition end = wrapped->caret();
    for (KeyCode code : { KeyCode::Up, KeyCode::Down, KeyCode::Enter }) {
        SCOPED_TRACE(int(code));
        // A wrapped field on a touch phone takes these three keys even at its first line; here
        // they are refused although the field has the focus.
        EXPECT_FALSE(m_form.on_key(key(code)));
    }
    EXPECT_EQ(wrapped->caret(), end);
    EXPECT_EQ(wrapped->text(), u"ab\ncd");
}

TEST_F(KeypadTextEditTest, AHiddenFieldIsNotFocusedByTyping)
{
    m_edit->set_visible(false);
    // Visibility counts before the keypad rule: with no visible field to focus, the character is
    // left to others.
    EXPECT_FALSE(m_form.on_char(u'x'));
    EXPECT_FALSE(m_edit->has_focus());
    EXPECT_EQ(m_edit->text(), u"");
}

}
