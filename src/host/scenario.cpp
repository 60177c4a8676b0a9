/*
 * Turns the text of a scenario into a list of ScenarioAction values and plays them on a
 * HeadlessKit. parse_scenario cuts the script into lines and parse_line checks each one, so a
 * spelling error shows up before any action of that script runs. Scenario::on_idle then either
 * carries on with the running wait or drag or starts the next action. Element paths are checked
 * for their form while parsing, but looked up through the registered ScreenProbe only when their
 * action runs, so the probe has to be set by then. A failing action goes through fail, which
 * records the message and ends the run with exit code 1.
 */
#include "host/scenario.h"

#include "host/clock.h"
#include "host/message_queue.h"
#include "host/store_admin.h"
#include "host/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

// A wait of a day is more than any scenario means; longer is a typing error.
constexpr double s_longest_wait = 86400;

struct KeySpelling {
    const char* name;
    uint32_t virtual_key;
};

// Names match exactly, upper and lower case included. scenario_virtual_key handles single
// capitals, digits and F1 to F9 before it searches here, so an entry spelled like one of those
// would never be reached. Several codes are shared with function keys: SOFT_LEFT is F1 (0x70) and
// "#" is F9 (0x78).
constexpr KeySpelling s_keys[] = {
    { "Shift", 0x10 },
    { "Ctrl", 0x11 },
    { "Alt", 0x12 },
    { "Left", 0x25 },
    { "Right", 0x27 },
    { "Up", 0x26 },
    { "Down", 0x28 },
    { "Esc", 0x1B },
    { "Enter", 0x0D },
    { "Space", 0x20 },
    { "Backspace", 0x08 },
    { "Del", 0x2E },
    { "Insert", 0x2D },
    { "Home", 0x24 },
    { "End", 0x23 },
    { "PageDown", 0x22 },
    { "PageUp", 0x21 },
    { "Tab", 0x09 },
    { "ContextMenu", 0x5D },
    { "CALL_MAKE", 0x72 },
    { "CALL_END", 0x73 },
    { "*", 0x77 },
    { "#", 0x78 },
    { "SOFT_LEFT", 0x70 },
    { "SOFT_RIGHT", 0x71 },
    { "VOLUME_UP", 0x75 },
    { "VOLUME_DOWN", 0x76 },
};

// Counting '\r' as a blank lets scripts with CRLF line ends parse like those with LF. '\n' is left
// out because parse_scenario has already cut the text there.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits off the first word; `rest` keeps what follows it (leading blanks
// removed).
std::string_view first_word(std::string_view text, std::string_view& rest)
{
    // For "  tap 5 6" this returns "tap" and leaves "5 6" in `rest`. Both are views into the
    // caller's text, so they live no longer than it does. An empty result means that only blanks
    // were left; blanks at the end of `rest` stay.
    size_t start = 0;
    while (start < text.size() && is_blank(text[start]))
        ++start;
    size_t end = start;
    while (end < text.size() && !is_blank(text[end]))
        ++end;
    rest = text.substr(end);
    while (!rest.empty() && is_blank(rest.front()))
        rest.remove_prefix(1);
    return text.substr(start, end - start);
}

std::vector<std::string_view> words_of(std::string_view text)
{
    std::vector<std::string_view> words;
    for (;;) {
        std::string_view rest;
        std::string_view word = first_word(text, rest);
        // An empty word is the only way out of the loop, and it surely comes since each round
        // takes at least one character off the text.
        if (word.empty())
            return words;
        words.push_back(word);
        text = rest;
    }
}

bool parse_coordinate(std::string_view word, int& out)
{
    int value = 0;
    // The whole word has to be consumed, so "12px" and "1.5" are refused, and so is "+5", since
    // from_chars takes no plus sign. `out` keeps its old value on failure. Row counts and drag
    // offsets are read here too and share the 16-bit limit below.
    auto [end, code] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (code != std::errc() || end != word.data() + word.size())
        return false;
    // Stylus positions travel as signed 16-bit numbers.
    if (value < -32768 || value > 32767)
        return false;
    out = value;
    return true;
}

