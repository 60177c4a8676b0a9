// Pellora in a real window on a real X server, used with the X server's own
// pointer and keyboard (xdotool): started on a demo phone, a click opens
// the first chat, typed keys reach the reply box, a click on the send
// button sends, and the phone's store has the message. On the way the
// window is read back (ImageMagick's import) and compared with what the
// headless kit draws for the same steps on a copy of the same phone.
#include "host/png_file.h"
#include "support/child_process.h"
#include "support/phone_tool_test.h"
#include "support/x_server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";
const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";

// The phone's screen and how much the window enlarges it: every screen
// pixel is a square of 2 x 2 window pixels.
constexpr int s_width = 240;
constexpr int s_height = 320;
constexpr int s_zoom = 2;

// How long the window may take for anything a user waits for (a slow X
// server on a loaded machine meets it with room to spare).
constexpr auto s_patience = std::chrono::seconds(30);

const char* const s_typed = "Hello from X";

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the headless run located each element it was asked for
// ("locate PATH X Y W H" lines), in the order asked.
std::multimap<std::string, Area> located(const std::string& output)
{
    std::multimap<std::string, Area> areas;
    std::istringstream lines(output);
    std::string word;
    while (lines >> word) {
        if (word != "locate")
            continue;
        std::string path;
        Area area;
        if (lines >> path >> area.x >> area.y >> area.width >> area.height)
            areas.emplace(path, area);
    }
    return areas;
}

// The first pixel of `areas` where the window (`zoom` times the screen)
// differs from the headless screen, as text; empty when every one agrees.
// Both are compared as RGB565: the window's 8-bit channels keep the screen's
// bits at their top however the renderer widened them.
std::string difference(
    const host::PixelSurface& window, const host::PixelSurface& screen, const std::vector<Area>& areas)
{
    if (window.width() != screen.width() * s_zoom || window.height() != screen.height() * s_zoom)
        return "the window is " + std::to_string(window.width()) + "x" + std::to_string(window.height());
    int differing = 0;
    std::string first;
    for (const Area& area : areas) {
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                for (int dy = 0; dy < s_zoom; ++dy) {
                    for (int dx = 0; dx < s_zoom; ++dx) {
                        if (window.pixel(x * s_zoom + dx, y * s_zoom + dy) == screen.pixel(x, y))
                            continue;
                        if (differing++ == 0)
                            first = "window pixel " + std::to_string(x * s_zoom + dx) + ","
                                + std::to_string(y * s_zoom + dy) + " differs from screen pixel " + std::to_string(x)
                                + "," + std::to_string(y);
                    }
                }
            }
        }
    }
    return differing ? first + " (" + std::to_string(differing) + " window pixels in all)" : std::string();
}

class RealWindow : public PhoneToolTest {
protected:
    RealWindow()
        : PhoneToolTest("pellora-window-e2e")
    {
    }

    void SetUp() override
    {
        const char* const tools[] = { "Xvfb", "xdotool", "import" };
        for (const char* tool : tools) {
            if (XServer::installed(tool))
                continue;
            std::string missing
                = std::string(tool) + " is not installed (scripts/install-deps installs xvfb, xdotool and imagemagick)";
            // CI installs them, so there their absence is a fault of the set-up.
            if (std::getenv("CI"))
                FAIL() << missing;
            GTEST_SKIP() << missing;
        }
        ASSERT_TRUE(m_server.start("800x800x24")) << "Xvfb did not start";
        ::setenv("DISPLAY", m_server.display().c_str(), 1);
        ProgramResult made = run_program({ s_phone, "--device", m_device.string(), "init", "--demo", "--screen",
            std::to_string(s_width) + "x" + std::to_string(s_height), "--dpi", "96" });
        ASSERT_TRUE(made.end.ok()) << made.err;
        m_reference = m_base / "reference";
        fs::copy(m_device, m_reference, fs::copy_options::recursive);
    }

