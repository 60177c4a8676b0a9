// A long random walk over the program on a demo phone: taps, drags, flings,
// long presses, keys and typed texts chosen by what the screen shows, on the
// virtual clock, while SMS arrive every few seconds and the contacts change
// between segments. Then: no fatal report, nothing left in the store's
// standard folders, every delivered message in exactly one chat (or deleted
// by the walk itself), the cache the same after a restart, and the memory
// of the end no larger than after the first thousand steps, give or take
// 5 MB.
//
// Every run takes a new seed and prints it; PELLORA_RANDOM_SEED=N replays
// that walk, PELLORA_RANDOM_STEPS=N makes it longer or shorter, and
// PELLORA_WALK_SCRIPT=FILE keeps its actions as a scenario script.
#include "app/entry.h"
#include "chats/chat_cache.h"
#include "chats/types/number_key.h"
#include "host/clock.h"
#include "host/contact_watch.h"
#include "host/contacts_database.h"
#include "host/device.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/scenario.h"
#include "host/store_admin.h"
#include "host/text.h"
#include "host/window.h"
#include "lang/language_file.h"
#include "support/child_process.h"
#include "support/phone_tool_test.h"
#include "support/process_memory.h"
#include "support/program_log.h"
#include "support/sanitized_build.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The leak check of AddressSanitizer, asked for by hand in the child.
#ifdef PELLORA_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";
const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";

constexpr int s_default_steps = 10000;
// The memory after this many steps is the measure for the end: by then
// every screen, font and picture has been made at least once.
constexpr int s_settled_steps = 1000;
constexpr long s_memory_slack = 5L * 1024 * 1024;
// Longer than any splash or animation: a screen that takes no input for
// so long has hung.
constexpr uint32_t s_stuck_ms = 60000;
// The contacts change after every segment of this many steps.
constexpr int s_segment_steps = 1000;
// A failure shows this many of the walk's last actions.
constexpr size_t s_kept_actions = 40;

uint64_t walk_seed()
{
    if (const char* text = std::getenv("PELLORA_RANDOM_SEED"))
        return std::strtoull(text, nullptr, 10);
    std::random_device device;
    return (uint64_t(device()) << 32) ^ device();
}

int walk_steps()
{
    if (const char* text = std::getenv("PELLORA_RANDOM_STEPS"))
        return std::max(1, std::atoi(text));
    return s_default_steps;
}

// What the walk tells the test, through a file, from the child it ran in.
struct Report {
    int steps = 0;
    long settled_memory = 0;
    long end_memory = 0;
    std::map<std::string, int> visited; // steps begun on each screen
    std::map<std::string, std::string> delivered; // marker -> sender
    std::set<std::string> deleted; // markers deleted by the walk's own choices
    std::vector<std::string> lost; // markers gone from the store at no deletion
    std::deque<std::string> last_actions; // the newest s_kept_actions, kept as they run
    std::string error;
    int status = -1;

    void write(const fs::path& file) const
    {
        std::ofstream out(file);
        out << "steps " << steps << "\nsettled_memory " << settled_memory << "\nend_memory " << end_memory
            << "\nstatus " << status << "\n";
        for (const auto& [form, count] : visited)
            out << "visited " << count << " " << form << "\n";
        for (const auto& [marker, from] : delivered)
            out << "delivered " << marker << " " << from << "\n";
        for (const std::string& marker : deleted)
            out << "deleted " << marker << "\n";
        for (const std::string& marker : lost)
            out << "lost " << marker << "\n";
        for (const std::string& line : last_actions)
            out << "action " << line << "\n";
        if (!error.empty())
            out << "error " << error << "\n";
    }

    static Report read(const fs::path& file)
    {
        Report report;
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::string word = line.substr(0, line.find(' '));
            std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
            if (word == "steps")
                report.steps = std::atoi(rest.c_str());
            else if (word == "settled_memory")
                report.settled_memory = std::atol(rest.c_str());
            else if (word == "end_memory")
                report.end_memory = std::atol(rest.c_str());
            else if (word == "status")
                report.status = std::atoi(rest.c_str());
            else if (word == "visited")
                report.visited[rest.substr(rest.find(' ') + 1)] = std::atoi(rest.c_str());
            else if (word == "delivered")
                report.delivered[rest.substr(0, rest.find(' '))] = rest.substr(rest.find(' ') + 1);
            else if (word == "deleted")
                report.deleted.insert(rest);
            else if (word == "lost")
                report.lost.push_back(rest);
            else if (word == "action")
                report.last_actions.push_back(rest);
            else if (word == "error")
                report.error = rest;
        }
        return report;
    }

    std::string tail() const
    {
        std::string text = "the last actions:\n";
        for (const std::string& line : last_actions)
            text += "  " + line + "\n";
        return text;
    }
};

