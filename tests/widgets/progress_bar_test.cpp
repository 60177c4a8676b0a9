/*
 * Tests a progress bar that shows its value by sizing a child line. SetUp() compiles the skin,
 * loads the form and lays it out once. Setting a value changes the line's design size straight
 * away, but its actual size follows only at the next layout, which the tests trigger by calling
 * show_form() again.
 */
#include "skin/engine_fixture.h"
#include "support/child_process.h"
#include "widgets/element_types.h"
#include "widgets/progress_bar.h"

#include <filesystem>

namespace {

// The odd size, 101 by 9, makes rounding visible at half value. The second bar has no "#line"
// child.
const char* const s_skin = R"(
Progress {
    progress bar {
        anchor_x = MIN_SIDE
        anchor_y = MIN_SIDE
        design_size = 101 9
        node "#line" {
            anchor_x = MIN_SIDE
            anchor_y = MIN_SIDE
        }
    }
    progress bare {
        design_size = 10 10
    }
}
)";

class ProgressBarTest : public EngineTest {
protected:
    void register_kinds() override { register_element_types(); }
    void unregister_kinds() override { unregister_element_types(); }
    void SetUp() override
    {
        EngineTest::SetUp();
        std::filesystem::path source = m_device.root() / "progress.skin.txt";
        m_device.write_file(source, s_skin);
        std::filesystem::path bin = m_device.native("\\Temp\\skins");
        std::filesystem::create_directories(bin);
        ProgramResult built = run_program(
            { PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", source.string(), bin.string(), "--name", "progress" });
        ASSERT_TRUE(built.end.ok()) << built.err;
        ASSERT_TRUE(m_properties.load_skin(u"\\Temp\\skins\\progress.skin", metrics_at(96)));
        ASSERT_TRUE(m_form.load_named(m_properties, u"Progress"));
        show_form(m_form);
    }
    void TearDown() override { EngineTest::TearDown(); }

    Properties m_properties;
    Form m_form;
};

TEST_F(ProgressBarTest, TheLineTakesTheValuesShareOfTheBarsDesignSize)
{
    auto* bar = dynamic_cast<ProgressBar*>(m_form.find_element(u"bar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->line(), nullptr);
    EXPECT_EQ(bar->line()->design_size(), (Point { 0, 0 }));
    bar->set_value(0.5);
    // Both axes are scaled and the fraction is dropped: 50.5 becomes 50 and 4.5 becomes 4.
    EXPECT_EQ(bar->line()->design_size(), (Point { 50, 4 }));
    // The next layout gives the line its share of the bar.
    show_form(m_form);
    EXPECT_EQ(bar->line()->size(), (Point { 50, 4 }));
    bar->set_value(1);
    show_form(m_form);
    // At the full value the line covers the whole bar, with no pixel lost to rounding.
    EXPECT_EQ(bar->line()->size(), (Point { 101, 9 }));
}

TEST_F(ProgressBarTest, ABarWithoutALineTakesValuesQuietly)
{
    auto* bare = dynamic_cast<ProgressBar*>(m_form.find_element(u"bare"));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->line(), nullptr);
    Point size = bare->size();
    // With no line to resize, the value must neither fail nor alter the bar's own size.
    bare->set_value(0.25);
    show_form(m_form);
    EXPECT_EQ(bare->size(), size);
}

TEST_F(ProgressBarTest, TheSameValueAgainChangesNothing)
{
    auto* bar = dynamic_cast<ProgressBar*>(m_form.find_element(u"bar"));
    ASSERT_NE(bar, nullptr);
    bar->set_value(0.5);
    show_form(m_form);
    // The layout has to be settled first; otherwise a request left from the first set_value()
    // would hide the result of the second.
    ASSERT_FALSE(bar->line()->layout_requested());
    bar->set_value(0.5);
    EXPECT_FALSE(bar->line()->layout_requested()) << "an unchanged value is ignored";
    bar->set_value(0.75);
    EXPECT_TRUE(bar->line()->layout_requested());
}

}
