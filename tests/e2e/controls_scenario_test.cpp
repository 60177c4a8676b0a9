// The controls as a user meets them: a screen of the controls test skin
// (a list of 500 rows and a text field) pushed on the real screen layer,
// driven by the scenario runner that `pellora --script` uses, on the
// headless phone's virtual clock. Two runs must give the same pictures, and
// the pictures must match the stored ones outside the text field, whose
// glyphs depend on the installed fonts.
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/png_file.h"
#include "host/scenario.h"
#include "host/text.h"
#include "screen_layer/application.h"
#include "skin/form.h"
#include "skin/properties.h"
#include "skin/skin_errors.h"
#include "support/child_process.h"
#include "support/temp_device.h"
#include "widgets/progress_bar.h"
#include "widgets/text_edit.h"
#include "widgets/vlist.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t s_rows = 500;
const char* const s_shots[] = { "start", "flinging", "rest", "tapped", "typed" };

// The field's rectangle on the screen (4, 4 and 32 high at 96 dpi, doubled),
// left out of the comparison with the stored pictures.
constexpr int s_mask_left = 8;
constexpr int s_mask_top = 8;
constexpr int s_mask_right = 472;
constexpr int s_mask_bottom = 72;

std::string script(const fs::path& shots)
{
    auto shot
        = [&](const char* name) { return "screenshot " + (shots / (std::string(name) + ".png")).string() + "\n"; };
    return "wait 0.5\n"
        + shot("start")
        // A flick upwards, then a look while the list still flies.
        + "drag 240 560 240 260 0.1\n"
          "wait 0.2\n"
        + shot("flinging") + "wait 4\n"
        + shot("rest")
        // A row, tapped once the list rests; then the field, typed into.
        + "tap 240 400\n"
          "wait 0.2\n"
        + shot("tapped")
        + "tap 240 40\n"
          "type Hello world\n"
          "key Backspace\n"
          "wait 0.3\n"
        + shot("typed") + "quit\n";
}

// A row: its bar shows its index (the last two digits, as a share of the
// bar), so that the pictures tell the rows apart.
class ControlsRow : public ListItem {
public:
    void refresh(VList& list, bool first_time) override
    {
        if (auto* bar = dynamic_cast<ProgressBar*>(find_element(u"bar")))
            bar->set_value(double(list.index_of(*this) % 100) / 100);
    }
};

class ControlsScreen : public Form, public ListAdapter {
public:
    explicit ControlsScreen(Properties& properties)
        : m_properties(properties)
    {
        if (!load_named(properties, u"Controls"))
            throw NodeNotFoundInSkin { u"Controls" };
        m_list = dynamic_cast<VList*>(find_element(u"list"));
        auto* field = find_element(u"field");
        m_edit = field ? dynamic_cast<TextEdit*>(field->find_element(u"#edit")) : nullptr;
        if (!m_list || !m_edit)
            throw NodeNotFound { u"Controls", m_list ? u"#edit" : u"list" };
        m_list->set_adapter(this);
        m_list->reset(s_rows);
    }

    void on_item_click(VList& list, int32_t index) override
    {
        clicks.push_back(index);
        list.set_selected(index);
    }
    std::unique_ptr<ListItem> create_item(VList& list, int32_t index) override
    {
        if (index < 0 || index >= s_rows)
            return nullptr;
        auto row = std::make_unique<ControlsRow>();
        row->load_named(m_properties, u"Row");
        return row;
    }

    TextEdit& edit() const { return *m_edit; }
    std::vector<int32_t> clicks;

private:
    Properties& m_properties;
    VList* m_list = nullptr;
    TextEdit* m_edit = nullptr;
};