    void TearDown() override
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait_child(m_pid);
        }
        ::unsetenv("DISPLAY");
    }

    // The same steps headless on the copy of the phone: its screenshots and
    // where its elements are.
    void draw_reference()
    {
        std::string script = "wait 2\n"
                             "check top FormMain\n"
                             "screenshot "
            + shot("main")
            + "\nlocate FormMain/list\nlocate FormMain/list[0]\n"
              "tap FormMain/list[0]\n"
              "wait 2\n"
              "check top FormChat\n"
              "screenshot "
            + shot("chat")
            + "\nlocate FormChat/list\nlocate FormChat/edit\n"
              "tap FormChat/edit\n"
              "wait 1\n"
              "type "
            + s_typed
            + "\ncheck text FormChat/symbols 12/160\nwait 1\n"
              "screenshot "
            + shot("typed")
            + "\nlocate FormChat/title\nlocate FormChat/list\nlocate FormChat/symbols\n"
              "locate FormChat/btnSend\n"
              "tap FormChat/btnSend\n"
              "check text FormChat/symbols 0/160\n"
              "wait 0.5\n"
              "screenshot "
            + shot("sent") + "\nquit\n";
        fs::path file = m_base / "reference.txt";
        std::ofstream(file) << script;
        ProgramResult run
            = run_program({ s_pellora, "--device", m_reference.string(), "--headless", "--script", file.string() });
        ASSERT_TRUE(run.end.ok()) << run.err;
        m_areas = located(run.out);
        ASSERT_EQ(m_areas.size(), 8u) << run.out;
    }

    std::string shot(const std::string& name) const { return (m_base / (name + ".png")).string(); }

    std::unique_ptr<host::PixelSurface> reference(const std::string& name) const
    {
        std::string error;
        std::unique_ptr<host::PixelSurface> picture = host::read_png(shot(name), error);
        EXPECT_NE(picture, nullptr) << error;
        return picture;
    }

    // Pellora with the SDL kit on the X server, as a user starts it.
    void start_program()
    {
        std::string out = (m_base / "pellora.out").string();
        std::string device = m_device.string();
        m_pid = start_child([&] {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            std::string zoom = std::to_string(s_zoom);
            ::execl(s_pellora.c_str(), s_pellora.c_str(), "--device", device.c_str(), "--zoom", zoom.c_str(),
                static_cast<char*>(nullptr));
            return 127;
        });
        ASSERT_GT(m_pid, 0);
    }

    // Reaps the program when it has ended, keeping its status.
    bool program_running()
    {
        if (m_pid <= 0)
            return false;
        if (::waitpid(m_pid, &m_status, WNOHANG) == 0)
            return true;
        m_pid = -1;
        return false;
    }

    // The X window of the program, once it is mapped.
    std::string find_window()
    {
        auto end = std::chrono::steady_clock::now() + s_patience;
        while (std::chrono::steady_clock::now() < end && program_running()) {
            ProgramResult found = run_program({ "xdotool", "search", "--onlyvisible", "--name", "^Pellora$" });
            std::istringstream ids(found.out);
            std::string id;
            if (found.end.ok() && ids >> id)
                return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    // What the window shows now, read back from the X server.
    std::unique_ptr<host::PixelSurface> capture()
    {
        std::string file = (m_base / "window.png").string();
        ProgramResult taken = run_program({ "import", "-window", m_window, "png:" + file });
        if (!taken.end.ok())
            return nullptr;
        std::string error;
        return host::read_png(file, error);
    }

    // Waits until the window shows what the headless screen `name` shows
    // in `areas`; the difference that remained when it does not.
    std::string wait_for(const std::string& name, const std::vector<Area>& areas)
    {
        std::unique_ptr<host::PixelSurface> screen = reference(name);
        if (!screen)
            return "no reference " + name;
        std::string last = "the window could not be read";
        std::unique_ptr<host::PixelSurface> window;
        auto end = std::chrono::steady_clock::now() + s_patience;
        while (std::chrono::steady_clock::now() < end && program_running()) {
            if ((window = capture())) {
                last = difference(*window, *screen, areas);
                if (last.empty())
                    return last;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!program_running())
            return name + ": the program ended: " + read_text(m_base / "pellora.out");
        // Both pictures stay for a look at what differs.
        fs::path kept = fs::temp_directory_path() / ("pellora-window-" + name);
        std::string error;
        if (window && host::write_png(*window, kept.string() + "-window.png", error)
            && host::write_png(*screen, kept.string() + "-headless.png", error))
            last += "; see " + kept.string() + "-window.png and -headless.png";
        return name + ": " + last;
    }

    // A click of the X server's pointer at the middle of an element.
    void click(const std::string& path)
    {
        ASSERT_TRUE(m_areas.count(path)) << path;
        Area area = this->area(path);
        std::string x = std::to_string((area.x + area.width / 2) * s_zoom);
        std::string y = std::to_string((area.y + area.height / 2) * s_zoom);
        ProgramResult clicked = run_program({ "xdotool", "mousemove", "--window", m_window, x, y, "click", "1" });
        ASSERT_TRUE(clicked.end.ok()) << clicked.err;
    }

    // Where the element was when the headless run last located it; with
    // `first`, the first time.
    Area area(const std::string& path, bool first = false)
    {
        auto [begin, end] = m_areas.equal_range(path);
        if (begin == end)
            return {};
        return first ? begin->second : std::prev(end)->second;
    }

    XServer m_server;
    fs::path m_reference;
    std::multimap<std::string, Area> m_areas;
    int m_pid = -1;
    int m_status = -1;
    std::string m_window;
};

TEST_F(RealWindow, AClickOpensAChatTypedKeysReachTheReplyAndTheSendButtonSendsIt)
{
    ASSERT_NO_FATAL_FAILURE(draw_reference());
    ASSERT_NO_FATAL_FAILURE(start_program());
    m_window = find_window();
    ASSERT_FALSE(m_window.empty()) << "no window: " << read_text(m_base / "pellora.out");

    // The chat list once the start is over: the whole screen, as nothing on
    // it moves by itself.
    EXPECT_EQ(wait_for("main", { { 0, 0, s_width, s_height } }), "");

    click("FormMain/list[0]");
    // The chat's title bar and its messages.
    Area messages = area("FormChat/list", true);
    EXPECT_EQ(wait_for("chat", { { 0, 0, s_width, messages.y }, messages }), "");

    click("FormChat/edit");
    ProgramResult typed = run_program({ "xdotool", "type", "--delay", "30", s_typed });
    ASSERT_TRUE(typed.end.ok()) << typed.err;
    // Focused, the reply box makes room for the soft keyboard, so the screen
    // is laid out again. Compared: the title bar, the messages, the counter
    // (12/160 says every key arrived) and the send button; not the reply box
    // itself, whose caret blinks on its own clock.
    Area title_bar { 0, 0, s_width, area("FormChat/list").y };
    EXPECT_EQ(
        wait_for("typed", { title_bar, area("FormChat/list"), area("FormChat/symbols"), area("FormChat/btnSend") }),
        "");

    click("FormChat/btnSend");
    // Sent, the counter starts again from 0/160.
    EXPECT_EQ(wait_for("sent", { title_bar, area("FormChat/symbols") }), "");
    std::string listing;
    auto end = std::chrono::steady_clock::now() + s_patience;
    while (std::chrono::steady_clock::now() < end && listing.find(s_typed) == std::string::npos) {
        listing = run_program({ s_phone, "--device", m_device.string(), "sms", "list" }).out;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    size_t at = listing.find(s_typed);
    ASSERT_NE(at, std::string::npos) << listing;
    std::string row = listing.substr(listing.rfind('\n', at) + 1, listing.find('\n', at) - listing.rfind('\n', at) - 1);
    EXPECT_NE(row.find("outgoing"), std::string::npos) << row;
    EXPECT_EQ(listing.find(s_typed, at + 1), std::string::npos) << "sent once: " << listing;

    // SIGTERM ends the program in order.
    ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
    auto stop = std::chrono::steady_clock::now() + s_patience;
    while (std::chrono::steady_clock::now() < stop && program_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(program_running()) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0)
        << "status " << m_status << ": " << read_text(m_base / "pellora.out");
}

}
