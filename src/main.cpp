// The process entry: the options, the device, the display kit, then the
// program's own entry routine with the command line that is left.
#include "app/entry.h"
#include "host/clock.h"
#include "host/device.h"
#include "host/files.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/process.h"
#include "host/quit_signal.h"
#include "host/scenario.h"
#include "host/sdl_kit.h"
#include "host/store_session.h"
#include "host/text.h"
#include "host/window_socket.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed to standard output by the help option. The option names here are matched by hand in
// parse_options, so a change to one needs the other.
const char* const s_usage
    = "usage: pellora [--device DIR] [--headless] [--script FILE] [--zoom N] [--] [COMMAND LINE]\n"
      "       pellora --probe-display\n\n"
      "Runs Pellora on an emulated phone. DIR defaults to $PELLORA_DEVICE, then\n"
      "$XDG_DATA_HOME/pellora/device (make one with `phone init`). The words after\n"
      "the options are the program's command line: empty for a normal start,\n"
      "`message` for a start in the background, `open:NUMBER` to open that chat.\n\n"
      "  --headless     no window: the screen is kept in memory (device.ini may\n"
      "                 say `display = headless` too)\n"
      "  --script FILE  replay a scenario on a virtual clock and end with it; one\n"
      "                 action a line: tap X Y, press X Y, move X Y, release,\n"
      "                 drag X1 Y1 X2 Y2 SECONDS, key NAME, type TEXT,\n"
      "                 wait SECONDS, screenshot FILE.png, sms FROM TEXT, quit;\n"
      "                 tap PATH, press PATH, drag PATH DX DY SECONDS on an\n"
      "                 element of the top screen (FormMain/list[0]/title), and\n"
      "                 checks: check top FORM, check text PATH TEXT,\n"
      "                 check visible PATH, check hidden PATH, check rows PATH N;\n"
      "                 locate PATH prints where an element is\n"
      "  --zoom N       show the screen N times enlarged (1 to 8; default 1)\n"
      "  --probe-display  say whether a window can open here: prints the video\n"
      "                 driver and the usable desktop size (`x11 1920x1050`) and\n"
      "                 ends with 0, or prints why not and ends with 1\n";

// The usage text and the error message of the zoom option spell this limit out as 8; change all
// three together.
constexpr int s_largest_zoom = 8;

// What the command line asked for. An absent device or script stays without a value, which main
// tells apart from a given one; the words are what is left for the program itself.
struct Options {
    std::optional<std::string> device;
    bool headless = false;
    std::optional<std::string> script;
    int zoom = 1;
    bool help = false;
    bool probe_display = false;
    std::vector<std::string> words;
};

// Answers 2, the status for input that is malformed, such as a bad option or a scenario that does
// not parse. Failures of the surroundings, such as an unreadable script or no display, end with 1.
int usage_error(const std::string& message)
{
    std::fprintf(stderr, "pellora: %s (see pellora --help)\n", message.c_str());
    return 2;
}

// False with a message for a bad option.
bool parse_options(int argc, char** argv, Options& options, std::string& error)
{
    int i = 1;
    // Takes the word after the option and moves the shared index onto it, so the loop's own step
    // then passes both. The word is taken even when it starts with a dash: after `--device`,
    // `--headless` would be the folder. An empty word counts as missing.
    auto value = [&](const std::string& name, std::string& out) {
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        out = argv[++i];
        if (out.empty()) {
            error = name + " needs a value";
            return false;
        }
        return true;
    };
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        std::string text;
        // Ends the options and is itself dropped, so that a command line starting with a dash can
        // be passed on.
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--probe-display") {
            options.probe_display = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--device") {
            if (!value(arg, text))
                return false;
            options.device = text;
        } else if (arg == "--script") {
            if (!value(arg, text))
                return false;
            options.script = text;
        } else if (arg == "--zoom") {
            if (!value(arg, text))
                return false;
            // The end check refuses digits followed by something else: `2x` converts to 2 but
            // stops before the x. `9` converts whole and fails the range.
            auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), options.zoom);
            if (code != std::errc() || end != text.data() + text.size() || options.zoom < 1
                || options.zoom > s_largest_zoom) {
                error = "--zoom wants a whole number from 1 to 8: " + text;
                return false;
            }
        } else if (arg.starts_with("-") && arg.size() > 1) {
            error = "unknown option " + arg;
            return false;
        } else {
            // The first plain word, or a single dash, ends the options without being skipped: the
            // loop below starts with it. Options after it belong to the program's command line.
            break;
        }
    }
    for (; i < argc; ++i)
        options.words.push_back(argv[i]);
    return true;
}

