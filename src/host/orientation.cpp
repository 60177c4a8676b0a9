#include "host/orientation.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace host {

namespace {

std::mutex s_mutex;
std::vector<OrientationListener*> s_listeners;

bool is_registered(OrientationListener* listener)
{
    return std::find(s_listeners.begin(), s_listeners.end(), listener) != s_listeners.end();
}

}

void add_orientation_listener(OrientationListener* listener)
{
    if (!listener)
        return;
    std::lock_guard lock(s_mutex);
    if (!is_registered(listener))
        s_listeners.push_back(listener);
}

void remove_orientation_listener(OrientationListener* listener)
{
    std::lock_guard lock(s_mutex);
    std::erase(s_listeners, listener);
}

void notify_orientation_changed()
{
    std::vector<OrientationListener*> snapshot;
    {
        std::lock_guard lock(s_mutex);
        snapshot = s_listeners;
    }
    // A listener may remove another one (or itself) from its callback, so
    // each is checked again just before its call. The lock is not held
    // during the call: callbacks may register and unregister freely.
    for (OrientationListener* listener : snapshot) {
        {
            std::lock_guard lock(s_mutex);
            if (!is_registered(listener))
                continue;
        }
        listener->on_orientation_changed();
    }
}

}
