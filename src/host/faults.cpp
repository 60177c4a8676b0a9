/*
 * Decides whether a named call fails by looking it up in one process-wide table of names and
 * remaining counts. The first question or injection fills the table from the environment; later
 * changes happen under its mutex. Once the table is known to be empty, an atomic flag answers
 * without the lock. Adding an entry must therefore be followed by note(), or should_fail() would
 * go on answering false.
 */
#include "host/faults.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace host {

namespace {

struct Faults {
    std::mutex mutex;
    std::map<std::string, int, std::less<>> remaining; // -1: always
    bool loaded = false;
    // Loaded and nothing to fail: asked without the lock, because every
    // platform call asks, and almost always nothing is injected.
    std::atomic<bool> none { false };

    void note() { none.store(loaded && remaining.empty(), std::memory_order_release); }
};

Faults& faults()
{
    static Faults s_faults;
    return s_faults;
}

// "name[:times],name2" -> entries; malformed counts make the entry "always",
// since a test asking for a fault wants to see it rather than silently not.
void load_from_environment(Faults& state)
{
    state.loaded = true;
    const char* text = std::getenv("PELLORA_FAULTS");
    if (!text)
        return;
    std::string_view list(text);
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (entry.empty())
            continue;
        int times = -1;
        size_t colon = entry.find(':');
        if (colon != std::string_view::npos) {
            std::string count(entry.substr(colon + 1));
            char* end = nullptr;
            long parsed = std::strtol(count.c_str(), &end, 10);
            // "file.open:2" gives 2; "file.open:0" and "file.open:2x" keep -1.
            if (!count.empty() && end && *end == '\0' && parsed > 0 && parsed < 1000000000)
                times = int(parsed);
            entry = entry.substr(0, colon);
        }
        // A repeated name keeps its last count: "a:1,a:3" leaves 3.
        state.remaining[std::string(entry)] = times;
    }
}

}

bool faults_injected()
{
    Faults& state = faults();
    if (state.none.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(state.mutex);
    if (!state.loaded) {
        load_from_environment(state);
        state.note();
    }
    return !state.remaining.empty();
}

bool should_fail(std::string_view call_name)
{
    if (!faults_injected())
        return false;
    Faults& state = faults();
    std::lock_guard lock(state.mutex);
    // Looked up afresh under this lock, since another thread may have used up the entry after
    // faults_injected() released it.
    auto found = state.remaining.find(call_name);
    if (found == state.remaining.end())
        return false;
    if (found->second < 0)
        return true;
    // With a count of 2, the first call leaves 1 and the second erases the entry; both fail, the
    // third does not.
    if (--found->second == 0) {
        state.remaining.erase(found);
        state.note();
    }
    return true;
}

void inject_fault(std::string_view call_name, int times)
{
    Faults& state = faults();
    std::lock_guard lock(state.mutex);
    // Loading first keeps a later load from overwriting the count set here.
    if (!state.loaded)
        load_from_environment(state);
    if (times == 0) {
        state.remaining.erase(std::string(call_name));
        return;
    }
    state.remaining[std::string(call_name)] = times < 0 ? -1 : times;
    state.note();
}

void clear_faults()
{
    Faults& state = faults();
    std::lock_guard lock(state.mutex);
    state.remaining.clear();
    // Counts as loaded, so the environment cannot bring faults back at the next question.
    state.loaded = true;
    state.note();
}

void reload_faults_from_environment()
{
    Faults& state = faults();
    std::lock_guard lock(state.mutex);
    state.remaining.clear();
    load_from_environment(state);
    state.note();
}

}