// Puts single spaces between the words. The shell's quoting is gone by now: `a "b c"` arrives as
// two words and leaves as `a b c`.
std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The answer goes to standard output and the reason for a failure to standard error, so a calling
// script can read the one line and rely on the status.
int probe_display()
{
    host::SdlKit::Desktop desktop;
    std::string error;
    if (!host::SdlKit::probe_desktop(desktop, error)) {
        std::fprintf(stderr, "pellora: no window can open here: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s %dx%d\n", desktop.driver.c_str(), desktop.width, desktop.height);
    return 0;
}

}

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error))
        return usage_error(error);
    // Help and the display probe answer before a device is opened, so both work without one. A bad
    // option anywhere among the options is still reported first.
    if (options.help) {
        std::fputs(s_usage, stdout);
        return 0;
    }
    if (options.probe_display)
        return probe_display();

    // The scenario is read and parsed before the device is opened, so a mistake in it ends the run
    // before anything is started.
    std::vector<host::ScenarioAction> actions;
    if (options.script) {
        std::string script;
        int code = 0;
        if (!host::read_native_file(*options.script, script, code)) {
            std::fprintf(
                stderr, "pellora: cannot read the script %s: %s\n", options.script->c_str(), std::strerror(code));
            return 1;
        }
        if (!host::parse_scenario(script, actions, error)) {
            std::fprintf(stderr, "pellora: %s: %s\n", options.script->c_str(), error.c_str());
            return 2;
        }
    }

    // The option wins over the default folder. On failure the pointer is null and the error holds
    // the reason.
    std::filesystem::path dir = options.device ? std::filesystem::path(*options.device) : host::Device::default_dir();
    host::Device* device = host::Device::open(dir, error);
    if (!device) {
        std::fprintf(stderr, "pellora: %s\n", error.c_str());
        return 1;
    }
    // A live instance of another user is alive, not stale: running beside
    // it would be a second instance on the same store.
    if (std::optional<uint32_t> other = host::remote::foreign_listener()) {
        std::fprintf(stderr, "pellora: Pellora runs on %s as %s; not started beside it\n", device->root().c_str(),
            host::describe_user(*other).c_str());
        return 1;
    }
    host::ignore_broken_pipes();
    // Switched on before the kit and the program start, so that neither begins on the real clock
    // in a scripted run.
    if (options.script)
        host::use_virtual_clock(true);

    // Held by the headless type for both cases, since the window kit converts to it; the code
    // below need not know which one it has.
    std::unique_ptr<host::HeadlessKit> kit;
    // Either the option or the device's configuration is enough; the option cannot turn a headless
    // device back into a windowed one.
    if (options.headless || device->config().headless()) {
        kit = std::make_unique<host::HeadlessKit>();
    } else {
        std::unique_ptr<host::SdlKit> window = host::SdlKit::create(options.zoom, error);
        if (!window) {
            std::fprintf(
                stderr, "pellora: cannot open a window (%s); use --headless to run without a display\n", error.c_str());
            return 1;
        }
        kit = std::move(window);
    }
    std::unique_ptr<host::Scenario> scenario;
    if (options.script) {
        // Must come before the kit is installed: the move below leaves this pointer empty, while
        // the scenario keeps working on the kit object itself.
        scenario = std::make_unique<host::Scenario>(*kit, std::move(actions));
        kit->set_idle_driver(scenario.get());
    }
    // Hands the kit over to the host; from here on it is reached through the host and no longer
    // through the local pointer.
    host::install_kit(std::move(kit));

    int status = 0;
    {
        // The inner block ends the signal handling as soon as the entry routine returns, before
        // the kit is taken away.
        host::QuitOnSignal quit_on_signal;
        status = entry_routine(host::to_utf16(joined(options.words)));
    }
    // Removes the kit while the scenario, which it was given as a plain pointer, still exists. The
    // scenario lives until main returns, so its error can be read below.
    host::install_kit(nullptr);
    // A failed check or action overrides the program's own status, so a scripted run reports it
    // even when the program ended normally.
    if (scenario && !scenario->error().empty()) {
        std::fprintf(stderr, "pellora: %s: %s\n", options.script->c_str(), scenario->error().c_str());
        return 1;
    }
    // The instance that runs could not take our command line.
    if (std::optional<std::string> reason = host::remote::unanswered()) {
        std::fprintf(stderr, "pellora: the command line was not handed over: %s\n", reason->c_str());
        return 1;
    }
    // A scenario checks the program: a store it could not open (the host
    // said why, once) fails the run, while a start by the phone runs on.
    if (scenario && !host::last_store_error().empty())
        return 1;
    host::Device::close();
    return status;
}