bool parse_seconds(std::string_view word, uint32_t& milliseconds)
{
    double value = 0;
    auto [end, code] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (code != std::errc() || end != word.data() + word.size())
        return false;
    // from_chars also reads "inf" and "nan", which is why finiteness is tested as well as the
    // range.
    if (!std::isfinite(value) || value < 0 || value > s_longest_wait)
        return false;
    // 1.5 becomes 1500, and 0.0004 rounds to 0. The longest wait gives 86400000, which fits well
    // below 2^31; the signed comparison of tick counts in continue_wait relies on that.
    milliseconds = uint32_t(std::lround(value * 1000));
    return true;
}

std::string trimmed_end(std::string_view text)
{
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Ids joined with "/", the first being a form's node name; every later one
// may end in [N], a row of a list.
bool is_element_path(std::string_view path)
{
    if (path.empty() || !is_valid_utf8(path))
        return false;
    bool first = true;
    for (;;) {
        // Each round checks one part between slashes. Form/list[0]/title passes as "Form", "list"
        // with index "0", and "title". An empty part fails, so a leading, doubled or trailing
        // slash is refused.
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        size_t open = part.find('[');
        std::string_view id = part.substr(0, open);
        if (id.empty() || id.find(']') != std::string_view::npos)
            return false;
        if (open != std::string_view::npos) {
            std::string_view index = part.substr(open + 1);
            // `index` still holds the closing bracket here, so a size below 2 means "[]". With
            // "list[1][2]" it is "1][2]", which gets past this test but fails the digit test
            // below.
            if (first || index.size() < 2 || index.back() != ']')
                return false;
            index.remove_suffix(1);
            if (!std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
        }
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
        first = false;
    }
}

// Tells the point form of tap, press and drag from the path form: a first word that parses as a
// coordinate is never taken as a path.
bool is_point_word(std::string_view word)
{
    int value = 0;
    return parse_coordinate(word, value);
}

// "check WHAT ..." into a check; false with the reason.
bool parse_check(std::string_view line, ScenarioAction& action, std::string& error)
{
    action.kind = ActionKind::Check;
    const char* usage = "usage: check top FORM | text PATH TEXT | visible PATH | hidden PATH | rows PATH N";
    std::string_view rest;
    std::string_view what = first_word(line, rest);
    std::string_view after;
    std::string_view subject = first_word(rest, after);
    std::vector<std::string_view> words = words_of(after);
    // The path is tested before the kind of check is looked at, so a bad path is reported even
    // when the word after "check" is unknown too.
    if (subject.empty() || !is_element_path(subject)) {
        error = subject.empty() ? usage : "not an element path (Form/id/list[N]/id): " + std::string(subject);
        return false;
    }
    action.path = to_utf16(subject);
    // A form name has no slash. "check top Form/id" therefore matches no branch and ends at the
    // usage message.
    if (what == "top" && words.empty() && subject.find('/') == std::string_view::npos) {
        action.check = CheckKind::Top;
        return true;
    }
    // The text is cut from `after` and not put together from `words`, so blanks inside it count.
    // Unlike "type", an empty text gets no usage error here: it stands for an element expected to
    // show an empty text.
    if (what == "text") {
        std::string text = trimmed_end(after);
        if (!is_valid_utf8(text)) {
            error = "the text is not UTF-8";
            return false;
        }
        action.check = CheckKind::Text;
        action.text = to_utf16(text);
        return true;
    }
    if ((what == "visible" || what == "hidden") && words.empty()) {
        action.check = what == "visible" ? CheckKind::Visible : CheckKind::Hidden;
        return true;
    }
    if (what == "rows" && words.size() == 1) {
        action.check = CheckKind::Rows;
        // Negative numbers parse as coordinates, so the sign needs its own test.
        if (parse_coordinate(words[0], action.rows) && action.rows >= 0)
            return true;
        error = "not a number of rows: " + std::string(words[0]);
        return false;
    }
    error = usage;
    return false;
}

// One line into an action; false with the reason (without the line number).
bool parse_line(std::string_view line, ScenarioAction& action, std::string& error)
{
    std::string_view rest;
    std::string_view verb = first_word(line, rest);
    std::vector<std::string_view> words = words_of(rest);
    // Has to come first in each && chain below: `point` and the uses of words[N] index without a
    // bounds check and count on the number of words being right.
    auto want = [&](size_t count, const char* usage) {
        if (words.size() == count)
            return true;
        error = std::string("usage: ") + usage;
        return false;
    };
    auto point = [&](size_t first, int& x, int& y) {
        if (parse_coordinate(words[first], x) && parse_coordinate(words[first + 1], y))
            return true;
        error = "not a screen position: " + std::string(words[first]) + " " + std::string(words[first + 1]);
        return false;
    };
    auto seconds = [&](std::string_view word) {
        if (parse_seconds(word, action.milliseconds))
            return true;
        error = "not a number of seconds (0 to 86400): " + std::string(word);
        return false;
    };

    auto element_path = [&](std::string_view word) {
        if (!is_element_path(word)) {
            error = "not an element path (Form/id/list[N]/id): " + std::string(word);
            return false;
        }
        action.path = to_utf16(word);
        return true;
    };
    auto number = [&](std::string_view word, int& out) {
        if (parse_coordinate(word, out))
            return true;
        error = "not a number: " + std::string(word);
        return false;
    };

    if (verb == "tap" || verb == "press") {
        action.kind = verb == "tap" ? ActionKind::Tap : ActionKind::Press;
        // A single number such as "tap 5" is not a path, so it falls through to `want` and gets
        // the usage message that names both forms.
        if (words.size() == 1 && !is_point_word(words[0]))
            return element_path(words[0]);
        std::string usage = std::string(verb) + " X Y or " + std::string(verb) + " PATH";
        return want(2, usage.c_str()) && point(0, action.x, action.y);
    }
    if (verb == "move") {
        action.kind = ActionKind::Move;
        return want(2, "move X Y") && point(0, action.x, action.y);
    }
    if (verb == "release") {
        action.kind = ActionKind::Release;
        return want(0, "release");
    }
    if (verb == "drag") {
        action.kind = ActionKind::Drag;
        // In this form to_x and to_y hold an offset from the element's middle, while in the point
        // form they hold a screen position. run_next tells the two apart by whether the action's
        // path is empty.
        if (words.size() == 4 && !is_point_word(words[0]))
            return element_path(words[0]) && number(words[1], action.to_x) && number(words[2], action.to_y)
                && seconds(words[3]);
        return want(5, "drag X1 Y1 X2 Y2 SECONDS or drag PATH DX DY SECONDS") && point(0, action.x, action.y)
            && point(2, action.to_x, action.to_y) && seconds(words[4]);
    }
    if (verb == "check")
        return parse_check(rest, action, error);
    if (verb == "key") {
        action.kind = ActionKind::Key;
        if (!want(1, "key NAME"))
            return false;
        std::optional<uint32_t> key = scenario_virtual_key(words[0]);
        if (!key) {
            error = "no key named " + std::string(words[0]);
            return false;
        }
        action.virtual_key = *key;
        return true;
    }
    if (verb == "type") {
        action.kind = ActionKind::Type;
        // Taken from `rest` so that blanks between words are typed as written; only those at the
        // end of the line are lost.
        std::string text = trimmed_end(rest);
        if (text.empty() || !is_valid_utf8(text)) {
            error = text.empty() ? "usage: type TEXT" : "the text is not UTF-8";
            return false;
        }
        action.text = to_utf16(text);
        return true;
    }
    if (verb == "wait") {
        action.kind = ActionKind::Wait;
        return want(1, "wait SECONDS") && seconds(words[0]);
    }
    if (verb == "screenshot") {
        action.kind = ActionKind::Screenshot;
        if (!want(1, "screenshot FILE.png"))
            return false;
        action.file = std::string(words[0]);
        return true;
    }
    if (verb == "sms") {
        action.kind = ActionKind::Sms;
        std::string_view text;
        // The sender is a single word, so a name with blanks in it would spill over into the
        // message text.
        std::string_view from = first_word(rest, text);
        std::string body = trimmed_end(text);
        if (from.empty() || body.empty()) {
            error = "usage: sms FROM TEXT";
            return false;
        }
        if (!is_valid_utf8(body)) {
            error = "the text is not UTF-8";
            return false;
        }
        action.from = std::string(from);
        action.text = to_utf16(body);
        return true;
    }
    if (verb == "quit") {
        action.kind = ActionKind::Quit;
        return want(0, "quit");
    }
    if (verb == "locate") {
        action.kind = ActionKind::Locate;
        return want(1, "locate PATH") && element_path(words[0]);
    }
    error = "unknown action " + std::string(verb)
        + " (tap, press, move, release, drag, key, type, wait, screenshot, sms, quit, check, locate)";
    return false;
}

}

std::optional<uint32_t> scenario_virtual_key(std::string_view name)
{
    // For capital letters and digits the virtual key equals the character code, so 'A' gives 0x41.
    // Small letters are not accepted.
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return uint32_t(name[0]);
    // F9 gives 0x70 + 8 = 0x78. "F10" has three characters, so it goes on to the table and finds
    // nothing there.
    if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9')
        return uint32_t(0x70 + (name[1] - '1'));
    for (const KeySpelling& key : s_keys) {
        if (name == key.name)
            return key.virtual_key;
    }
    return std::nullopt;
}

bool parse_scenario(std::string_view script, std::vector<ScenarioAction>& actions, std::string& error)
{
    actions.clear();
    int number = 0;
    while (!script.empty()) {
        size_t end = script.find('\n');
        std::string_view line = script.substr(0, end);
        // A last line without a newline leaves `end` at npos; the script then becomes empty and
        // the loop stops after that line.
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        ++number;
        std::string_view rest;
        std::string_view verb = first_word(line, rest);
        // Skipped lines have already been counted, so the numbers in messages match those in an
        // editor. Only the first word is tested for '#', which is why "key #" still works.
        if (verb.empty() || verb.front() == '#')
            continue;
        ScenarioAction action;
        action.line = number;
        std::string reason;
        if (!parse_line(line, action, reason)) {
            error = "line " + std::to_string(number) + ": " + reason;
            // The list is all or nothing: a caller never gets the actions in front of a bad line.
            actions.clear();
            return false;
        }
        actions.push_back(std::move(action));
    }
    return true;
}

bool receive_sms(std::string_view from, std::u16string_view text, std::string& error)
{
    std::unique_ptr<StoreAdmin> admin = StoreAdmin::open_device(error);
    if (!admin)
        return false;
    std::optional<int64_t> store = admin->sms_store();
    // A missing SMS store and a store without an inbox both end in the same message below.
    std::optional<int64_t> inbox = store ? admin->standard(*store, StandardFolder::Inbox) : std::nullopt;
    if (!inbox) {
        error = "the device has no SMS store with an inbox";
        return false;
    }
    NewMessage message;
    message.record.flags = 0;
    message.record.subject = std::u16string(text);
    message.record.modified = utc_filetime_now();
    // The scenario gives just one sender string, so it serves as both the address and the
    // displayed name.
    message.record.sender_address = to_utf16(from);
    message.record.sender_name = to_utf16(from);
    message.record.message_class = u"IPM.SMStext";
    return admin->add_messages(*inbox, { message }, nullptr, error);
}

namespace {

// Not owned, and shared by every Scenario in the process. Whoever registers a probe must set
// nullptr, or another probe, before destroying it.
ScreenProbe* s_probe = nullptr;

std::string in_quotes(std::u16string_view text)
{
    return "\"" + to_utf8(text) + "\"";
}

}

void set_screen_probe(ScreenProbe* probe)
{
    s_probe = probe;
}

ScreenProbe* screen_probe()
{
    return s_probe;
}

Scenario::Scenario(HeadlessKit& kit, std::vector<ScenarioAction> actions)
    : m_kit(kit)
    , m_actions(std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()))
{
}

