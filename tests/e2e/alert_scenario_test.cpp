// The road of one new SMS as a user meets it, on a demo phone of the phone
// tool with the program's own skins: the phone starts Pellora in the
// background when an SMS arrives and the alert announces it; in a running
// program the alert shows only while the user is not at work in it. Each
// run replays a scenario and checks what the screens show through the
// scenario's element checks, then the log, the store and the chat cache.
#include "chats/chat_cache.h"
#include "chats/types/chat.h"
#include "host/text.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/phone_tool_test.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";
const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";

void write(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Lines of `text` in order: each must come after the one before.
testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = text.find(line, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "no \"" << line << "\" after offset " << at << " in:\n" << text;
        at = found + line.size();
    }
    return testing::AssertionSuccess();
}

// The standard folders of the SMS store with their counts, from `phone store`.
std::string standard_folders(const std::string& listing)
{
    size_t sms = listing.find("\nSMS\n");
    if (sms == std::string::npos)
        return "no SMS store in:\n" + listing;
    std::string counts;
    size_t start = sms + 5;
    while (start < listing.size() && listing.compare(start, 2, "  ") == 0 && listing.compare(start, 3, "   ") != 0) {
        size_t end = listing.find('\n', start);
        std::string line = listing.substr(start + 2, end - start - 2);
        if (line.starts_with("Inbox") || line.starts_with("Outbox") || line.starts_with("Sent Items")
            || line.starts_with("Drafts"))
            counts += line + "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return counts;
}

// A demo phone with Pellora's log on, in English.
class AlertScenario : public PhoneToolTest {
protected:
    AlertScenario()
        : PhoneToolTest("pellora-alert")
    {
    }
    void SetUp() override { init({}); }
    void TearDown() override
    {
        // A scenario that went wrong may leave the program running.
        if (std::optional<int> pid = running_pid())
            ::kill(*pid, SIGKILL);
    }

    void init(std::vector<std::string> environment)
    {
        fs::remove_all(m_device);
        run_phone({ "init", "--demo", "--headless" }, environment);
        run_phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" });
        run_phone(
            { "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane\\Pellora", "Language", "string", "english" });
    }

    // The phone tool as the phone runs it, with the built program installed
    // unless the environment names another.
    ProgramResult run_phone(std::vector<std::string> args, std::vector<std::string> environment = {})
    {
        args.insert(args.begin(), { s_phone, "--device", m_device.string() });
        ProgramResult result = run_program(args, environment);
        EXPECT_TRUE(result.end.ok()) << args[3] << ": " << result.err;
        return result;
    }

    ProgramResult run_script(const std::string& script, const std::vector<std::string>& words = {})
    {
        fs::path file = m_base / "scenario.txt";
        write(file, script);
        std::vector<std::string> argv
            = { s_pellora, "--device", m_device.string(), "--headless", "--script", file.string(), "--" };
        argv.insert(argv.end(), words.begin(), words.end());
        return run_program(argv);
    }

    // Pellora.exe becomes a program that runs the built Pellora with this
    // scenario and writes down how it ended, so that the phone's own start
    // of the program (the unread notification) replays it.
    void install_scripted_program(const std::string& script)
    {
        write(m_base / "started.txt", script);
        fs::path program = m_base / "scripted-pellora";
        write(program,
            "#!/bin/sh\n"
            "exec </dev/null >\""
                + (m_base / "started.out").string() + "\" 2>&1\n\"" + s_pellora + "\" --headless --script \""
                + (m_base / "started.txt").string() + "\" -- \"$@\"\necho $? >\"" + (m_base / "started.status").string()
                + "\"\n");
        fs::permissions(program, fs::perms(0755));
        run_phone({ "install" }, { "PELLORA_PROGRAM=" + program.string() });
    }

    // The exit status of the scripted program the phone started, once it ended.
    std::optional<int> started_program_status(int seconds = 120)
    {
        fs::path status = m_base / "started.status";
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::string text = read_text(status);
            if (!text.empty() && text.back() == '\n')
                return std::stoi(text);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    std::optional<int> running_pid() const
    {
        std::string program = (m_device / "files" / "Program Files" / "Pellora" / "Pellora.exe").string();
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string command = read_text(entry.path() / "cmdline");
            if (command.find(program) != std::string::npos
                || command.find((m_base / "started.txt").string()) != std::string::npos)
                return std::stoi(name);
        }
        return std::nullopt;
    }

    std::string log_text() const
    {
        return host::to_utf8(log_units(read_text(m_device / "files" / "Temp" / "Pellora.exe.txt")));
    }

    // The chats of the cache file, read with the program's own reader.
    std::vector<std::unique_ptr<Chat>> cached_chats() const
    {
        std::string bytes = read_text(m_device / "files" / "Program Files" / "Pellora" / "cache");
        SharedBytes image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::vector<std::unique_ptr<Chat>> chats;
        EXPECT_TRUE(parse_cache(image, chats));
        return chats;
    }
    static const Chat* chat_of(const std::vector<std::unique_ptr<Chat>>& chats, std::u16string_view key)
    {
        for (const std::unique_ptr<Chat>& chat : chats) {
            if (chat->key == key)
                return chat.get();
        }
        return nullptr;
    }
    static std::string hex(const EntryId& id)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (size_t i = 0; i < id.size(); ++i) {
            text += digits[id.data()[i] >> 4];
            text += digits[id.data()[i] & 15];
        }
        return text;
    }
    // The store identifier `phone sms receive` printed.
    static std::string received_id(const ProgramResult& receive)
    {
        size_t at = receive.out.find("received ");
        return at == std::string::npos ? "" : receive.out.substr(at + 9, receive.out.find('\n', at) - at - 9);
    }

    // What a user's check of the store and the cache after the road finds:
    // the standard folders empty, each text once in the program's own
    // inbox, and the chat of `key` in the cache with `id` as its newest
    // message and nothing unread.
    void expect_filed(const std::vector<std::string>& texts, std::u16string_view key, const std::string& id)
    {
        EXPECT_EQ(standard_folders(run_phone({ "store" }).out), "Inbox  0\nOutbox  0\nSent Items  0\nDrafts  0\n");
        std::string own = run_phone({ "sms", "list", "--folder", "Pellora/Incoming", "--json" }).out;
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            size_t first = own.find("\"text\": \"" + text + "\"");
            EXPECT_NE(first, std::string::npos);
            EXPECT_EQ(own.find("\"text\": \"" + text + "\"", first + 1), std::string::npos);
        }
        std::vector<std::unique_ptr<Chat>> chats = cached_chats();
        const Chat* chat = chat_of(chats, key);
        ASSERT_NE(chat, nullptr);
        ASSERT_FALSE(chat->messages.empty());
        EXPECT_EQ(hex(chat->messages.back().id), id);
        EXPECT_EQ(chat->unread, 0) << "the chat was opened";
    }
};