// "#m17" in a message text, or empty.
std::string marker_in(std::u16string_view text)
{
    std::string utf8 = host::to_utf8(text);
    size_t at = utf8.find("#m");
    if (at == std::string::npos)
        return {};
    size_t end = at + 2;
    while (end < utf8.size() && utf8[end] >= '0' && utf8[end] <= '9')
        ++end;
    return end > at + 2 ? utf8.substr(at, end - at) : std::string();
}

// The program's translations of a command in every language file it has,
// with the untranslated key.
std::set<std::u16string> translations_of(const fs::path& program_folder, const std::u16string& key)
{
    std::set<std::u16string> texts { key };
    for (const fs::directory_entry& file : fs::directory_iterator(program_folder)) {
        if (file.path().extension() != ".lng")
            continue;
        std::string bytes = read_text(file.path());
        std::optional<std::u16string> text = decode_language_file(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        if (!text)
            continue;
        Properties::TranslationTable table = parse_language_text(*text);
        auto found = table.find(key);
        if (found != table.end())
            texts.insert(found->second);
    }
    return texts;
}

// What a user can touch on each screen: its buttons, its list and its text
// field, by id.
struct ScreenParts {
    std::vector<const char*> buttons;
    const char* list = nullptr;
    const char* edit = nullptr;
};

const std::map<std::u16string, ScreenParts>& screen_parts()
{
    static const std::map<std::u16string, ScreenParts> parts {
        { u"FormMain", { { "btnNew", "btnMenu" }, "list", nullptr } },
        { u"FormChat", { { "btnClose", "btnCopy", "btnSend", "btnMenu" }, "list", "edit" } },
        { u"FormContacts", { { "btnClose", "btnWrite", "btnAdd" }, "list", "edit" } },
        { u"Menu", { {}, "vlist", nullptr } },
        { u"FormLink", { { "btnInstall", "btnAbout", "btnCancel" }, nullptr, nullptr } },
        { u"FormAbout", { { "btnOk", "btnCancel" }, nullptr, nullptr } },
        { u"FormAlert", { { "btnView", "btnCancel" }, nullptr, nullptr } },
    };
    return parts;
}

const char* const s_keys[] = { "Left", "Right", "Up", "Down", "Enter", "Space", "Backspace", "Del", "Home", "End",
    "PageUp", "PageDown", "Tab", "ContextMenu", "SOFT_LEFT", "SOFT_RIGHT", "CALL_MAKE", "CALL_END", "*", "#",
    "VOLUME_UP", "VOLUME_DOWN", "Esc", "Shift", "Insert", "A", "Q", "Z", "0", "5", "9", "F3", "F9" };

// Keys that may choose the selected entry of a menu, which could be Exit.
bool chooses(const std::string& key)
{
    return key == "Enter" || key == "Space" || key == "SOFT_LEFT" || key == "SOFT_RIGHT" || key == "CALL_MAKE";
}

const char* const s_typed[] = { "Hello", "Привет, как дела?", "ok", "€[]{}^~\\|", "Ünïcödé ßø", "😀👍🏽", "Mama",
    "Анна", "+7916", "555", "123456789012345678901234567890",
    "A long reply that goes on past what one SMS holds, so that the counter has to count it as more than one "
    "message and the reply box has to scroll its lines up to show where the caret is now",
    "é", "مرحبا", "你好", "Tab\there" };

const char* const s_texts[] = { "Are you there?", "Перезвони мне", "Code 4821", "See you at 7 😀", "Баланс: 100 р.",
    "A message that is longer than one screen line and wraps onto the next one or two" };

// A number as a phone sends it: "+7 (495) 777-00-11" is +74957770011.
std::string dialled(const std::string& written)
{
    std::string number;
    for (char c : written) {
        if ((c >= '0' && c <= '9') || (c == '+' && number.empty()))
            number += c;
    }
    return number;
}

// The walk: each time the runner asks, one input chosen from what the top
// screen shows, maybe an SMS, and a pause.
class Walk {
public:
    // `exits`: the captions of Exit, which the walk never chooses;
    // `deletions`: those of the entries that delete messages.
    Walk(uint64_t seed, int steps, std::set<std::u16string> exits, std::set<std::u16string> deletions)
        : m_random(seed)
        , m_steps(steps)
        , m_exit_texts(std::move(exits))
        , m_deletion_texts(std::move(deletions))
    {
        m_next_sms = host::tick_count() + 3000;
        if (const char* script = std::getenv("PELLORA_WALK_SCRIPT"))
            m_script.open(script);
        std::string error;
        if (std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error)) {
            if (std::unique_ptr<host::ContactCollection> items = contacts->items()) {
                for (int position = 1; position <= items->count(); ++position) {
                    for (const host::ContactPhone& phone : items->at(position)->phones)
                        m_senders.push_back(dialled(host::to_utf8(phone.text)));
                }
            }
        }
        // Strangers, the same number written two ways, a short code and a
        // sender that is a name.
        for (int i = 0; i < 6; ++i)
            m_strangers.push_back("+7916555" + std::to_string(1000 + i * 7));
        m_senders.insert(m_senders.end(), m_strangers.begin(), m_strangers.end());
        m_senders.push_back("89165551007");
        m_senders.push_back("900");
        m_senders.push_back("Bank");
    }

    Report& report() { return m_report; }

    std::vector<host::ScenarioAction> next()
    {
        if (m_report.steps >= m_steps)
            return finish();
        std::u16string top;
        if (host::ScreenProbe* probe = host::screen_probe())
            top = probe->top_form();
        if (top != m_top) {
            m_top = top;
            m_top_since = host::tick_count();
        }
        ++m_report.visited[host::to_utf8(top)];
        // A menu entry does what it says as it is tapped: what left the
        // store since a deleting one, the walk deleted.
        if (m_deleting)
            account_markers(true);
        m_deleting = false;

        std::vector<std::string> lines = away() ? std::vector<std::string>() : input(top);
        bool counted = !lines.empty();
        if (!counted && !m_minimised_since && host::tick_count() - m_top_since > s_stuck_ms) {
            m_report.error = "the screen \"" + host::to_utf8(top) + "\" has taken no input for "
                + std::to_string(s_stuck_ms / 1000) + " seconds";
            return {};
        }
        if (counted) {
            ++m_report.steps;
            if (m_report.steps == s_settled_steps)
                m_report.settled_memory = resident_bytes();
            // Once a segment, what left the store unasked is lost.
            if (m_report.steps % s_segment_steps == 0) {
                account_markers(false);
                change_contacts();
            }
        }
        if (int32_t(host::tick_count() - m_next_sms) >= 0)
            lines.push_back(sms());
        lines.push_back(pause(counted));
        return parsed(lines);
    }

private:
    std::vector<host::ScenarioAction> finish()
    {
        // The last step may have been a deleting menu entry.
        if (m_deleting) {
            account_markers(true);
            m_deleting = false;
        }
        if (!m_final_wait) {
            // The transport sends what is in the outbox, the updates file it.
            m_final_wait = true;
            return parsed({ "wait 12" });
        }
        account_markers(false);
        m_report.end_memory = resident_bytes();
        return {};
    }

    std::vector<host::ScenarioAction> parsed(const std::vector<std::string>& lines)
    {
        std::vector<host::ScenarioAction> actions;
        for (const std::string& line : lines) {
            if (m_script)
                m_script << line << "\n";
            m_report.last_actions.push_back(std::to_string(m_report.steps) + ": " + line);
            if (m_report.last_actions.size() > s_kept_actions)
                m_report.last_actions.pop_front();
            std::vector<host::ScenarioAction> one;
            std::string error;
            if (!host::parse_scenario(line, one, error)) {
                m_report.error = "the walk made a bad line: " + line + ": " + error;
                return {};
            }
            actions.insert(actions.end(), one.begin(), one.end());
        }
        return actions;
    }

    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double chance() { return std::uniform_real_distribution<double>(0, 1)(m_random); }
    template<typename T, size_t N> const T& pick(const T (&items)[N]) { return items[size_t(between(0, N - 1))]; }
    template<typename T> const T& pick(const std::vector<T>& items)
    {
        return items[size_t(between(0, int(items.size()) - 1))];
    }

    static std::string seconds(double value)
    {
        std::ostringstream text;
        text << value;
        return text.str();
    }

    std::optional<host::ProbedElement> shown(const std::string& path)
    {
        host::ScreenProbe* probe = host::screen_probe();
        host::ProbedElement element;
        std::string error;
        if (!probe || !probe->probe(host::to_utf16(path), element, error) || !element.visible)
            return std::nullopt;
        if (element.width <= 0 || element.height <= 0)
            return std::nullopt;
        return element;
    }

    std::string anywhere()
    {
        host::HeadlessKit* kit = host::screen_kit();
        return std::to_string(between(0, kit->screen_width() - 1)) + " "
            + std::to_string(between(0, kit->screen_height() - 1));
    }

    std::string point_in(const host::ProbedElement& element)
    {
        return std::to_string(between(element.x, element.x + element.width - 1)) + " "
            + std::to_string(between(element.y, element.y + element.height - 1));
    }

    // Minimised (the main menu's Minimize, an alert's Cancel), the program
    // takes no input until an alert brings it back or, a while later, the
    // user switches to it, as the phone's task list does.
    bool away()
    {
        host::WindowHandle window = host::screen_kit()->window();
        if (!window || !host::is_iconic(window)) {
            m_minimised_since.reset();
            return false;
        }
        if (!m_minimised_since) {
            m_minimised_since = host::tick_count();
            m_away_ms = uint32_t(between(2000, 15000));
        }
        if (host::tick_count() - *m_minimised_since < m_away_ms)
            return true;
        host::show_window(window, host::SW_RESTORE);
        m_minimised_since.reset();
        m_top_since = host::tick_count();
        return true;
    }

    // The first action of a step may name an element: nothing runs between
    // choosing it and touching it.
    std::vector<std::string> input(const std::u16string& top)
    {
        auto parts = screen_parts().find(top);
        if (parts == screen_parts().end())
            return {}; // the splash, or no screen yet: only time passes
        if (top == u"Menu")
            return menu_input();
        std::string form = host::to_utf8(top) + "/";
        double choice = chance();
        std::optional<host::ProbedElement> list = parts->second.list ? shown(form + parts->second.list) : std::nullopt;
        if (choice < 0.45) {
            std::vector<std::string> targets;
            for (const char* button : parts->second.buttons) {
                if (shown(form + button))
                    targets.push_back(form + button);
            }
            if (parts->second.edit && shown(form + parts->second.edit))
                targets.push_back(form + parts->second.edit);
            // A row of the list (an empty target) as often as two buttons.
            if (list)
                targets.insert(targets.end(), 2, "");
            if (targets.empty())
                return { "tap " + anywhere() };
            const std::string& target = pick(targets);
            if (target.empty())
                return { "tap " + point_in(*list) };
            return { "tap " + target };
        }
        if (choice < 0.55)
            return { "tap " + anywhere() };
        if (choice < 0.73 && list) {
            bool fling = choice >= 0.65;
            int distance = fling ? between(80, 400) : between(20, 400);
            std::string dy = std::to_string(chance() < 0.5 ? -distance : distance);
            double time = fling ? between(30, 80) / 1000.0 : between(200, 900) / 1000.0;
            return { "drag " + form + parts->second.list + " " + std::to_string(between(-10, 10)) + " " + dy + " "
                + seconds(time) };
        }
        if (choice < 0.78) {
            // A long press, maybe sliding off where it began.
            host::HeadlessKit* kit = host::screen_kit();
            int x = between(0, kit->screen_width() - 1);
            int y = between(0, kit->screen_height() - 1);
            return { "press " + std::to_string(x) + " " + std::to_string(y),
                "wait " + seconds(between(50, 900) / 1000.0),
                "move " + std::to_string(std::clamp(x + between(-60, 60), 0, kit->screen_width() - 1)) + " "
                    + std::to_string(std::clamp(y + between(-60, 60), 0, kit->screen_height() - 1)),
                "release" };
        }
        if (choice < 0.88)
            return { std::string("key ") + pick(s_keys) };
        return { std::string("type ") + pick(s_typed) };
    }

    // A menu entry is chosen only by its row, after the menu has come up,
    // and never Exit: the walk would end there.
    std::vector<std::string> menu_input()
    {
        if (host::tick_count() - m_top_since < 400)
            return {};
        double choice = chance();
        if (choice < 0.15)
            return { "key Backspace" };
        if (choice < 0.30) {
            std::string key;
            do
                key = pick(s_keys);
            while (chooses(key));
            return { "key " + key };
        }
        std::vector<std::pair<std::string, std::u16string>> rows;
        host::ScreenProbe* probe = host::screen_probe();
        for (int row = 0; probe && row < 32; ++row) {
            std::string path = "Menu/vlist[" + std::to_string(row) + "]";
            host::ProbedElement caption;
            std::string error;
            if (!shown(path) || !probe->probe(host::to_utf16(path + "/#text"), caption, error))
                continue;
            if (caption.text && !m_exit_texts.count(*caption.text))
                rows.emplace_back(path, *caption.text);
        }
        if (rows.empty())
            return { "key Backspace" };
        const auto& [path, caption] = pick(rows);
        if (m_deletion_texts.count(caption)) {
            // Whatever went before this went unasked.
            account_markers(false);
            m_deleting = true;
        }
        return { "tap " + path };
    }

    std::string sms()
    {
        std::string marker = "#m" + std::to_string(m_report.delivered.size());
        std::string from = pick(m_senders);
        m_report.delivered[marker] = from;
        m_expected.insert(marker);
        m_next_sms = host::tick_count() + uint32_t(between(2000, 6000));
        return "sms " + from + " " + pick(s_texts) + " " + marker;
    }

    std::string pause(bool after_input)
    {
        double choice = chance();
        if (!after_input)
            return "wait 0.2";
        if (choice < 0.70)
            return "wait " + seconds(between(20, 300) / 1000.0);
        if (choice < 0.95)
            return "wait " + seconds(between(300, 1500) / 1000.0);
        return "wait " + seconds(between(1500, 4000) / 1000.0);
    }

    // A contact added for a stranger, one renamed and one removed, as the
    // phone's contacts program would; the program hears of each.
    void change_contacts()
    {
        std::string error;
        std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
        if (!contacts) {
            m_report.error = "contacts: " + error;
            return;
        }
        int segment = m_report.steps / s_segment_steps;
        host::Contact added;
        added.first_name = segment % 2 ? u"Ольга" : u"Lee";
        added.last_name = host::to_utf16("Walk " + std::to_string(segment));
        added.phones.push_back({ host::PIMPR_MOBILE_TELEPHONE_NUMBER, host::to_utf16(pick(m_strangers)) });
        int32_t added_id = contacts->add(added, error);
        int changes = added_id != 0;
        std::unique_ptr<host::ContactCollection> items = contacts->items();
        if (!items || items->count() < 2) {
            m_report.error = "contacts: no contacts to change";
            return;
        }
        host::Contact changed = *items->at(between(1, items->count()));
        changed.first_name = host::to_utf16("Renamed " + std::to_string(segment));
        changes += contacts->change(changed, error);
        const host::Contact& removed = *items->at(between(1, items->count()));
        if (removed.oid != added_id && removed.oid != changed.oid)
            changes += contacts->remove(removed.oid, error);
        wait_for_contact_messages(changes);
    }

    // The database tells the program of each change from a thread of its
    // own, as soon as it notices; the walk lets the program go on only once
    // all of them are in its queue, so that a seed walks the same way every
    // time.
    void wait_for_contact_messages(int expected)
    {
        std::vector<host::Message> heard;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (int(heard.size()) < expected && std::chrono::steady_clock::now() < end) {
            host::Message message;
            while (host::peek_message(
                message, 0, host::PIM_ITEM_CREATED_LOCAL, host::PIM_ITEM_CHANGED_LOCAL, host::PM_REMOVE))
                heard.push_back(message);
            if (int(heard.size()) < expected)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Nothing else arrived meanwhile: the program was idle.
        for (const host::Message& message : heard)
            host::post_message(message.window, message.message, message.wparam, message.lparam);
        if (int(heard.size()) < expected)
            m_report.error = "the program heard of " + std::to_string(heard.size()) + " of " + std::to_string(expected)
                + " contact changes";
    }

    // The markers of the incoming messages in the store now: in the inbox
    // until an update files them, in the program's own folder after.
    std::set<std::string> markers_in_store()
    {
        std::set<std::string> markers;
        std::string error;
        if (!m_admin)
            m_admin = host::StoreAdmin::open_device(error);
        std::optional<int64_t> store = m_admin ? m_admin->sms_store() : std::nullopt;
        if (!store)
            return markers;
        std::vector<std::optional<int64_t>> folders = { m_admin->standard(*store, host::StandardFolder::Inbox),
            m_admin->find_folder(*store, u"Pellora/Incoming") };
        for (const std::optional<int64_t>& folder : folders) {
            if (!folder)
                continue;
            for (const host::MessageListing& message : m_admin->messages(*folder)) {
                std::string marker = marker_in(message.record.subject.value_or(u""));
                if (!marker.empty())
                    markers.insert(marker);
            }
        }
        return markers;
    }

    void account_markers(bool deleting)
    {
        std::set<std::string> present = markers_in_store();
        for (auto marker = m_expected.begin(); marker != m_expected.end();) {
            if (present.count(*marker)) {
                ++marker;
                continue;
            }
            if (deleting)
                m_report.deleted.insert(*marker);
            else
                m_report.lost.push_back(*marker + " before step " + std::to_string(m_report.steps));
            marker = m_expected.erase(marker);
        }
    }

    std::mt19937_64 m_random;
    int m_steps;
    std::set<std::u16string> m_exit_texts;
    std::set<std::u16string> m_deletion_texts;
    std::vector<std::string> m_senders;
    std::vector<std::string> m_strangers;
    std::u16string m_top;
    uint32_t m_top_since = 0;
    bool m_deleting = false;
    std::optional<uint32_t> m_minimised_since;
    uint32_t m_away_ms = 0;
    uint32_t m_next_sms = 0;
    std::set<std::string> m_expected;
    std::unique_ptr<host::StoreAdmin> m_admin;
    std::ofstream m_script;
    bool m_final_wait = false;
    Report m_report;
};

// The program in this process, as `pellora --headless --script` runs it,
// with the walk for its script. Answers the exit status.
int walk_in_this_process(const fs::path& device_dir, uint64_t seed, int steps, const fs::path& report_file)
{
    // Help pages, links and contact cards go to an opener that does nothing.
    ::setenv("PELLORA_OPEN", "true", 1);
    Report failed;
    std::string error;
    if (!host::Device::open(device_dir, error)) {
        failed.error = error;
        failed.write(report_file);
        return 1;
    }
    host::use_virtual_clock(true);
    fs::path program_folder = device_dir / "files" / "Program Files" / "Pellora";
    std::set<std::u16string> deletions = translations_of(program_folder, u"DeleteSMS");
    deletions.merge(translations_of(program_folder, u"ReallyDeleteChat"));
    Walk walk(seed, steps, translations_of(program_folder, u"Exit"), std::move(deletions));
    auto kit = std::make_unique<host::HeadlessKit>();
    host::Scenario scenario(*kit, {});
    scenario.set_more_actions([&] { return walk.next(); });
    kit->set_idle_driver(&scenario);
    host::install_kit(std::move(kit));
    int status = entry_routine(u"");
    host::install_kit(nullptr);
    Report& report = walk.report();
    report.status = status;
    if (report.error.empty())
        report.error = scenario.error();
    report.write(report_file);
    host::Device::close();
#ifdef PELLORA_ADDRESS_SANITIZER
    // The child ends with _exit, which skips the leak check of a normal end.
    __lsan_do_leak_check();
#endif
    return status;
}

struct CachedChat {
    std::u16string name;
    std::u16string number;
    int32_t unread = 0;
    std::vector<std::pair<int, std::string>> messages; // kind, identifier bytes

    bool operator==(const CachedChat&) const = default;
};

std::string bytes_of(const EntryId& id)
{
    return std::string(reinterpret_cast<const char*>(id.data()), id.size());
}

// The chat cache of the device, read with the program's own reader.
std::vector<CachedChat> cached_chats(const fs::path& device_dir, std::string& error)
{
    std::vector<CachedChat> cached;
    if (!host::Device::open(device_dir, error))
        return cached;
    SharedBytes image;
    std::vector<std::unique_ptr<Chat>> chats;
    if (!read_cache_file(image) || !parse_cache(image, chats))
        error = "the cache cannot be read";
    for (const std::unique_ptr<Chat>& chat : chats) {
        CachedChat copy { chat->name, chat->number, chat->unread, {} };
        for (const Message& message : chat->messages)
            copy.messages.emplace_back(int(message.kind), bytes_of(message.id));
        cached.push_back(std::move(copy));
    }
    host::Device::close();
    return cached;
}

// The walk saves the cache and writes the store thousands of times; on a
// disk their flushes would take most of its time, so its phone lives in
// memory where the machine has a folder for that.
fs::path memory_folder()
{
    std::error_code error;
    fs::path shared_memory = "/dev/shm";
    if (fs::is_directory(shared_memory, error) && ::access(shared_memory.c_str(), W_OK) == 0)
        return shared_memory;
    return {};
}

class RandomWalk : public PhoneToolTest {
protected:
    RandomWalk()
        : PhoneToolTest("pellora-walk-e2e", memory_folder())
    {
    }
    void SetUp() override
    {
        ProgramResult made = run_program({ s_phone, "--device", m_device.string(), "init", "--demo", "--headless" });
        ASSERT_TRUE(made.end.ok()) << made.err;
        ProgramResult logged
            = phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" });
        ASSERT_TRUE(logged.end.ok()) << logged.err;
    }

    std::string log_text() const { return ProgramLog::read(m_device / "files" / "Temp" / "Pellora.exe.txt"); }
};

TEST_F(RandomWalk, OverEveryScreenWithSmsArrivingAndContactsChangingNothingIsLost)
{
    uint64_t seed = walk_seed();
    int steps = walk_steps();
    std::string replay = "seed " + std::to_string(seed) + " (replay: PELLORA_RANDOM_SEED=" + std::to_string(seed) + ")";
    std::cout << "random walk of " << steps << " steps, " << replay << std::endl;
    SCOPED_TRACE(replay);

    fs::path report_file = m_base / "walk.txt";
    ChildResult walked = run_in_child([&] { return walk_in_this_process(m_device, seed, steps, report_file); });
    Report report = Report::read(report_file);
    ASSERT_TRUE(walked.ok()) << (walked.exited ? "ended with status " : "killed by signal ") << walked.status << "; "
                             << report.error << "\n"
                             << report.tail();
    ASSERT_EQ(report.error, "") << report.tail();
    ASSERT_EQ(report.steps, steps) << "the program ended early\n" << report.tail();
    std::string log = log_text();
    size_t fatal = log.find("Gluck:");
    EXPECT_EQ(fatal, std::string::npos) << log.substr(fatal == std::string::npos ? 0 : fatal, 300);
    // Every segment's new contact reached the program.
    size_t added = 0;
    for (size_t at = log.find("on_contact_added for id:"); at != std::string::npos;
         at = log.find("on_contact_added for id:", at + 1))
        ++added;
    EXPECT_GE(added, size_t(steps / s_segment_steps)) << "contacts added in the walk that the program heard of";
    EXPECT_TRUE(report.lost.empty()) << report.lost.size() << " messages left the store unasked, the first "
                                     << (report.lost.empty() ? "" : report.lost.front());
    std::cout << "delivered " << report.delivered.size() << " SMS, the walk deleted " << report.deleted.size()
              << "; screens seen:";
    for (const auto& [form, count] : report.visited)
        std::cout << " " << (form.empty() ? "(none)" : form) << " " << count;
    std::cout << std::endl;
    // A walk of the full length meets each screen dozens of times at least.
    if (steps >= s_default_steps) {
        for (const char* form :
            { "FormMain", "FormChat", "FormContacts", "Menu", "FormAbout", "FormLink", "FormAlert" })
            EXPECT_TRUE(report.visited.count(form)) << "never saw " << form;
    }

    std::string error;
    std::vector<CachedChat> chats = cached_chats(m_device, error);
    ASSERT_EQ(error, "");
    {
        ASSERT_NE(host::Device::open(m_device, error), nullptr) << error;
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
        ASSERT_NE(admin, nullptr) << error;
        std::optional<int64_t> store = admin->sms_store();
        ASSERT_TRUE(store);
        for (host::StandardFolder standard : { host::StandardFolder::Inbox, host::StandardFolder::SentItems,
                 host::StandardFolder::Drafts, host::StandardFolder::Outbox }) {
            std::optional<int64_t> folder = admin->standard(*store, standard);
            ASSERT_TRUE(folder);
            std::vector<host::MessageListing> left = admin->messages(*folder);
            EXPECT_TRUE(left.empty()) << host::to_utf8(admin->folder_path(*folder)) << " still holds " << left.size()
                                      << ", the first: "
                                      << (left.empty() ? "" : host::to_utf8(left[0].record.subject.value_or(u"")));
        }

        // Each received message of the program's folders in exactly one
        // chat, each one written here in a chat of each recipient, and each
        // delivered one there unless the walk deleted it.
        std::map<std::string, int> chats_of;
        std::map<std::string, std::u16string> key_of;
        std::map<std::string, std::string> described;
        for (const CachedChat& chat : chats) {
            for (const auto& [kind, id] : chat.messages) {
                ++chats_of[id];
                key_of[id] = number_key(chat.number);
                described[id]
                    = "a message of kind " + std::to_string(kind) + " in the chat of " + host::to_utf8(chat.number);
            }
        }
        std::map<std::string, std::string> marker_ids;
        std::set<std::string> stored;
        for (const char16_t* path : { u"Pellora/Incoming", u"Pellora/Sent", u"Pellora/Drafts" }) {
            std::optional<int64_t> folder = admin->find_folder(*store, path);
            if (!folder)
                continue;
            for (const host::MessageListing& message : admin->messages(*folder)) {
                std::string id(message.entry_id.begin(), message.entry_id.end());
                stored.insert(id);
                bool received = std::u16string_view(path) == u"Pellora/Incoming";
                int chats_wanted = received ? 1 : std::max<int>(1, int(message.recipients.size()));
                EXPECT_TRUE(chats_of[id] >= 1 && chats_of[id] <= chats_wanted)
                    << "in " << chats_of[id] << " chats: " << host::to_utf8(message.record.subject.value_or(u""));
                std::string marker = marker_in(message.record.subject.value_or(u""));
                if (!marker.empty() && received)
                    marker_ids[marker] = id;
            }
        }
        for (const auto& [id, count] : chats_of)
            EXPECT_TRUE(stored.count(id))
                << described[id] << " (in " << count << " chats) is not in the program's folders";
        for (const auto& [marker, from] : report.delivered) {
            if (report.deleted.count(marker)) {
                EXPECT_FALSE(marker_ids.count(marker)) << marker << " was deleted and is still there";
                continue;
            }
            auto found = marker_ids.find(marker);
            if (found == marker_ids.end()) {
                ADD_FAILURE() << marker << " from " << from << " is in no chat";
                continue;
            }
            EXPECT_EQ(key_of[found->second], number_key(host::to_utf16(from))) << marker << " from " << from;
        }
        host::Device::close();
    }

    // A new start knows the same chats from the cache.
    fs::path script = m_base / "restart.txt";
    std::ofstream(script) << "wait 3\ncheck top FormMain\ncheck rows FormMain/list " << chats.size() << "\nquit\n";
    ProgramResult restarted
        = run_program({ s_pellora, "--device", m_device.string(), "--headless", "--script", script.string() });
    EXPECT_TRUE(restarted.end.ok()) << restarted.err;
    std::vector<CachedChat> again = cached_chats(m_device, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(again == chats) << chats.size() << " chats before the restart, " << again.size() << " after";
    EXPECT_EQ(log_text().find("Gluck:"), std::string::npos);

    if (s_sanitized_build) {
        std::cout << "memory not compared: the sanitizers keep freed memory for their own checks" << std::endl;
        return;
    }
    if (steps <= s_settled_steps)
        return;
    EXPECT_GT(report.settled_memory, 0);
    EXPECT_LE(report.end_memory, report.settled_memory + s_memory_slack)
        << "resident after " << s_settled_steps << " steps: " << report.settled_memory << " bytes, at the end "
        << report.end_memory;
}

}
