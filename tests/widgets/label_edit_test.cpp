/*
 * Tests a label edit, which pairs an edit field with a hint text shown while the field is empty.
 * The skin is compiled and loaded as for any element, but typing also needs a window, a host kit
 * and a message queue, so the fixture sets up headless ones with a virtual clock. Two broken skins
 * check that loading fails when either child is unusable.
 */
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/soft_keyboard.h"
#include "shell/game_base.h"
#include "shell/screen_layer.h"
#include "skin/engine_fixture.h"
#include "skin/skin_errors.h"
#include "support/child_process.h"
#include "support/edit_changes.h"
#include "support/quiet_screens.h"
#include "widgets/element_types.h"
#include "widgets/label_edit.h"

#include <filesystem>

namespace {

// NoEdit does have an "#edit" child, but of the text type, so the wrong type is covered as well as
// the absent child of NoHint.
const char* const s_skin = R"(
Search {
    label_edit filter {
        edit "#edit" { font = 10 Tahoma }
        text "#text" { font = 10 Tahoma; text = "Search" }
    }
}
NoEdit {
    label_edit filter {
        text "#edit" { }
        text "#text" { }
    }
}
NoHint {
    label_edit filter {
        edit "#edit" { }
    }
}
)";

class LabelEditTest : public EngineTest {
protected:
    void register_kinds() override { register_element_types(); }
    void unregister_kinds() override { unregister_element_types(); }
    void SetUp() override
    {
        EngineTest::SetUp();
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        // The kit is in place before the window is created, and TearDown() removes it only after
        // the window is gone.
        host::install_kit(std::make_unique<host::HeadlessKit>());
        m_window = std::make_unique<GameBase>(u"Test", m_screens);
        std::filesystem::path source = m_device.root() / "search.skin.txt";
        m_device.write_file(source, s_skin);
        std::filesystem::path bin = m_device.native("\\Temp\\skins");
        std::filesystem::create_directories(bin);
        ProgramResult built = run_program(
            { PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", source.string(), bin.string(), "--name", "search" });
        ASSERT_TRUE(built.end.ok()) << built.err;
        ASSERT_TRUE(m_properties.load_skin(u"\\Temp\\skins\\search.skin", metrics_at(96)));
    }
    // The queue, kit, clock and soft keyboard are shared by the whole process, so each is put back
    // for the next test. The form goes first, then the window.
    void TearDown() override
    {
        m_form.reset();
        m_window.reset();
        host::install_kit(nullptr);
        host::SoftKeyboard::the().set_shown(false);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
        EngineTest::TearDown();
    }

    Properties m_properties;
    QuietScreens m_screens;
    std::unique_ptr<GameBase> m_window;
    // Held by pointer so that TearDown() can destroy it before the window, the kit and the engine.
    std::unique_ptr<Form> m_form = std::make_unique<Form>();
};

TEST_F(LabelEditTest, TheHintShowsOnlyWhileTheFieldIsEmpty)
{
    ASSERT_TRUE(m_form->load_named(m_properties, u"Search"));
    show_form(*m_form);
    auto* filter = dynamic_cast<LabelEdit*>(m_form->find_element(u"filter"));
    ASSERT_NE(filter, nullptr);
    EditChanges changes;
    filter->set_edit_listener(&changes);
    EXPECT_TRUE(filter->hint()->visible());

    filter->edit()->focus();
    EXPECT_TRUE(m_form->on_char(u'k'));
    EXPECT_FALSE(filter->hint()->visible());
    EXPECT_TRUE(m_form->on_char(u'o'));
    KeyEvent backspace { int(KeyCode::Backspace), true, true };
    m_form->on_key(backspace);
    // One character, k, is left, so the hint must stay hidden until the second backspace.
    EXPECT_FALSE(filter->hint()->visible());
    m_form->on_key(backspace);
    EXPECT_TRUE(filter->hint()->visible());
    // The listener hears of each edit once, with the full text after it, including the empty one.
    EXPECT_EQ(changes.texts, (std::vector<std::u16string> { u"k", u"ko", u"k", u"" }));
}

TEST_F(LabelEditTest, AMissingFieldOrHintStopsTheLoad)
{
    struct Case {
        const char16_t* node;
        const char16_t* text;
    };
    for (Case c :
        { Case { u"NoEdit", u"NodeNotFound: filter/#edit" }, Case { u"NoHint", u"NodeNotFound: filter/#text" } }) {
        SCOPED_TRACE(host::to_utf8(c.node));
        // A fresh form for each case, so nothing from a failed load carries over.
        Form form;
        try {
            form.load_named(m_properties, c.node);
            // Unlike FAIL(), this does not return, so the remaining case still runs.
            ADD_FAILURE() << "no exception";
        } catch (const NodeNotFound& error) {
            EXPECT_EQ(error.text(), c.text);
        }
    }
}

}
