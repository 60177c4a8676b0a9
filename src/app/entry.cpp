#include "app/entry.h"

#include "app/app_controller.h"
#include "core/log.h"
#include "core/paths.h"
#include "host/clock.h"
#include "screen_layer/application.h"
#include "shell/command_line_handover.h"
#include "shell/screen_metrics.h"
#include "skin/skin_fatal.h"
#include "widgets/keypad.h"

#include <memory>

namespace {

constexpr std::u16string_view s_entry_place = u"WinMain";

}

int entry_routine(std::u16string_view command_line)
{
    compute_app_paths();
    uint32_t step = host::tick_count();
    uint32_t total = host::tick_count();

    if (show_running_instance_open_bracket(command_line, s_program_name))
        return 0;
    log() << "tick1: " << (host::tick_count() - step) << "\n";
    step = host::tick_count();

    // The shell and the controller live out here: a skin exception ends the
    // process through the fatal report without unwinding them first, so the
    // report is the last thing the program does.
    std::unique_ptr<Application> application;
    std::unique_ptr<AppController> controller;
    run_ending_on_skin_errors(s_entry_place, [&] {
        application = std::make_unique<Application>(s_program_name);
        application->set_game_keys(false);
        application->set_windowed_mode(false);
        application->set_direct_mode(application->screen_metrics().orientation);
        // A keypad phone reaches the rows of lists and the text fields by
        // its keys alone.
        set_keypad_phone(is_smartphone());
        log() << "tick2: " << (host::tick_count() - step) << "\n";
        step = host::tick_count();

        controller = std::make_unique<AppController>(command_line);
        log() << "tick3:" << (host::tick_count() - step) << "\n";
        log() << "tick_total:" << (host::tick_count() - total) << "\n";

        application->run();
    });

    controller.reset();
    application.reset();
    return 0;
}