// Returns false only once the run has finished. A wait whose time is up returns false from
// continue_wait, so the next action starts in this same call. A drag returns true even on its last
// step, so the action after it starts in a later idle call, once the release has been given to the
// kit.
bool Scenario::on_idle(int timeout_ms)
{
    if (m_finished)
        return false;
    if (m_running) {
        bool drag = m_running->kind == ActionKind::Drag;
        if (drag ? continue_drag(timeout_ms) : continue_wait(timeout_ms))
            return true;
    }
    return run_next();
}

// The step a wait may take now: up to the program's own next wake-up, never
// past the end of the wait.
static uint32_t step_towards(uint32_t ends, int timeout_ms)
{
    // Both callers have made sure that `ends` still lies ahead, so the unsigned difference is a
    // true distance, even when the tick count wraps in between.
    uint32_t remaining = ends - tick_count();
    // A negative timeout means the program has no wake-up of its own, so the whole rest is taken
    // at once. With 1500 ms left, a timeout of 200 gives 200 and one of -1 gives 1500.
    uint32_t step = timeout_ms < 0 ? remaining : std::min<uint32_t>(remaining, uint32_t(timeout_ms));
    // A timeout of 0 still moves the clock by 1 ms; otherwise the wait would make no progress.
    return std::max<uint32_t>(step, 1);
}

