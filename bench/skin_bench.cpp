// The skin engine's two costs that a user waits for, each against a
// baseline doing comparable work in the same run: loading the test skin
// with its pictures, against reading the bytes of its files (at a start,
// and again with the faces of its font files still open); and laying out
// and drawing a screen of 200 elements at 480 x 640, against one fill_rect
// of that screen.
#include "bench_device.h"
#include "bench_support.h"
#include "core/disk_file.h"
#include "draw/blit.h"
#include "host/device.h"
#include "host/font_engine.h"
#include "skin/color_element.h"
#include "skin/form.h"
#include "skin/properties.h"
#include "skin/table_element.h"
#include "widgets/element_types.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr Point screen { 480, 640 };
constexpr int s_rows = 20;
constexpr int s_cells = 9;

struct SkinFiles {
    bench::BenchDevice device { "skin_bench" };
    std::vector<std::u16string> files; // the skin and its pictures, as device paths
    ScreenMetrics metrics;

    SkinFiles()
    {
        std::filesystem::path bin = device.root() / "files" / "Temp" / "bin";
        std::filesystem::create_directories(bin);
        std::string command = std::string("'" PELLORA_BINARY_DIR "/tools/skinc/skinc' build '" PELLORA_SOURCE_DIR
                                          "/tests/skin/data/test.skin.txt' '")
            + bin.string() + "' --name test";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "skin_bench: skinc could not build the test skin\n");
            std::abort();
        }
        files.push_back(u"\\Temp\\bin\\test.skin");
        for (const auto& entry : std::filesystem::directory_iterator(bin / "test")) {
            std::string name = entry.path().filename().string();
            files.push_back(u"\\Temp\\bin\\test\\" + std::u16string(name.begin(), name.end()));
        }
        metrics.screen_width = metrics.client_width = screen.x;
        metrics.screen_height = metrics.client_height = screen.y;
        metrics.dpi = 192;
        register_element_types();
    }
    ~SkinFiles() { unregister_element_types(); }
};

SkinFiles& skin_files()
{
    static SkinFiles files;
    return files;
}

void load_skin(benchmark::State& state, bool faces_open)
{
    SkinFiles& files = skin_files();
    for (auto _ : state) {
        if (!faces_open) {
            // What a process does at its end, not part of a load.
            state.PauseTiming();
            host::Font::close_unused_faces();
            state.ResumeTiming();
        }
        Properties properties;
        if (!properties.load_skin(files.files[0], files.metrics))
            state.SkipWithError("the test skin did not load");
        benchmark::DoNotOptimize(properties.pictures().data());
    }
}

// As at a start: the faces of the font files are opened for the skin.
void BM_LoadSkin(benchmark::State& state)
{
    load_skin(state, false);
}

// As after a change of language or a turned screen: the faces of the font
// files are still open from the skin before.
void BM_ReloadSkin(benchmark::State& state)
{
    load_skin(state, true);
}

void BM_ReadSkinFiles(benchmark::State& state)
{
    SkinFiles& files = skin_files();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        for (const std::u16string& path : files.files) {
            DiskFile file;
            file.open(path, FileMode::Read);
            bytes.resize(size_t(file.size()));
            file.read(bytes.data(), bytes.size());
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}

// 20 rows of 9 coloured cells in a vertical table: 200 elements below the form.
struct Screen {
    Form form;
    std::vector<Element*> leaves;
    RenderSurface target;

    Screen()
    {
        auto* table = new VTable(&form);
        for (int row = 0; row < s_rows - 1; ++row) {
            auto* cells = new HTable(table);
            for (int cell = 0; cell < s_cells; ++cell) {
                auto* colour = new ColorElement(cells);
                colour->set_colour({ uint8_t(row * 12), uint8_t(cell * 28), 128, 255 });
                colour->set_design_size({ 20 + cell, 16 + row });
                colour->set_borders({ 1, 1 }, { 1, 1 });
                colour->set_table_ratio(cell % 3);
                leaves.push_back(colour);
            }
        }
        // The last row: eight cells and a plain node holding nothing.
        auto* cells = new HTable(table);
        for (int cell = 0; cell < s_cells - 1; ++cell)
            leaves.push_back(new ColorElement(cells));
        leaves.push_back(new Element(cells));
        form.set_visible(true);
        target.recreate(screen);
    }
};

void BM_LayoutAndDraw200(benchmark::State& state)
{
    Screen s;
    for (auto _ : state) {
        // Every range is measured again and every element placed again.
        for (Element* leaf : s.leaves)
            leaf->mark_layout_dirty();
        s.form.place_x(0, screen.x);
        s.form.place_y(0, screen.y);
        s.form.draw(s.target, { 0, 0 });
        benchmark::ClobberMemory();
    }
}

void BM_FillScreen(benchmark::State& state)
{
    RenderSurface target;
    target.recreate(screen);
    for (auto _ : state) {
        fill_rect(target, { 0, 0 }, screen, { 12, 34, 56, 255 });
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ReadSkinFiles);
BENCHMARK(BM_LoadSkin);
BENCHMARK(BM_ReloadSkin);
BENCHMARK(BM_FillScreen);
BENCHMARK(BM_LayoutAndDraw200);

}

int main(int argc, char** argv)
{
    skin_files();
    auto times = bench::run_all(argc, argv);
    bench::figure("skin.load_skin(test skin) / reading its files",
        bench::ratio(times, "BM_LoadSkin", "BM_ReadSkinFiles"), "x", 6);
    bench::figure("skin.reload_skin(test skin, font faces open) / reading its files",
        bench::ratio(times, "BM_ReloadSkin", "BM_ReadSkinFiles"), "x", 6);
    bench::figure("skin.layout_and_draw(200 elements, 480x640) / fill_rect of the screen",
        bench::ratio(times, "BM_LayoutAndDraw200", "BM_FillScreen"), "x", 6);
    return 0;
}
