// A new SMS reaching a running program that the user left: from the start
// of `phone sms receive` (the phone's radio, which also starts the program
// with `message` through the unread notification, and that start hands the
// command line to the running instance) to the first frame that shows the
// alert, on the real clock. The program runs here, in this process, the way
// its message loop runs it; the phone tool and the notification's start are
// processes of their own. The figure is the median of 20 deliveries over
// the update period, the time an update may take to come round: at most
// one period and 100 ms.
#include "app/app_controller.h"
#include "bench_process.h"
#include "bench_support.h"
#include "host/clock.h"
#include "host/device.h"
#include "host/headless_kit.h"
#include "screen_layer/application.h"
#include "screens/form_alert.h"
#include "screens/form_main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int s_deliveries = 20;
constexpr double s_update_period_ms = 1000;
constexpr auto s_give_up = std::chrono::seconds(10);

host::HeadlessKit* s_kit = nullptr;

// The phone tool on the device, started without waiting for it.
pid_t start_phone(const fs::path& device, const std::vector<std::string>& words)
{
    std::vector<std::string> args = { PELLORA_BINARY_DIR "/tools/phone/phone", "--device", device.string() };
    args.insert(args.end(), words.begin(), words.end());
    return bench::start_program(args, true);
}

// A demo phone of the phone tool, with the program installed (the
// notification starts it by its device path) and its skins, made current.
class DemoPhone {
public:
    DemoPhone()
    {
        std::string pattern = (fs::temp_directory_path() / "pellora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_base = pattern;
    }
    ~DemoPhone()
    {
        host::Device::close();
        std::error_code ignored;
        if (!m_base.empty())
            fs::remove_all(m_base, ignored);
    }

    bool make()
    {
        std::string error;
        if (m_base.empty() || !bench::finished_well(start_phone(root(), { "init", "--demo", "--headless" }))
            || !host::Device::open(root(), error)) {
            std::fprintf(stderr, "alert_bench: no demo phone %s\n", error.c_str());
            return false;
        }
        return true;
    }
    fs::path root() const { return m_base / "device"; }

private:
    fs::path m_base;
};

// One turn of the message loop as the program runs it while it is idle.
void loop_turn(Application& application)
{
    application.pump();
    ::usleep(1000);
}

void run_for(Application& application, std::chrono::milliseconds span)
{
    auto end = Clock::now() + span;
    while (Clock::now() < end)
        loop_turn(application);
}

// Milliseconds from the delivery to the first frame with the alert on top;
// negative when it never came.
double deliver_and_wait(Application& application, AppController& controller, const fs::path& device, int number)
{
    auto started = Clock::now();
    pid_t phone = start_phone(device,
        { "sms", "receive", "--from", "+7916555" + std::to_string(1000 + number),
            "Message " + std::to_string(number) });
    double elapsed = -1;
    while (Clock::now() - started < s_give_up) {
        int frames = s_kit->frames_shown();
        application.pump();
        FormAlert* alert = controller.alert_screen();
        if (alert && application.top_form() == alert && s_kit->frames_shown() > frames) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        ::usleep(1000);
    }
    if (!bench::finished_well(phone))
        return -1;
    return elapsed;
}

// The user dismisses the alert: the running program goes back into the
// background.
void dismiss(Application& application, AppController& controller)
{
    Button& cancel = controller.alert_screen()->cancel_button();
    int x = cancel.x() + cancel.width() / 2;
    int y = cancel.y() + cancel.height() / 2;
    s_kit->stylus_down(x, y);
    run_for(application, std::chrono::milliseconds(20));
    s_kit->stylus_up(x, y);
    run_for(application, std::chrono::milliseconds(20));
}

}

int main(int argc, char** argv)
{
    DemoPhone device;
    if (!device.make())
        return 1;
    auto kit = std::make_unique<host::HeadlessKit>();
    s_kit = kit.get();
    host::install_kit(std::move(kit));
    std::vector<double> latencies;
    {
        auto application = std::make_unique<Application>(u"Pellora");
        application->set_game_keys(false);
        application->set_windowed_mode(false);
        application->set_direct_mode(application->screen_metrics().orientation);
        auto controller = std::make_unique<AppController>(u"");
        auto started = Clock::now();
        while (application->top_form() == nullptr || application->top_form() != controller->main_screen()) {
            if (Clock::now() - started > s_give_up) {
                std::fprintf(stderr, "alert_bench: the program did not start\n");
                return 1;
            }
            loop_turn(*application);
        }
        // The user leaves the program: an alert may show.
        application->minimise();
        run_for(*application, std::chrono::milliseconds(200));

        // Deliveries fall anywhere in the update's period.
        std::mt19937 random(16);
        std::uniform_int_distribution<int> pause(0, int(s_update_period_ms));
        for (int number = 0; number < s_deliveries; ++number) {
            run_for(*application, std::chrono::milliseconds(pause(random)));
            double latency = deliver_and_wait(*application, *controller, device.root(), number);
            if (latency < 0) {
                std::fprintf(stderr, "alert_bench: delivery %d showed no alert\n", number);
                return 1;
            }
            latencies.push_back(latency);
            dismiss(*application, *controller);
        }
        controller.reset();
        application.reset();
    }
    host::install_kit(nullptr);

    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    double median = (sorted[s_deliveries / 2 - 1] + sorted[s_deliveries / 2]) / 2;
    std::fprintf(stderr, "alert_bench: delivery to the alert's first frame, ms:");
    for (double latency : latencies)
        std::fprintf(stderr, " %.0f", latency);
    std::fprintf(
        stderr, "\nalert_bench: median %.0f ms, fastest %.0f, slowest %.0f\n", median, sorted.front(), sorted.back());
    bench::figure("alert.sms_receive_to_first_frame median / update period", median / s_update_period_ms, "x", 1.1);
    return 0;
}
