// A scenario script comes from a file that a test or a user wrote: any bytes
// must either be refused with the line that is wrong or give actions that
// stand on their lines, in order, with the arguments their kind takes.
#include "fuzz_check.h"
#include "host/scenario.h"

#include <algorithm>
#include <string_view>

namespace {

void check(bool condition, const char* what)
{
    fuzz_check(condition, "scenario parser", what);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view script(reinterpret_cast<const char*>(data), size);
    std::vector<host::ScenarioAction> actions;
    std::string error;
    if (!host::parse_scenario(script, actions, error)) {
        check(error.starts_with("line "), "a refusal names its line");
        return 0;
    }
    size_t lines = size_t(std::count(script.begin(), script.end(), '\n')) + 1;
    int previous = 0;
    for (const host::ScenarioAction& action : actions) {
        check(
            action.line > previous && size_t(action.line) <= lines, "an action stands on a line of its own, in order");
        previous = action.line;
        if (action.kind == host::ActionKind::Key)
            check(action.virtual_key != 0, "a key action has a key");
        if (action.kind == host::ActionKind::Screenshot)
            check(!action.file.empty(), "a screenshot has a file");
    }
    return 0;
}
