// phone init: a new device, with the program installed and the registered
// steps (the store, the demo data) run on it.
#include "command.h"
#include "host/clock.h"
#include "host/device.h"
#include "host/registry.h"
#include "install.h"
#include "options.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace phone {

namespace fs = std::filesystem;

namespace {

// Makes a device directory from the command line in a fixed order. run_init first turns the
// options into a DeviceConfig and checks them, then deals with what already stands in the
// directory, and only after that creates and opens the device, writes the first registry values,
// installs the program and runs the registered init steps. Later stages work on the device opened
// before them, so the order matters. A failure stops the run with status 1 and leaves what was
// made so far in place.
const char* const s_help = "usage: phone init [--demo] [--headless] [--screen WxH] [--dpi N] [--smartphone]\n"
                           "                  [--locale LL_CC] [--tz ZONE] [--force]\n\n"
                           "Creates the device directory (device.ini, registry.reg, files/, run/), installs\n"
                           "the program like `phone install` and prepares the message store. --demo adds\n"
                           "contacts and conversations. Defaults: a Pocket PC of 480x640 at 192 dpi (a\n"
                           "smartphone: 240x320 at 131 dpi), locale ru_RU, zone Europe/Moscow, an SDL window.\n"
                           "A directory that is not empty is refused; --force makes the device anew there\n"
                           "(the old device's files, registry and store are removed, other files are kept).\n";

// Takes a whole decimal number from low to high, both included. Unlike a bare from_chars into the
// target, out is written only on success, so a refused text such as "96dpi" leaves the old value
// alone.
bool parse_number(const std::string& text, int low, int high, int& out)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Splits at the first 'x': "480x640" gives 480 and 640, while "480x640x2" leaves "640x2" for the
// height and fails. The width may already be stored when the height is refused, so the caller must
// drop both on false.
bool parse_screen(const std::string& text, int& width, int& height)
{
    size_t x = text.find('x');
    return x != std::string::npos && parse_number(text.substr(0, x), 1, 16384, width)
        && parse_number(text.substr(x + 1), 1, 16384, height);
}

// ll_CC: two or three lower-case letters, '_', two upper-case letters.
bool valid_locale(const std::string& text)
{
    size_t bar = text.find('_');
    // For "ru_RU" the bar is at 2 and the size must be 5; for a three-letter language it is at 3
    // and the size 6. The fixed length also refuses a suffix such as ".UTF-8".
    if (bar == std::string::npos || bar < 2 || bar > 3 || text.size() != bar + 3)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ok = i < bar ? (c >= 'a' && c <= 'z') : i == bar ? c == '_' : (c >= 'A' && c <= 'Z');
        if (!ok)
            return false;
    }
    return true;
}

// A path that does not exist counts as empty, since the device can be made there. A regular file
// does not, which sends run_init on to its "not a directory" message.
bool directory_is_empty(const fs::path& dir)
{
    std::error_code code;
    return !fs::exists(dir, code) || (fs::is_directory(dir, code) && fs::is_empty(dir, code));
}

