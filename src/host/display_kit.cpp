/*
 * Holds the one installed display kit behind a mutex and makes displays through it, so creation
 * gives null until a kit is installed.
 */
#include "host/display_kit.h"

#include "host/faults.h"

#include <mutex>

namespace host {

namespace {

std::mutex s_mutex;
std::unique_ptr<DisplayKit> s_kit;

}

void set_display_kit(std::unique_ptr<DisplayKit> kit)
{
    // Outlives the lock, so the old kit's destructor runs with the mutex released and may call
    // display_kit() without deadlock.
    std::unique_ptr<DisplayKit> previous;
    {
        std::lock_guard lock(s_mutex);
        previous = std::move(s_kit);
        s_kit = std::move(kit);
    }
}

DisplayKit* display_kit()
{
    std::lock_guard lock(s_mutex);
    return s_kit.get();
}

std::unique_ptr<Display> create_display(WindowHandle window, DisplayParams& params)
{
    if (should_fail("display.create"))
        return nullptr;
    DisplayKit* kit = display_kit();
    if (!kit)
        return nullptr;
    if (params.swap_effect == 0)
        params.swap_effect = 1;
    return kit->create_display(window, params);
}

}