bool Scenario::continue_wait(int timeout_ms)
{
    // Taking the difference as signed keeps the comparison right when the 32-bit tick count wraps,
    // as long as the wait is shorter than 2^31 ms. A wait of 0 ends on the first call.
    if (int32_t(m_ends - tick_count()) <= 0) {
        m_running = nullptr;
        return false;
    }
    advance_clock(step_towards(m_ends, timeout_ms));
    return true;
}

bool Scenario::continue_drag(int timeout_ms)
{
    const ScenarioAction& drag = *m_running;
    if (int32_t(m_ends - tick_count()) <= 0) {
        // The stylus is moved to the exact end before it is lifted, since the steps before may
        // have stopped short of it. A drag of 0 seconds comes straight here and so has just this
        // one move.
        m_kit.stylus_move(m_to_x, m_to_y);
        m_kit.stylus_up(m_to_x, m_to_y);
        m_running = nullptr;
        return true;
    }
    advance_clock(step_towards(m_ends, timeout_ms));
    // The position follows the time that has passed, not the number of steps. From x 10 to 110
    // over 1000 ms, a first step of 250 ms gives 0.25 and puts the stylus at 35.
    double done = double(tick_count() - m_started) / double(std::max<uint32_t>(drag.milliseconds, 1));
    done = std::min(done, 1.0);
    int x = m_from_x + int(std::lround((m_to_x - m_from_x) * done));
    int y = m_from_y + int(std::lround((m_to_y - m_from_y) * done));
    m_kit.stylus_move(x, y);
    return true;
}

