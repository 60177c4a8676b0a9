#pragma once
#include "host/headless_kit.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A scenario: what a user and the network do to the phone, one action a
// line, replayed on the virtual clock so every run is the same.
//
//     tap X Y                  press and release at X, Y (screen pixels)
//     press X Y / move X Y / release
//     drag X1 Y1 X2 Y2 SECONDS press, move there over SECONDS, release
//     key NAME                 press and release a key (names as the
//                              program's key table spells them: Left, Enter,
//                              SOFT_LEFT, A, 7, *, ... and F1 to F9)
//     type TEXT                the rest of the line as typed characters
//     wait SECONDS             let the program run that long
//     screenshot FILE.png      what the screen shows now
//     sms FROM TEXT            an SMS from FROM arrives in the inbox
//     quit                     end the program
//
// Empty lines and lines starting with # are skipped. The run ends after the
// last action.
namespace host {

enum class ActionKind { Tap, Press, Move, Release, Drag, Key, Type, Wait, Screenshot, Sms, Quit };

struct ScenarioAction {
    ActionKind kind = ActionKind::Quit;
    int line = 0;
    int x = 0;
    int y = 0;
    int to_x = 0;
    int to_y = 0;
    uint32_t milliseconds = 0; // wait, drag
    uint32_t virtual_key = 0;
    std::u16string text; // type, sms
    std::string from; // sms
    std::filesystem::path file; // screenshot
};

// False with "line N: ..." in `error` for the first line that is not an action.
bool parse_scenario(std::string_view script, std::vector<ScenarioAction>& actions, std::string& error);

// The phone's virtual key of a key name; nullopt for an unknown name.
std::optional<uint32_t> scenario_virtual_key(std::string_view name);

// Files an unread SMS into the inbox of the device's SMS store, as the
// phone's radio does. False with a reason.
bool receive_sms(std::string_view from, std::u16string_view text, std::string& error);

// Plays the actions on a kit whenever the program is idle: an action runs
// once the input and the frame of the previous one are done; a wait moves
// the virtual clock in the steps the program would sleep or wait for its
// timers. At the end (or on a failing action) it posts the quit message.
class Scenario final : public IdleDriver {
public:
    Scenario(HeadlessKit& kit, std::vector<ScenarioAction> actions);

    bool on_idle(int timeout_ms) override;

    bool finished() const { return m_finished; }
    // Set when an action failed (a screenshot that cannot be written, an
    // SMS the store refused); "line N: ...".
    const std::string& error() const { return m_error; }
    size_t next_action() const { return m_next; }

private:
    bool run_next();
    bool continue_wait(int timeout_ms);
    bool continue_drag(int timeout_ms);
    void fail(const ScenarioAction& action, const std::string& message);
    void finish();

    HeadlessKit& m_kit;
    std::vector<ScenarioAction> m_actions;
    size_t m_next = 0;
    // The running wait or drag: its action and when it ends (tick count).
    const ScenarioAction* m_running = nullptr;
    uint32_t m_started = 0;
    uint32_t m_ends = 0;
    bool m_finished = false;
    std::string m_error;
};

}
