// The first screens on a phone with 500 chats and 20,000 messages whose
// chat cache is present. The start, from the controller's construction to
// the first frame of the chat list, against what it cannot avoid: loading
// the cache and the contacts. One frame of the flinging chat list at
// 480 x 640 against one fill_rect of the screen.
#include "app/app_controller.h"
#include "bench_chats.h"
#include "bench_device.h"
#include "bench_process.h"
#include "bench_support.h"
#include "chats/chat_cache.h"
#include "chats/chat_model.h"
#include "draw/blit.h"
#include "draw/render_surface.h"
#include "host/clock.h"
#include "host/font_engine.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "screen_layer/application.h"
#include "screens/form_main.h"
#include "widgets/vlist.h"

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr Point s_screen { 480, 640 };
constexpr double s_fling_speed = 1500; // pixels per second
constexpr uint32_t s_frame_ms = 16;

std::unique_ptr<bench::BenchDevice> s_device;
host::HeadlessKit* s_kit = nullptr;
std::unique_ptr<Application> s_application;

// Compiles a skin source with the build's skinc.
bool compile_skin(const fs::path& source, const fs::path& bin, const std::string& name)
{
    std::string skinc = PELLORA_BINARY_DIR "/tools/skinc/skinc";
    return bench::finished_well(
        bench::start_program({ skinc, "build", source.string(), bin.string(), "--name", name }));
}

// The skins the program ships, from the build; the screens' test skins
// where the build has none.
bool install_skins()
{
    fs::path bin = s_device->root() / "files" / "Program Files" / "Pellora" / "skins" / "bin";
    fs::create_directories(bin);
    fs::path built = fs::path(PELLORA_BINARY_DIR) / "skins" / "bin";
    if (fs::exists(built / "default.skin") && fs::exists(built / "splash.skin")) {
        fs::copy(built, bin, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return true;
    }
    for (const char* name : { "default", "splash" }) {
        fs::path source = fs::path(PELLORA_SOURCE_DIR) / "tests/screens/data" / (std::string(name) + ".skin.txt");
        if (!compile_skin(source, bin, name)) {
            std::fprintf(stderr, "screens_bench: skinc refused %s\n", source.c_str());
            return false;
        }
    }
    return true;
}

bool make_phone()
{
    s_device = std::make_unique<bench::BenchDevice>("screens_bench", bench::BenchDevice::Store::Empty);
    if (!bench::fill_chat_phone("screens_bench") || !install_skins())
        return false;
    host::use_virtual_clock(true);
    auto kit = std::make_unique<host::HeadlessKit>();
    s_kit = kit.get();
    host::install_kit(std::move(kit));
    s_application = std::make_unique<Application>(u"Pellora");
    s_application->set_game_keys(false);
    s_application->set_windowed_mode(false);
    s_application->set_direct_mode(s_application->screen_metrics().orientation);
    return true;
}

void drop_phone()
{
    s_application.reset();
    host::install_kit(nullptr);
    s_device.reset();
}

// The controller is built and the clock runs to the start; the time up to
// the first frame of the chat list counts (the pump that runs the start
// draws it), less the half second the splash waits, which is virtual.
void BM_StartToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        auto controller = std::make_unique<AppController>(u"");
        s_application->pump();
        state.PauseTiming();
        host::advance_clock(500);
        state.ResumeTiming();
        while (!controller->main_screen() || s_application->top_form() != controller->main_screen()) {
            host::advance_clock(s_frame_ms);
            s_application->pump();
        }
        state.PauseTiming();
        controller.reset();
        host::MessageQueue::the().reset();
        // The next start opens the font files as a start of a new process does.
        host::Font::close_unused_faces();
        state.ResumeTiming();
    }
}

void BM_LoadCacheAndContacts(benchmark::State& state)
{
    ChatModel model;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Chat>> chats;
        std::array<std::vector<EntryId>, folder_kind_count> pools;
        benchmark::DoNotOptimize(load_cache_file(chats, pools));
        model.numbers().clear();
        model.contacts().load_contacts();
        benchmark::DoNotOptimize(model.numbers().size());
    }
}

// The chat list on the stack, kept flying and turning round at either end.
struct FlingingList {
    std::unique_ptr<ChatModel> model;
    std::unique_ptr<Properties> skin;
    std::unique_ptr<FormMain> main;
    RenderSurface target;
    double direction = -1;

    FlingingList()
    {
        model = std::make_unique<ChatModel>();
        model->start(nullptr);
        skin = std::make_unique<Properties>();
        skin->load_skin(u"%app_path%/skins/bin/default.skin", s_application->screen_metrics());
        main = std::make_unique<FormMain>(*skin, *model);
        s_application->push_form(main.get(), false);
        target.recreate(s_screen);
    }
    ~FlingingList()
    {
        main.reset();
        skin.reset();
        model.reset();
    }

    void frame()
    {
        VList& list = main->list();
        if (list.next() >= list.count())
            direction = 1;
        else if (list.first() == -1)
            direction = -1;
        list.set_velocity(direction * s_fling_speed);
        s_application->advance(s_frame_ms * 0.001);
        s_application->paint(target);
    }
};

void BM_FillRect(benchmark::State& state)
{
    RenderSurface target;
    target.recreate(s_screen);
    for (auto _ : state) {
        fill_rect(target, { 0, 0 }, s_screen, { 12, 34, 56 });
        benchmark::ClobberMemory();
    }
}

void BM_FlingFrame(benchmark::State& state)
{
    FlingingList list;
    for (int i = 0; i < 10; ++i)
        list.frame();
    for (auto _ : state) {
        list.frame();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCacheAndContacts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRect);
BENCHMARK(BM_FlingFrame);

}

int main(int argc, char** argv)
{
    if (!make_phone())
        return 1;
    auto times = bench::run_all(argc, argv);
    bench::figure("screens.start_to_first_frame / load_cache + load_contacts",
        bench::ratio(times, "BM_StartToFirstFrame", "BM_LoadCacheAndContacts"), "x", 2);
    bench::figure("screens.fling_frame_500_chats / fill_rect of the screen",
        bench::ratio(times, "BM_FlingFrame", "BM_FillRect"), "x", 12);
    drop_phone();
    return 0;
}