bool Scenario::run_next()
{
    // More actions are asked for only when the list is used up. An empty answer leaves m_next at
    // the end, and the run finishes just below.
    if (m_next >= m_actions.size() && m_more) {
        for (ScenarioAction& action : m_more())
            m_actions.push_back(std::move(action));
    }
    if (m_next >= m_actions.size()) {
        finish();
        return true;
    }
    // m_next moves on before the action runs, so during a wait or drag next_action() already gives
    // the index of the one after it. The reference stays valid when actions are added later,
    // because push_back on a deque does not move its elements.
    const ScenarioAction& action = m_actions[m_next++];
    int x = action.x;
    int y = action.y;
    bool pointing
        = action.kind == ActionKind::Tap || action.kind == ActionKind::Press || action.kind == ActionKind::Drag;
    // The element is looked up now, not while parsing, so the point fits the screen as it stands
    // after the previous actions. When this fails, `locate` has already ended the run.
    if (pointing && !action.path.empty() && !locate(action, x, y))
        return true;
    switch (action.kind) {
    case ActionKind::Tap:
        m_kit.stylus_down(x, y);
        m_kit.stylus_up(x, y);
        break;
    case ActionKind::Press:
        m_kit.stylus_down(x, y);
        break;
    case ActionKind::Move:
        m_kit.stylus_move(action.x, action.y);
        break;
    case ActionKind::Release:
        // The script line carries no point, so the stylus is lifted where the kit last had it.
        m_kit.stylus_up(m_kit.stylus_x(), m_kit.stylus_y());
        break;
    case ActionKind::Drag:
        m_from_x = x;
        m_from_y = y;
        // For an element whose middle is at x 120, a DX of -50 makes the drag end at 70. The end
        // is fixed here, so an element that moves during the drag does not change it.
        m_to_x = action.path.empty() ? action.to_x : x + action.to_x;
        m_to_y = action.path.empty() ? action.to_y : y + action.to_y;
        m_kit.stylus_down(x, y);
        // Points into m_actions, so that list must not lose elements while a drag or wait runs.
        // continue_drag does the rest over later idle calls.
        m_running = &action;
        m_started = tick_count();
        m_ends = m_started + action.milliseconds;
        break;
    case ActionKind::Key:
        m_kit.key(action.virtual_key, true, false);
        m_kit.key(action.virtual_key, false, false);
        break;
    case ActionKind::Type:
        m_kit.type(action.text);
        break;
    case ActionKind::Wait:
        m_running = &action;
        m_started = tick_count();
        m_ends = m_started + action.milliseconds;
        break;
    case ActionKind::Screenshot: {
        std::string error;
        if (!m_kit.save_screenshot(action.file, error))
            fail(action, error);
        break;
    }
    case ActionKind::Sms: {
        std::string error;
        if (!receive_sms(action.from, action.text, error))
            fail(action, error);
        break;
    }
    case ActionKind::Quit:
        finish();
        break;
    case ActionKind::Check:
        run_check(action);
        break;
    case ActionKind::Locate:
        locate_for_output(action);
        break;
    }
    return true;
}

