// Starts of the program that must not go ahead: a bad script or device, a
// store that is not one, a running instance that cannot take the command
// line, an instance of another user. Each says so in one line and ends with
// a failure status, leaving what it found as it was.
#include "support/phone_tool_test.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";
const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";

// What the program said on stderr, without the font choices the host notes
// for every face it loads.
std::vector<std::string> said(const std::string& err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("font: "))
            lines.push_back(line);
    }
    return lines;
}

// A headless device made by the phone tool, with the program installed.
class StartRefusals : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pellora-refusals-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_base = pattern;
        m_root = m_base / "device";
        ASSERT_TRUE(run_program({ s_phone, "--device", m_root.string(), "init", "--headless" }).end.ok());
        m_script = m_base / "script.txt";
        std::ofstream(m_script) << "wait 2\n";
    }
    void TearDown() override
    {
        for (int pid : m_children) {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code code;
        fs::remove_all(m_base, code);
    }

    ProgramResult pellora(std::vector<std::string> args)
    {
        args.insert(args.begin(), { s_pellora, "--device", m_root.string() });
        return run_program(args);
    }

    // One line on stderr that holds each of `words`, and a failure status.
    void expect_refusal(const ProgramResult& result, const std::vector<std::string>& words)
    {
        EXPECT_TRUE(result.end.exited);
        EXPECT_NE(result.end.status, 0) << result.err;
        std::vector<std::string> lines = said(result.err);
        ASSERT_EQ(lines.size(), 1u) << result.err;
        for (const std::string& word : words)
            EXPECT_NE(lines[0].find(word), std::string::npos) << word << " in " << lines[0];
    }

    fs::path m_base;
    fs::path m_root;
    fs::path m_script;
    std::vector<int> m_children;
};

}

TEST_F(StartRefusals, AScriptOrSettingsThatAreFoldersAreRefused)
{
    fs::path folder = m_base / "scripts";
    fs::create_directory(folder);
    expect_refusal(pellora({ "--headless", "--script", folder.string() }), { folder.string(), "Is a directory" });

    fs::remove(m_root / "device.ini");
    fs::create_directory(m_root / "device.ini");
    expect_refusal(
        pellora({ "--headless", "--script", m_script.string() }), { (m_root / "device.ini").string(), "directory" });
    ProgramResult listed = run_program({ s_phone, "--device", m_root.string(), "sms", "list" });
    EXPECT_EQ(listed.end.status, 1);
    EXPECT_NE(listed.err.find("device.ini: Is a directory"), std::string::npos) << listed.err;
}

// A scenario run is a check of the program: a store that cannot be opened
// makes it fail, not pass quietly.
TEST_F(StartRefusals, AScriptRunOnAStoreThatIsNotOneFails)
{
    std::string store = read_text(m_root / "store.db");
    ASSERT_GT(store.size(), 100u);
    std::string foreign = store;
    foreign[68] = char(foreign[68] ^ 0x5A); // the application id of another kind of database
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        { "zeroed", std::string(store.size(), '\0'), "not a database" },
        { "foreign", foreign, "another kind" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_root / "store.db", std::ios::binary | std::ios::trunc) << c.bytes;
        expect_refusal(pellora({ "--headless", "--script", m_script.string() }), { "store.db", c.says });
        EXPECT_EQ(read_text(m_root / "store.db"), c.bytes) << "the file is left as it was";
    }
}

// The first instance holds its window but is stopped (^Z): the command line
// of a second start cannot be handed over.
TEST_F(StartRefusals, ASecondStartWhileTheFirstIsStoppedSaysSo)
{
    ASSERT_TRUE(run_program({ s_phone, "--device", m_root.string(), "install" }).end.ok());
    fs::path program = m_root / "files" / "Program Files" / "Pellora" / "Pellora.exe";
    std::string device = "PELLORA_DEVICE=" + m_root.string();
    int first = start_child([&] {
        putenv(device.data());
        execl(program.c_str(), program.c_str(), "--headless", static_cast<char*>(nullptr));
        return 127;
    });
    m_children.push_back(first);
    ASSERT_TRUE(wait_for([&] { return fs::exists(m_root / "run" / "SkinnerClass_Pellora.sock"); }));
    ASSERT_EQ(kill(first, SIGSTOP), 0);

    auto started = std::chrono::steady_clock::now();
    ProgramResult second = pellora({ "--headless", "open:+79161234567" });
    auto took = std::chrono::steady_clock::now() - started;
    expect_refusal(second, { std::to_string(first), "stopped" });
    EXPECT_LT(took, std::chrono::seconds(20)) << "a stopped instance is not waited for";
}

// Another user's live instance is alive, not stale: a start refuses to run
// beside it and leaves its socket alone.
TEST_F(StartRefusals, AStartBesideAnotherUsersInstanceIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a listener of another user needs root";
    fs::path socket_file = m_root / "run" / "SkinnerClass_Pellora.sock";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Bound as root (run/ is root's), listening as nobody: the peer
    // credentials a connection sees are those of the listener.
    int other = start_child([&] {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_file.c_str(), sizeof address.sun_path - 1);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 1;
        if (setgid(65534) != 0 || setuid(65534) != 0 || listen(fd, 4) != 0)
            return 2;
        char ready = 1;
        (void)!write(pipe_fds[1], &ready, 1);
        for (;;) {
            int peer = accept(fd, nullptr, nullptr);
            if (peer >= 0)
                close(peer);
        }
    });
    m_children.push_back(other);
    char ready = 0;
    ASSERT_EQ(read(pipe_fds[0], &ready, 1), 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    passwd* nobody = getpwuid(65534);
    std::string named = nobody ? nobody->pw_name : "65534";
    expect_refusal(pellora({ "--headless", "--script", m_script.string() }), { named, "65534" });
    EXPECT_TRUE(fs::exists(socket_file)) << "its socket is left alone";
    EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "it still runs";
}
