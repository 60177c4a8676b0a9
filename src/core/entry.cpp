/*
 * Builds the application, then the controller from the command line, and calls run() while both
 * exist; a true answer from the running-instance check ends the program with 0 before either is
 * built.
 */
#include "core/entry.h"

#include "core/app_controller.h"
#include "core/log.h"
#include "host/clock.h"
#include "shell/application.h"
#include "shell/command_line_handover.h"

#include <memory>

int entry_routine(std::u16string_view command_line)
{
    uint32_t step = host::tick_count();
    uint32_t total = host::tick_count();

    if (show_running_instance_open_bracket(command_line, s_program_name))
        return 0;
    log() << "tick1: " << (host::tick_count() - step) << "\n";
    // Restarted after the log line, so writing it does not count towards the next step, though
    // tick_total includes it.
    step = host::tick_count();

    auto application = std::make_unique<Application>(s_program_name);
    application->set_game_keys(false);
    application->set_windowed_mode(false);
    application->set_direct_mode(application->screen_metrics().orientation);
    log() << "tick2: " << (host::tick_count() - step) << "\n";
    step = host::tick_count();

    auto controller = std::make_unique<AppController>(command_line);
    log() << "tick3:" << (host::tick_count() - step) << "\n";
    log() << "tick_total:" << (host::tick_count() - total) << "\n";

    application->run();

    // Reverse order of construction: the controller goes while the application still exists.
    controller.reset();
    application.reset();
    return 0;
}