void Scenario::locate_for_output(const ScenarioAction& action)
{
    ProbedElement element;
    std::string error = "the program shows no screen";
    // When no probe is set, the preset message is the one reported. A hidden element is still
    // printed, unlike in `locate`, which refuses it.
    if (!s_probe || !s_probe->probe(action.path, element, error)) {
        fail(action, error);
        return;
    }
    std::string line = "locate " + to_utf8(action.path) + " " + std::to_string(element.x) + " "
        + std::to_string(element.y) + " " + std::to_string(element.width) + " " + std::to_string(element.height) + "\n";
    std::fputs(line.c_str(), stdout);
    // Standard output to a pipe is usually held in a buffer; without the flush a tool that waits
    // for this line might not see it until much later.
    std::fflush(stdout);
}

bool Scenario::locate(const ScenarioAction& action, int& x, int& y)
{
    ProbedElement element;
    std::string error = "the program shows no screen";
    if (!s_probe || !s_probe->probe(action.path, element, error)) {
        fail(action, error);
        return false;
    }
    if (!element.visible) {
        fail(action, to_utf8(action.path) + " is not shown");
        return false;
    }
    // Whole-number division: x 10 with width 25 gives 22. x and y stay unchanged when the lookup
    // fails.
    x = element.x + element.width / 2;
    y = element.y + element.height / 2;
    return true;
}

void Scenario::run_check(const ScenarioAction& action)
{
    if (!s_probe) {
        fail(action, "the program shows no screen");
        return;
    }
    // Handled before the lookup because it compares the form's name and needs no element.
    if (action.check == CheckKind::Top) {
        std::u16string top = s_probe->top_form();
        if (top != action.path)
            fail(action, "the top screen is " + in_quotes(top) + ", not " + in_quotes(action.path));
        return;
    }
    ProbedElement element;
    std::string error;
    // A path that names nothing fails here for every kind of check, so "hidden" passes only for an
    // element that exists.
    if (!s_probe->probe(action.path, element, error)) {
        fail(action, error);
        return;
    }
    std::string name = to_utf8(action.path);
    // The text and rows checks do not look at `visible`; a script that cares about it needs a
    // separate "check visible".
    switch (action.check) {
    case CheckKind::Top:
        break;
    case CheckKind::Text:
        if (!element.text)
            fail(action, name + " shows no text");
        else if (*element.text != action.text)
            fail(action, name + " shows " + in_quotes(*element.text) + ", not " + in_quotes(action.text));
        break;
    case CheckKind::Visible:
        if (!element.visible)
            fail(action, name + " is hidden");
        break;
    case CheckKind::Hidden:
        if (element.visible)
            fail(action, name + " is shown");
        break;
    case CheckKind::Rows:
        if (!element.rows)
            fail(action, name + " is not a list");
        else if (*element.rows != action.rows)
            fail(action, name + " has " + std::to_string(*element.rows) + " rows, not " + std::to_string(action.rows));
        break;
    }
}

void Scenario::fail(const ScenarioAction& action, const std::string& message)
{
    // Has to be set before finish(), which derives the exit code from whether m_error is empty.
    m_error = "line " + std::to_string(action.line) + ": " + message;
    finish();
}

void Scenario::finish()
{
    // Makes repeated calls harmless: the quit message is posted once, with the exit code of the
    // first call.
    if (m_finished)
        return;
    m_finished = true;
    m_running = nullptr;
    post_quit_message(m_error.empty() ? 0 : 1);
}

}