// The values a fresh phone has: the program's keys, and the unread SMS count
// that the phone keeps for its notifications.
bool write_initial_registry(std::string& error)
{
    host::Registry& registry = host::Registry::the();
    // The parent key is created before its child, and the chain stops at the first failure. It
    // writes to the current registry, so the device must be open by now.
    bool ok = registry.create_key(host::RegRoot::CurrentUser, u"Software\\Korvane")
        && registry.create_key(host::RegRoot::CurrentUser, u"Software\\Korvane\\Pellora")
        && registry.set(
            host::RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread", u"Count", host::RegValue::number(0));
    if (!ok)
        error = "cannot write " + registry.file().string();
    return ok;
}

int run_init(const std::vector<std::string>& args)
{
    static const std::vector<OptionSpec> specs = { { "demo", false }, { "headless", false }, { "screen", true },
        { "dpi", true }, { "smartphone", false }, { "locale", true }, { "tz", true }, { "force", false } };
    ParsedOptions options;
    if (std::optional<int> status = parse_command(args, specs, s_help, options))
        return *status;
    if (!options.words.empty())
        return usage_error("init takes no arguments besides its options: " + options.words[0]);
    std::string error;

    host::DeviceConfig config;
    // The smartphone values go in before --screen and --dpi are read, so those options override
    // them: --smartphone --dpi 96 gives 240x320 at 96 dpi.
    if (options.has("smartphone")) {
        config.platform = "SmartPhone";
        config.screen_width = 240;
        config.screen_height = 320;
        config.dpi = 131;
    }
    if (options.has("headless"))
        config.display = "headless";
    if (auto screen = options.value("screen");
        screen && !parse_screen(*screen, config.screen_width, config.screen_height))
        return usage_error("--screen wants WIDTHxHEIGHT, e.g. 480x640: " + *screen);
    if (auto dpi = options.value("dpi"); dpi && !parse_number(*dpi, 1, 2400, config.dpi))
        return usage_error("--dpi wants a number from 1 to 2400: " + *dpi);
    if (auto locale = options.value("locale")) {
        if (!valid_locale(*locale))
            return usage_error("--locale wants a locale like ru_RU or de_DE: " + *locale);
        config.locale = *locale;
    }
    if (auto zone = options.value("tz")) {
        if (!host::is_known_time_zone(*zone))
            return usage_error("unknown time zone " + *zone + " (e.g. Europe/Moscow, UTC)");
        config.time_zone = *zone;
    }

    // Every option has been checked by this point, so a mistyped value cannot cost the old device
    // its files under --force.
    const fs::path& dir = device_dir();
    if (!directory_is_empty(dir)) {
        std::error_code code;
        if (!fs::is_directory(dir, code)) {
            std::fprintf(stderr, "phone: %s is not a directory\n", dir.c_str());
            return 1;
        }
        if (!options.has("force")) {
            std::fprintf(stderr, "phone: %s is not empty (use --force to make a new device there)\n", dir.c_str());
            return 1;
        }
        // Closed before the removal, so this process does not keep the old device open while its
        // files go.
        host::Device::close();
        // The parts of a device directory; --force removes these and nothing else.
        for (const char* entry : host::Device::entries()) {
            // An entry that is not there is no error for remove_all, so a half-made device can be
            // cleared too. When one entry fails, those before it are already gone.
            fs::remove_all(dir / entry, code);
            if (code) {
                std::fprintf(stderr, "phone: cannot remove %s: %s\n", (dir / entry).c_str(), code.message().c_str());
                return 1;
            }
        }
    }

    // The || chain runs strictly left to right: open needs the directory that create made, and the
    // registry values need the opened device. Each part fills the same error text.
    if (!host::Device::create(dir, config, error) || !host::Device::open(dir, error)
        || !write_initial_registry(error)) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> copied;
    // The program is not required here, unlike in phone install: without a built one the device is
    // still made and the program is simply absent from the copied list.
    if (!install_program(copied, error)) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    bool demo = options.has("demo");
    // The first failing step ends the run and its name goes into the message. The device made so
    // far stays on disk, so trying again there needs --force.
    for (const InitStep* step : init_steps()) {
        if (!step->run(demo, error)) {
            std::fprintf(stderr, "phone: %s: %s\n", step->name, error.c_str());
            return 1;
        }
    }
    std::printf("device %s: %s %dx%d at %d dpi, %s, %s\n", host::Device::the().root().c_str(), config.platform.c_str(),
        config.screen_width, config.screen_height, config.dpi, config.locale.c_str(), config.time_zone.c_str());
    for (const std::string& file : copied)
        std::printf("installed %s\n", file.c_str());
    return 0;
}

PhoneCommand s_init { "init", "create a device (and install the program)", &run_init, false };

}

}
