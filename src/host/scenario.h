#pragma once
#include "host/headless_kit.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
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
//     tap PATH / press PATH    the same at the middle of an element of the
//                              top screen (PATH below)
//     drag PATH DX DY SECONDS  from the middle of the element, by DX, DY
//     key NAME                 press and release a key (names as the
//                              program's key table spells them: Left, Enter,
//                              SOFT_LEFT, A, 7, *, ... and F1 to F9)
//     type TEXT                the rest of the line as typed characters
//     wait SECONDS             let the program run that long
//     screenshot FILE.png      what the screen shows now
//     sms FROM TEXT            an SMS from FROM arrives in the inbox
//     quit                     end the program
//     check top FORM           the top screen is the form of node FORM
//     check text PATH TEXT     the element shows the rest of the line
//     check visible PATH       the element is shown (with every ancestor)
//     check hidden PATH        it exists but is not shown
//     check rows PATH N        the list holds N rows
//     locate PATH              writes "locate PATH X Y WIDTH HEIGHT" to the
//                              standard output: where the element is now,
//                              for a tool that drives the program from
//                              outside (X input, a crop of a screenshot)
//
// PATH names an element of the top screen by ids joined with "/", starting
// with the top form's node name (FormMain/btnMenu); a list's id followed by
// [N] names its row N while that row is on screen (FormMain/list[0]/title).
// A check that does not hold stops the run with its line number. Empty lines
// and lines starting with # are skipped. The run ends after the last action.
namespace host {

enum class ActionKind { Tap, Press, Move, Release, Drag, Key, Type, Wait, Screenshot, Sms, Quit, Check, Locate };

enum class CheckKind { Top, Text, Visible, Hidden, Rows };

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
    std::u16string path; // an element instead of a point (tap, press, drag); checks, locate
    CheckKind check = CheckKind::Top;
    int rows = 0; // check rows
};

// What the scenario can learn about one element of the top screen.
struct ProbedElement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
    std::optional<std::u16string> text; // for the kinds that show a text
    std::optional<int> rows; // for lists
};

// The program's side of the element actions and checks: it knows its
// screens, the scenario knows only paths.
class ScreenProbe {
public:
    virtual ~ScreenProbe() = default;
    // The node name of the top screen; empty when no screen is shown.
    virtual std::u16string top_form() const = 0;
    // False with the reason when the path names no element of the top screen.
    virtual bool probe(std::u16string_view path, ProbedElement& element, std::string& error) const = 0;
};

// The probe the program registers while it has screens (nullptr: none).
void set_screen_probe(ScreenProbe* probe);
ScreenProbe* screen_probe();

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
    // Asked for the next actions whenever every one given so far is done, so
    // a test can choose them by what the screen shows then; none ends the
    // run.
    using MoreActions = std::function<std::vector<ScenarioAction>()>;

    Scenario(HeadlessKit& kit, std::vector<ScenarioAction> actions);
    void set_more_actions(MoreActions more) { m_more = std::move(more); }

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
    // An element action's point, or the failure of the run.
    bool locate(const ScenarioAction& action, int& x, int& y);
    void run_check(const ScenarioAction& action);
    void fail(const ScenarioAction& action, const std::string& message);
    void finish();

    void locate_for_output(const ScenarioAction& action);

    HeadlessKit& m_kit;
    // A deque: more actions are added while one of them runs.
    std::deque<ScenarioAction> m_actions;
    MoreActions m_more;
    size_t m_next = 0;
    // The running wait or drag: its action and when it ends (tick count).
    const ScenarioAction* m_running = nullptr;
    // Where the running drag starts and ends (an element drag finds them
    // when it starts).
    int m_from_x = 0;
    int m_from_y = 0;
    int m_to_x = 0;
    int m_to_y = 0;
    uint32_t m_started = 0;
    uint32_t m_ends = 0;
    bool m_finished = false;
    std::string m_error;
};

}