TEST_F(AlertScenario, AnSmsToAStoppedProgramIsAnnouncedAndViewOpensItsChat)
{
    // A first run registers the program for the unread notification.
    ProgramResult first = run_script("wait 2\ncheck top FormMain\nquit\n");
    ASSERT_TRUE(first.end.ok()) << first.err;
    install_scripted_program(R"(wait 1.5
check top FormAlert
check text FormAlert/title Анна Смирнова
check text FormAlert/message Привет из сети
check visible FormAlert/btnCancel
tap FormAlert/btnView
wait 0.1
check top FormSplash
wait 3
check top FormChat
check text FormChat/title Анна Смирнова
quit
)");
    fs::remove(m_device / "files" / "Temp" / "Pellora.exe.txt");

    ProgramResult receive = run_phone({ "sms", "receive", "--from", "+79161234567", "Привет из сети" });
    std::optional<int> status = started_program_status();
    ASSERT_TRUE(status) << "the phone did not start the program: " << log_text();
    EXPECT_EQ(*status, 0) << read_text(m_base / "started.out");

    std::string log = log_text();
    EXPECT_TRUE(in_order(log,
        { "cmd_line=message\n", "update_chats true true\n", " push_back:0 Привет из сети\n",
            "show_alert form count:0\n", "show_alert view_action: message\n",
            "find_contact_by_phone:+79161234567 to Анна Смирнова\n", "form_alert message:Привет из сети\n",
            "start1:", "view_action:open:+79161234567\n", "start2:" }));
    EXPECT_EQ(log.find("Gluck"), std::string::npos) << log;
    expect_filed({ "Привет из сети" }, u"1234567", received_id(receive));
}

TEST_F(AlertScenario, CancelEndsAProgramTheSmsStarted)
{
    ProgramResult first = run_script("wait 2\nquit\n");
    ASSERT_TRUE(first.end.ok()) << first.err;
    // The program ends itself at the cross: the scenario's last lines are
    // never reached.
    install_scripted_program("wait 1.5\ncheck top FormAlert\ntap FormAlert/btnCancel\nwait 1\ncheck top Never\n");
    run_phone({ "sms", "receive", "--from", "MTS", "Баланс 100 р." });
    std::optional<int> status = started_program_status();
    ASSERT_TRUE(status) << log_text();
    EXPECT_EQ(*status, 0) << read_text(m_base / "started.out");
    std::string log = log_text();
    EXPECT_TRUE(in_order(log, { "form_alert message:Баланс 100 р.\n", "Application::~Application()\n" }));
    EXPECT_EQ(log.find("start1:"), std::string::npos) << "no start in the foreground";
}

