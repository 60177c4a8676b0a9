/*
 * Tests a check box made of one button per state, of which just the current one is visible. The
 * fixture compiles and loads the skin; sound() then loads the form and stacks the state buttons on
 * one spot, so the same tap hits whichever is showing. Without a listener a click advances the
 * state by itself. With one, the click is only reported and the state changes through set_state()
 * or next_state().
 */
#include "skin/engine_fixture.h"
#include "skin/old_text_element.h"
#include "skin/skin_errors.h"
#include "support/child_process.h"
#include "widgets/check_box.h"
#include "widgets/element_types.h"

#include <filesystem>

namespace {

using Journal = std::vector<std::string>;

// Boxes is the complete case. In Broken the second state exists under the right id but is a plain
// node, which must not be accepted as a button.
const char* const s_skin = R"(
Boxes {
    checkbox sound {
        states = 3
        text = "Sound"
        button "#state_0" { node "#normal" { } oldtext "#text" { } }
        button "#state_1" { node "#normal" { } oldtext "#text" { } }
        button "#state_2" { node "#normal" { } oldtext "#text" { } }
    }
}
Broken {
    checkbox lacking {
        button "#state_0" { node "#normal" { } }
        node "#state_1" { }
    }
}
)";

PointerEvent stylus(int x, int y, bool pressed)
{
    PointerEvent event;
    event.x = x;
    event.y = y;
    event.pressed = pressed;
    return event;
}

class Recorder : public CheckBoxListener {
public:
    void on_check_click(CheckBox& box) override { journal.push_back("click " + std::to_string(box.state())); }
    // state() is read during the call, so the journal shows that the new state is already set when
    // the listener hears of it.
    void on_state_changed(CheckBox& box, bool by_user) override
    {
        journal.push_back("state " + std::to_string(box.state()) + (by_user ? " by user" : ""));
    }

    Journal journal;
};

class CheckBoxTest : public EngineTest {
protected:
    void register_kinds() override { register_element_types(); }
    void unregister_kinds() override { unregister_element_types(); }
    void SetUp() override
    {
        EngineTest::SetUp();
        std::filesystem::path source = m_device.root() / "boxes.skin.txt";
        m_device.write_file(source, s_skin);
        std::filesystem::path bin = m_device.native("\\Temp\\skins");
        std::filesystem::create_directories(bin);
        ProgramResult built = run_program(
            { PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", source.string(), bin.string(), "--name", "boxes" });
        ASSERT_TRUE(built.end.ok()) << built.err;
        ASSERT_TRUE(m_properties.load_skin(u"\\Temp\\skins\\boxes.skin", metrics_at(96)));
    }
    void TearDown() override { EngineTest::TearDown(); }

    // Loads the form here and not in SetUp(), because the test of the broken skin loads a
    // different node.
    CheckBox& sound()
    {
        EXPECT_TRUE(m_form.load_named(m_properties, u"Boxes"));
        show_form(m_form);
        auto* box = dynamic_cast<CheckBox*>(m_form.find_element(u"sound"));
        EXPECT_NE(box, nullptr);
        for (int i = 0; i < box->state_count(); ++i)
            put(*box->state_button(i), 0, 0, 40, 40);
        return *box;
    }

    // The visible state buttons' indexes.
    static std::string shown(const CheckBox& box)
    {
        // Two buttons visible at once would give a string such as "01", so comparisons also catch
        // an old state that was not hidden.
        std::string visible;
        for (int i = 0; i < box.state_count(); ++i) {
            if (box.state_button(i)->visible())
                visible += std::to_string(i);
        }
        return visible;
    }

    void tap()
    {
        m_form.on_pointer_button(stylus(10, 10, true));
        m_form.on_pointer_button(stylus(10, 10, false));
    }

    Properties m_properties;
    Form m_form;
};

TEST_F(CheckBoxTest, WithoutAListenerClicksCycleThroughEveryState)
{
    CheckBox& box = sound();
    ASSERT_EQ(box.state_count(), 3);
    std::string states = std::to_string(box.state()) + shown(box);
    for (int i = 0; i < 4; ++i) {
        tap();
        states += " " + std::to_string(box.state()) + shown(box);
    }
    // Each pair is the state followed by the visible index. The third tap wraps from 2 to 0.
    EXPECT_EQ(states, "00 11 22 00 11");
}

TEST_F(CheckBoxTest, TheCaptionGoesToTheShownStatesButton)
{
    CheckBox& box = sound();
    auto caption_of = [&](int state) {
        return dynamic_cast<OldTextElement*>(box.state_button(state)->find_element(u"#text"))->text();
    };
    EXPECT_EQ(caption_of(0), u"Sound");
    // A state that has not been shown yet has no caption; it gets one when it becomes current.
    EXPECT_EQ(caption_of(1), u"");
    box.next_state(false);
    EXPECT_EQ(caption_of(1), u"Sound");
}

TEST_F(CheckBoxTest, AListenerDecidesWhatAClickDoes)
{
    CheckBox& box = sound();
    Recorder recorder;
    box.set_check_listener(&recorder);
    tap();
    // The listener did not move the box on, so the click leaves the state alone.
    EXPECT_EQ(box.state(), 0);
    box.set_state(2, true);
    box.set_state(2, true); // no change, no event
    box.set_state(7, true); // no such state
    // The rejected 7 left the state at 2, so this wraps to 0, and false leaves "by user" out of
    // the entry.
    box.next_state(false);
    EXPECT_EQ(recorder.journal, (Journal { "click 0", "state 2 by user", "state 0" }));
    EXPECT_EQ(shown(box), "0");
}

TEST_F(CheckBoxTest, AMissingStateButtonStopsTheLoad)
{
    try {
        m_form.load_named(m_properties, u"Broken");
        FAIL() << "no exception";
    } catch (const NodeNotFound& error) {
        // "#state_1" exists but is no button.
        EXPECT_EQ(error.text(), u"NodeNotFound: lacking/#state_1");
    }
}

}