// One run, in a process of its own: the screen on the screen layer, the
// script played until its end. What the screen saw goes to `results`.
int run_scenario(const std::string& text, const fs::path& results)
{
    std::vector<host::ScenarioAction> actions;
    std::string error;
    if (!host::parse_scenario(text, actions, error))
        return 2;
    host::use_virtual_clock(true);
    auto kit = std::make_unique<host::HeadlessKit>();
    host::Scenario scenario(*kit, std::move(actions));
    kit->set_idle_driver(&scenario);
    host::install_kit(std::move(kit));
    {
        // As the entry routine starts the program: direct mode.
        Application application(u"Pellora");
        application.set_game_keys(false);
        application.set_windowed_mode(false);
        application.set_direct_mode(application.screen_metrics().orientation);
        Properties properties;
        if (!properties.load_skin(u"\\Temp\\skins\\controls.skin", application.screen_metrics()))
            return 3;
        ControlsScreen screen(properties);
        application.push_form(&screen, false);
        application.run();
        std::ofstream out(results);
        for (int32_t index : screen.clicks)
            out << "click " << index << "\n";
        out << "text " << host::to_utf8(screen.edit().text()) << "\n";
        out << "error " << scenario.error() << "\n";
        application.remove_form(&screen);
    }
    host::install_kit(nullptr);
    return scenario.error().empty() ? 0 : 4;
}

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool same_pixels(const host::PixelSurface& a, const host::PixelSurface& b, bool masked, std::string& where)
{
    if (a.width() != b.width() || a.height() != b.height()) {
        where = "the sizes differ";
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            bool hidden = masked && x >= s_mask_left && x < s_mask_right && y >= s_mask_top && y < s_mask_bottom;
            if (!hidden && a.pixel(x, y) != b.pixel(x, y)) {
                where = "pixel " + std::to_string(x) + ", " + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

class ControlsScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::path bin = m_device.native("\\Temp\\skins");
        fs::create_directories(bin);
        ProgramResult built = run_program({ PELLORA_BINARY_DIR "/tools/skinc/skinc", "build",
            PELLORA_SOURCE_DIR "/tests/e2e/data/controls.skin.txt", bin.string(), "--name", "controls" });
        ASSERT_TRUE(built.end.ok()) << built.err;
    }

    // The screenshots of one run and what the screen saw.
    fs::path run(int number)
    {
        fs::path dir = m_device.root() / ("run" + std::to_string(number));
        fs::create_directories(dir);
        std::string text = script(dir);
        fs::path results = dir / "results.txt";
        ChildResult ended = run_in_child([&] { return run_scenario(text, results); });
        EXPECT_TRUE(ended.ok()) << "the run ended with " << ended.status;
        return dir;
    }

    // What the screen saw after `text`, and how the run ended.
    std::string run_script(const std::string& text, int& status)
    {
        fs::path results = m_device.root() / "results.txt";
        ChildResult ended = run_in_child([&] { return run_scenario(text, results); });
        status = ended.status;
        return read_all(results);
    }

    TempDevice m_device;
};

TEST_F(ControlsScenario, ElementsAreTappedAndCheckedByTheirPaths)
{
    int status = -1;
    std::string results = run_script("wait 0.5\n"
                                     "check top Controls\n"
                                     "check rows Controls/list 500\n"
                                     "check visible Controls/list[0]/bar\n"
                                     "check hidden Controls/list[0]/#vlist_pressed\n"
                                     "tap Controls/list[3]\n"
                                     "wait 0.2\n"
                                     "tap Controls/field\n"
                                     "type Hi there\n"
                                     "wait 0.2\n"
                                     "check text Controls/field Hi there\n"
                                     "check text Controls/field/#edit Hi there\n"
                                     "drag Controls/list 0 -300 0.1\n"
                                     "wait 4\n"
                                     "check visible Controls/list\n"
                                     "quit\n",
        status);
    EXPECT_EQ(status, 0) << results;
    EXPECT_EQ(results.rfind("click 3\n", 0), 0u) << results;
    EXPECT_NE(results.find("text Hi there\n"), std::string::npos) << results;
    EXPECT_NE(results.find("error \n"), std::string::npos) << results;
}

TEST_F(ControlsScenario, ACheckThatFailsStopsTheRunWithItsLine)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        { "check top Menu", "line 2: the top screen is \"Controls\", not \"Menu\"" },
        { "check rows Controls/list 7", "line 2: Controls/list has 500 rows, not 7" },
        { "check text Controls/field Bye", "line 2: Controls/field shows \"\", not \"Bye\"" },
        { "check text Controls/list x", "line 2: Controls/list shows no text" },
        { "check hidden Controls/list", "line 2: Controls/list is shown" },
        { "check visible Controls/list[0]/#vlist_selected", "line 2: Controls/list[0]/#vlist_selected is hidden" },
        { "check rows Controls/field 1", "line 2: Controls/field is not a list" },
        { "tap Controls/nothing", "line 2: no element Controls/nothing" },
        { "tap Controls/field[1]", "line 2: Controls/field is not a list" },
        { "tap Controls/list[499]", "line 2: row Controls/list[499] is not on screen" },
        { "tap Other/list", "line 2: the top screen is \"Controls\", not \"Other\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int status = -1;
        std::string results = run_script(std::string("wait 0.5\n") + c.line + "\nquit\n", status);
        EXPECT_EQ(status, 4) << results;
        EXPECT_NE(results.find(std::string("error ") + c.error + "\n"), std::string::npos) << results;
    }
}

TEST_F(ControlsScenario, DragFlingTapAndTypingLookTheSameEveryTime)
{
    fs::path first = run(1);
    fs::path second = run(2);
    ASSERT_FALSE(HasFailure());

    // The tap hit one row of the scrolled list, the field got the text.
    std::string results = read_all(first / "results.txt");
    EXPECT_EQ(results, read_all(second / "results.txt"));
    int clicked = -1;
    ASSERT_EQ(std::sscanf(results.c_str(), "click %d", &clicked), 1) << results;
    EXPECT_GT(clicked, 12) << "the fling moved the list on";
    EXPECT_NE(results.find("text Hello worl\n"), std::string::npos) << results;

    bool update = std::getenv("PELLORA_UPDATE_REFERENCES") != nullptr;
    for (const char* name : s_shots) {
        SCOPED_TRACE(name);
        std::string error;
        std::unique_ptr<host::PixelSurface> a = host::read_png(first / (std::string(name) + ".png"), error);
        ASSERT_TRUE(a) << error;
        std::unique_ptr<host::PixelSurface> b = host::read_png(second / (std::string(name) + ".png"), error);
        ASSERT_TRUE(b) << error;
        std::string where;
        EXPECT_TRUE(same_pixels(*a, *b, false, where)) << "the runs differ at " << where;

        // The stored picture has the field painted over in the key colour.
        fs::path reference
            = fs::path(PELLORA_SOURCE_DIR) / "tests/e2e/data" / ("controls_" + std::string(name) + ".png");
        if (update) {
            for (int y = s_mask_top; y < s_mask_bottom; ++y)
                for (int x = s_mask_left; x < s_mask_right; ++x)
                    a->set_pixel(x, y, 0xF81F);
            ASSERT_TRUE(host::write_png(*a, reference, error)) << error;
            continue;
        }
        std::unique_ptr<host::PixelSurface> stored = host::read_png(reference, error);
        ASSERT_TRUE(stored) << error << " (PELLORA_UPDATE_REFERENCES=1 writes the stored pictures)";
        EXPECT_TRUE(same_pixels(*a, *stored, true, where))
            << "the screen differs from " << reference << " at " << where;
    }
}

}