TEST_F(AlertScenario, AnSmsToTheRunningProgramIsAnnouncedOnlyWhileTheUserIsNotInIt)
{
    ProgramResult run = run_script(R"(wait 2
check top FormMain
sms +79161234567 Where are you?
wait 2.5
check top FormMain
check text FormMain/list[0]/title Анна Смирнова
check text FormMain/list[0]/body Where are you?
tap FormMain/btnMenu
wait 0.5
check text Menu/vlist[3]/#text Minimize
tap Menu/vlist[3]
wait 0.5
sms +4915112345678 Hi from Berlin
wait 2.5
check top FormAlert
check text FormAlert/title Tom Becker
check text FormAlert/message Hi from Berlin
sms +79267654321 Перезвони
wait 2.5
check top FormAlert
check text FormAlert/title Мама
check text FormAlert/message Перезвони
tap FormAlert/btnCancel
wait 0.5
check top FormMain
check text FormMain/list[0]/title Мама
sms +79161234567 Я здесь
wait 2.5
check top FormAlert
check text FormAlert/title Анна Смирнова
tap FormAlert/btnView
wait 1
check top FormChat
check text FormChat/title Анна Смирнова
quit
)");
    EXPECT_TRUE(run.end.ok()) << "status " << run.end.status << ": " << run.err;

    std::string log = log_text();
    EXPECT_TRUE(in_order(log,
        { "start2:", " push_back:0 Where are you?\n", "show_alert form count:1\n",
            "show_alert: программа вверху и это не алерт, ничего не делаем\n", " push_back:0 Hi from Berlin\n",
            "show_alert form count:1\n", "show_alert view_action: \n",
            "find_contact_by_phone:+4915112345678 to Tom Becker\n", "form_alert message:Hi from Berlin\n",
            "show_alert form count:2\n", "form_alert message:Перезвони\n", "form_alert message:Я здесь\n",
            "view_action:open:+79161234567\n" }));
    EXPECT_EQ(log.find("Gluck"), std::string::npos) << log;
    std::string own = run_phone({ "sms", "list", "--folder", "Pellora/Incoming", "--json" }).out;
    size_t last = own.rfind("\"text\": \"Я здесь\"");
    ASSERT_NE(last, std::string::npos) << own;
    size_t id = own.rfind("\"entry_id\": \"", last);
    ASSERT_NE(id, std::string::npos);
    expect_filed({ "Where are you?", "Hi from Berlin", "Перезвони", "Я здесь" }, u"1234567",
        own.substr(id + 13, own.find('"', id + 13) - id - 13));
}

TEST_F(AlertScenario, TheRunningProgramIgnoresThePhonesStartAndItsUpdateFindsTheSms)
{
    int pid = start_child([&] {
        std::string device = m_device.string();
        ::execl(s_pellora.c_str(), s_pellora.c_str(), "--device", device.c_str(), "--headless",
            static_cast<char*>(nullptr));
        return 127;
    });
    auto logged = [&](const std::string& line, int seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (log_text().find(line) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(logged("start2:", 60)) << log_text();
    // On the real clock: the phone's notification starts the program with
    // `message`, which reaches the running one.
    run_phone({ "sms", "receive", "--from", "+79161234567", "Ты где?" });
    EXPECT_TRUE(logged("on_other_instance_started:message\n", 60)) << log_text();
    EXPECT_TRUE(logged(" push_back:0 Ты где?\n", 60)) << log_text();
    EXPECT_TRUE(logged("show_alert: программа вверху и это не алерт, ничего не делаем\n", 60)) << log_text();
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(wait_child(pid).ok());
}

TEST_F(AlertScenario, AnAlertSkinWithoutItsNodesEndsTheProgramNamingTheNode)
{
    std::string skin = read_text(fs::path(PELLORA_SOURCE_DIR) / "skins" / "alert" / "alert.skin.txt");
    size_t at = skin.find("button btnView {");
    ASSERT_NE(at, std::string::npos);
    skin.replace(at, 16, "button btnViewX {");
    fs::path source = m_base / "alert" / "alert.skin.txt";
    write(source, skin);
    // Its pictures beside it, as the skin names them.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PELLORA_SOURCE_DIR) / "skins" / "alert"))
        if (entry.path().extension() == ".png")
            fs::copy_file(entry.path(), m_base / "alert" / entry.path().filename());
    fs::create_directories(m_base / "default");
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PELLORA_SOURCE_DIR) / "skins" / "default"))
        if (entry.path().extension() == ".png")
            fs::copy_file(entry.path(), m_base / "default" / entry.path().filename());
    ProgramResult built = run_program({ PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", source.string(),
        (m_device / "files" / "Program Files" / "Pellora" / "skins" / "bin").string(), "--name", "alert" });
    ASSERT_TRUE(built.end.ok()) << built.err;

    run_phone({ "sms", "receive", "--from", "+79161234567", "Привет" });
    ProgramResult run = run_script("wait 2\nquit\n", { "message" });
    EXPECT_TRUE(run.end.exited);
    EXPECT_NE(run.end.status, 0);
    std::string log = log_text();
    EXPECT_NE(log.find("Gluck: NodeNotFound: FormAlert/btnView @ WinMain\n"), std::string::npos) << log;
}

}
