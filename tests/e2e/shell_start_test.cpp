// Whole-program runs of the shell: the background start by the unread
// notification, the hand-over of a later start's command line, contact
// changes reaching the running program, and an orderly end on SIGTERM.
#include "host/text.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/test_skins.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";
const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A device made by the phone tool with Pellora installed and its log on.
class ShellStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pellora-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = fs::path(pattern) / "device";
        phone({ "init", "--headless" });
        phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" });
        phone({ "install" });
        ASSERT_TRUE(fs::exists(program()));
        // A normal start shows the splash and the chat list: the screens'
        // test skins, so that the shell's tests do not hang on the artwork.
        std::string error;
        ASSERT_TRUE(install_test_skins(program().parent_path(), m_root.parent_path() / "sources", error)) << error;
    }
    void TearDown() override
    {
        for (int pid : running_instances())
            kill(pid, SIGKILL);
        for (int pid : m_children)
            waitpid(pid, nullptr, 0);
        std::error_code code;
        fs::remove_all(m_root.parent_path(), code);
    }

    // The phone tool's output goes through files, not pipes: a program it
    // starts (the notification's Pellora) keeps what it inherited open.
    ProgramResult phone(std::vector<std::string> args)
    {
        args.insert(args.begin(), { s_phone, "--device", m_root.string() });
        fs::path out = m_root.parent_path() / "phone.out";
        fs::path err = m_root.parent_path() / "phone.err";
        int pid = start_child([&] {
            int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out_fd, 1);
            dup2(err_fd, 2);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            return 127;
        });
        ProgramResult result;
        result.end = wait_child(pid);
        result.out = read_all(out);
        result.err = read_all(err);
        EXPECT_TRUE(result.end.ok()) << args[3] << ": " << result.err;
        return result;
    }

    fs::path program() const { return m_root / "files" / "Program Files" / "Pellora" / "Pellora.exe"; }

    std::string log_text() const
    {
        std::string bytes = read_all(m_root / "files" / "Temp" / "Pellora.exe.txt");
        std::u16string text = log_units(bytes);
        return host::to_utf8(text);
    }
    bool logged(const std::string& line) const { return log_text().find(line) != std::string::npos; }

    // The installed program, started as the phone's shell would start it.
    int start(const std::vector<std::string>& words)
    {
        std::string command_line;
        for (const std::string& word : words)
            command_line += (command_line.empty() ? "" : " ") + word;
        std::string file = program().string();
        std::string device = "PELLORA_DEVICE=" + m_root.string();
        int pid = start_child([&] {
            putenv(device.data());
            if (command_line.empty())
                execl(file.c_str(), file.c_str(), static_cast<char*>(nullptr));
            else
                execl(file.c_str(), file.c_str(), command_line.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
        m_children.push_back(pid);
        return pid;
    }

    // Every process running this device's Pellora.exe, whoever started it.
    std::vector<int> running_instances() const
    {
        std::vector<int> found;
        DIR* proc = opendir("/proc");
        if (!proc)
            return found;
        while (dirent* entry = readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::string command = read_all(fs::path("/proc") / entry->d_name / "cmdline");
            std::string first = command.substr(0, command.find('\0'));
            if (first == program().string())
                found.push_back(pid);
        }
        closedir(proc);
        return found;
    }

    ChildResult wait_child_for(int pid, int seconds)
    {
        std::erase(m_children, pid);
        return wait_child_within(pid, seconds);
    }

    fs::path m_root;
    std::vector<int> m_children;
};

TEST_F(ShellStartTest, AnSmsWhilePelloraIsNotRunningStartsItInTheBackground)
{
    // A first run registers the unread notification.
    fs::path script = m_root / "first.txt";
    std::ofstream(script) << "wait 1\n";
    ProgramResult first = run_program({ s_pellora, "--device", m_root.string(), "--script", script.string() });
    ASSERT_TRUE(first.end.ok()) << first.err;
    ASSERT_TRUE(logged("set_app_notification Korvane.Pellora.message")) << log_text();
    fs::remove(m_root / "files" / "Temp" / "Pellora.exe.txt");

    phone({ "sms", "receive", "--from", "+79161234567", "Привет из сети" });
    ASSERT_TRUE(wait_for([&] { return logged("push_back:0 Привет из сети"); })) << log_text();
    std::string text = log_text();
    EXPECT_NE(text.find("cmd_line=message\n"), std::string::npos) << text;
    EXPECT_NE(text.find("tick1: "), std::string::npos);
    EXPECT_NE(text.find("tick_total:"), std::string::npos);
    EXPECT_NE(text.find("update_chats true true\n"), std::string::npos);
    EXPECT_EQ(text.find("start1:"), std::string::npos) << "a background start runs no start sequence";

    ASSERT_TRUE(wait_for([&] {
        return phone({ "sms", "list", "--folder", "Pellora/Incoming" }).out.find("Привет из сети") != std::string::npos;
    })) << "the SMS is filed and moved into the program's own folder";
    EXPECT_EQ(phone({ "sms", "list", "--folder", "Inbox" }).out.find("Привет из сети"), std::string::npos);

    std::vector<int> instances = running_instances();
    ASSERT_EQ(instances.size(), 1u);
    kill(instances[0], SIGTERM);
    EXPECT_TRUE(wait_for([&] { return running_instances().empty(); }));
    EXPECT_TRUE(logged("Application::~Application()\n"));
}

TEST_F(ShellStartTest, ALaterStartHandsItsCommandLineOverAndEnds)
{
    int running = start({});
    ASSERT_TRUE(wait_for([&] { return logged("start2:"); })) << log_text();

    ProgramResult later = run_program({ s_pellora, "--device", m_root.string(), "open:+79161234567" });
    EXPECT_TRUE(later.end.ok()) << later.err;
    ASSERT_TRUE(wait_for([&] { return logged("on_other_instance_started:open:+79161234567\n"); })) << log_text();
    EXPECT_EQ(running_instances().size(), 1u);

    kill(running, SIGTERM);
    ChildResult end = wait_child_for(running, 10);
    EXPECT_TRUE(end.ok()) << "SIGTERM ends the program in order, with success";
    std::string text = log_text();
    EXPECT_NE(text.find("Application::~Application()\n"), std::string::npos) << text;
}

TEST_F(ShellStartTest, AContactAddedWhileItRunsReachesTheChatModel)
{
    phone({ "sms", "receive", "--from", "+79161234567", "Hello" });
    int running = start({});
    ASSERT_TRUE(wait_for([&] { return logged("load_contacts:") && logged("start2:"); })) << log_text();

    phone({ "contacts", "add", "--first", "Анна", "--mobile", "+7 916 123-45-67" });
    ASSERT_TRUE(wait_for([&] { return logged("PIM_ITEM_CREATED_LOCAL = "); })) << log_text();
    EXPECT_TRUE(logged("on_contact_added for id:"));

    kill(running, SIGTERM);
    EXPECT_TRUE(wait_child_for(running, 10).ok());
}

TEST_F(ShellStartTest, WithoutADeviceOrADisplayItSaysSoInOneLine)
{
    ProgramResult missing = run_program({ s_pellora, "--device", (m_root / "nothing").string() });
    EXPECT_TRUE(missing.end.exited);
    EXPECT_NE(missing.end.status, 0);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;

    // The device was made headless; the SDL kit is the one that needs a display.
    std::string ini = read_all(m_root / "device.ini");
    size_t at = ini.find("display = headless");
    ASSERT_NE(at, std::string::npos) << ini;
    ini.replace(at, std::string("display = headless").size(), "display = sdl");
    std::ofstream(m_root / "device.ini", std::ios::trunc) << ini;
    ProgramResult sdl = run_program(
        { s_pellora, "--device", m_root.string() }, { "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11" });
    EXPECT_TRUE(sdl.end.exited);
    EXPECT_NE(sdl.end.status, 0);
    EXPECT_NE(sdl.err.find("--headless"), std::string::npos) << sdl.err;
    EXPECT_EQ(std::count(sdl.err.begin(), sdl.err.end(), '\n'), 1) << sdl.err;
}

TEST_F(ShellStartTest, PhoneRunStartsTheInstalledProgramWithItsCommandLine)
{
    phone({ "run", "open:+79161234567" });
    ASSERT_TRUE(wait_for([&] { return logged("view_action:open:+79161234567\n"); })) << log_text();
    EXPECT_TRUE(logged("cmd_line=open:+79161234567\n"));
    std::vector<int> instances = running_instances();
    ASSERT_EQ(instances.size(), 1u);
    kill(instances[0], SIGTERM);
    EXPECT_TRUE(wait_for([&] { return running_instances().empty(); }));

    fs::remove(program());
    ProgramResult missing = run_program({ s_phone, "--device", m_root.string(), "run" });
    EXPECT_FALSE(missing.end.ok());
    EXPECT_NE(missing.err.find("not installed"), std::string::npos) << missing.err;
}

TEST_F(ShellStartTest, ABadScriptLineStopsTheRunWithItsNumber)
{
    fs::path script = m_root / "bad.txt";
    std::ofstream(script) << "wait 1\n\ntap here\n";
    ProgramResult result = run_program({ s_pellora, "--device", m_root.string(), "--script", script.string() });
    EXPECT_TRUE(result.end.exited);
    EXPECT_NE(result.end.status, 0);
    EXPECT_NE(result.err.find("line 3: "), std::string::npos) << result.err;
}

}
