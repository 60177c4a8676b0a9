/*
 * Runs a GameBase on a headless kit and a virtual clock and checks what it does with window
 * messages, frames, focus and shutdown. A test posts or sends messages, pump_queue or the game's
 * own loop dispatches them, and the game turns them into calls on the recording screens and their
 * listener, which the test then reads. The kit and the clock have to be in place before the game
 * is built, and the game has to be gone before the kit is removed. Cases that end the process run
 * in a child.
 */
#include "core/log.h"
#include "core/registry_access.h"
#include "draw/draw_target.h"
#include "draw/render_surface.h"
#include "host/clock.h"
#include "host/faults.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/registry.h"
#include "host/soft_keyboard.h"
#include "host/text.h"
#include "host/window.h"
#include "shell/application_listener.h"
#include "shell/game_base.h"
#include "shell/message_hook.h"
#include "shell/screen_layer.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_device.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers can_close from closable, so a test decides whether a close goes through, and counts or
// stores the calls that tests look at.
class RecordingListener : public ApplicationListener {
public:
    void on_command_line(const std::u16string& command_line) override { command_lines.push_back(command_line); }
    bool can_close() override { return closable; }
    void on_resolution_changed() override { ++resolution_changes; }
    void on_help() override { }
    void on_deactivate() override { ++deactivations; }
    void on_activate() override { }
    bool on_key(const KeyEvent&) override { return false; }

    std::vector<std::u16string> command_lines;
    bool closable = true;
    int resolution_changes = 0;
    int deactivations = 0;
};

// The screen layer as the window layer sees it, recording what it is told.
class RecordingScreens : public ScreenLayer {
public:
    // Inside a const method m_listener is const, while the interface hands out a mutable pointer,
    // hence the cast. The listener lives exactly as long as the screens.
    ApplicationListener* application_listener() const override { return const_cast<RecordingListener*>(&m_listener); }
    void advance(double seconds) override { steps.push_back(seconds); }
    // Painting does not clear redraw: once set it stays set until a test resets it.
    bool needs_redraw(bool) const override { return redraw; }
    void paint(DrawTarget& target) override
    {
        // Counted before the surface is looked at, so a paint on a target without a surface counts
        // too.
        ++paints;
        if (host::PixelSurface* surface = target.surface())
            surface->fill(colour);
    }
    void set_redraw_requested() override { redraw = true; }
    int form_count() const override { return forms; }
    RenderSurface& background_surface() override { return background; }
    void on_pointer_move(const PointerMove&) override { }
    void on_pointer_button(const PointerEvent&) override { }
    void on_key(const KeyEvent&) override { }
    void on_char(std::u16string_view) override { }

    RecordingListener m_listener;
    std::vector<double> steps;
    bool redraw = false;
    int paints = 0;
    int forms = 0;
    uint16_t colour = 0x07E0;
    RenderSurface background;
};

// Plays a list of steps whenever the loop is idle on the virtual clock.
class IdleSteps : public host::IdleDriver {
public:
    // Plays one step per idle call and returns false once the list is used up. m_next moves on
    // before the step runs and is not reset when steps is replaced, so a second list in the same
    // test would start where the first one stopped.
    bool on_idle(int) override
    {
        if (m_next >= steps.size())
            return false;
        steps[m_next++]();
        return true;
    }
    std::vector<std::function<void()>> steps;

private:
    size_t m_next = 0;
};

class RecordingHook : public MessageHook {
public:
    void attach(host::WindowHandle window) override { attached = window; }
    void on_window_message(uint32_t message, uintptr_t wparam, intptr_t) override
    {
        messages.push_back({ message, wparam });
    }
    host::WindowHandle attached = 0;
    std::vector<std::pair<uint32_t, uintptr_t>> messages;
};

// Dispatches until the queue is empty or a WM_QUIT comes up. The quit message is taken off the
// queue but not dispatched, so a test that needs it for run() must not call this in between.
void pump_queue()
{
    host::Message message;
    while (host::peek_message(message, 0, 0, 0, host::PM_REMOVE) && message.message != host::WM_QUIT)
        host::dispatch_message(message);
}

// The log's bytes go through UTF-16 to UTF-8, so tests can search the result with plain string
// literals.
std::string log_text(const TempDevice& device)
{
    std::string bytes = device.read_file(device.native("\\Temp\\Pellora.exe.txt"));
    std::u16string text = log_units(bytes);
    return host::to_utf8(text);
}

// The log keeps its file open while it stays on: switching it off first makes
// it open the file of this test's device.
void enable_log()
{
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(0));
    // Asking for the log between the two writes lets it see the 0. With both writes back to back
    // it would find only the 1 and keep its old file.
    log();
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
}

void send_command_line(host::WindowHandle window, std::u16string_view text)
{
    // The size is in bytes and leaves out a terminator: "message" has 7 units and is sent as 14
    // bytes. The structure is gone once the send returns.
    host::CopyData data { 0, uint32_t(text.size() * 2), text.data() };
    host::send_message(window, host::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
}

class GameBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        auto kit = std::make_unique<host::HeadlessKit>();
        // install_kit takes ownership below, so the plain pointer is kept before the move. It is
        // good only until TearDown installs nullptr.
        m_kit = kit.get();
        m_kit->set_idle_driver(&m_idle);
        host::install_kit(std::move(kit));
    }
    void TearDown() override
    {
        // The game goes first, while the kit its window lives on is still installed. The queue is
        // emptied last, so that messages from the teardown don't reach the next test.
        m_game_base.reset();
        host::install_kit(nullptr);
        host::SoftKeyboard::the().set_shown(false);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    // Called by each test rather than by SetUp, so that a test can first write registry values or
    // switch the log on for the constructor to see. The pump clears what the construction queued.
    GameBase& make()
    {
        m_game_base = std::make_unique<GameBase>(u"Test", m_screens);
        pump_queue();
        return *m_game_base;
    }

    // Members are destroyed in reverse order, so the device outlives the rest and the screens
    // outlive the game that was given them.
    TempDevice m_device;
    RecordingScreens m_screens;
    IdleSteps m_idle;
    host::HeadlessKit* m_kit = nullptr;
    std::unique_ptr<GameBase> m_game_base;
};

TEST_F(GameBaseTest, TheWindowComesUpWindowedWithItsFrameTimer)
{
    GameBase& game = make();
    ASSERT_NE(game.window(), 0u);
    EXPECT_EQ(host::class_name(game.window()), u"SkinnerClass_Test");
    EXPECT_EQ(host::window_text(game.window()), u"Test");
    EXPECT_TRUE(game.windowed());
    EXPECT_FALSE(game.has_display());
    EXPECT_TRUE(game.is_in_foreground());
    EXPECT_GT(game.menu_bar_height(), 0);

    // One full period on the virtual clock makes the timer due. PM_NOREMOVE only looks at the
    // message, so no frame runs here.
    host::advance_clock(GameBase::s_frame_period_ms);
    host::Message message;
    EXPECT_TRUE(host::peek_message(message, game.window(), host::WM_TIMER, host::WM_TIMER, host::PM_NOREMOVE));
}

TEST_F(GameBaseTest, TheTimerAdvancesAndRepaintsInWindowedModeOnly)
{
    GameBase& game = make();
    // A single timer message leads to a single step of the time that passed: 40 ms arrive as 0.04.
    host::advance_clock(GameBase::s_frame_period_ms);
    pump_queue();
    ASSERT_EQ(m_screens.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(m_screens.steps[0], 0.04);
    EXPECT_GE(m_screens.paints, 1) << "the timer invalidates the window, the paint draws it";
    EXPECT_GE(m_kit->frames_shown(), 1) << "the paint surface is copied to the window";
    host::Rect rect = host::window_rect(game.window());
    EXPECT_GT(rect.top, 0) << "windowed with the top bar";
    // Row rect.top is the first one the game paints, and the row above it still has the system's
    // colour, so the two checks pin the edge to the pixel.
    EXPECT_EQ(m_kit->screen().pixel(0, rect.top), m_screens.colour);
    EXPECT_EQ(m_kit->screen().pixel(0, rect.top - 1), host::system_bars_colour) << "the top bar is the phone's";

    game.set_direct_mode(0);
    ASSERT_TRUE(game.has_display());
    // Counted after the switch to direct mode, so only steps made during the following second
    // could change it.
    size_t steps = m_screens.steps.size();
    host::advance_clock(1000);
    host::Message message;
    EXPECT_FALSE(host::peek_message(message, game.window(), host::WM_TIMER, host::WM_TIMER, host::PM_NOREMOVE))
        << "direct mode stops the frame timer";
    pump_queue();
    EXPECT_EQ(m_screens.steps.size(), steps);
}

TEST_F(GameBaseTest, StepsAreClampedInTheLoopAndThePumpSkipsTheSameMillisecond)
{
    GameBase& game = make();
    game.set_direct_mode(0);
    m_screens.steps.clear();

    game.pump();
    EXPECT_TRUE(m_screens.steps.empty()) << "no millisecond passed since the last frame";
    // The first pump turns the 5000 ms into one step and takes the current tick. The second finds
    // the same tick and adds nothing, which leaves one entry.
    host::advance_clock(5000);
    game.pump();
    game.pump();
    ASSERT_EQ(m_screens.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(m_screens.steps[0], 0.1) << "a pause of seconds advances by a tenth";

    // In the loop, two frames within one millisecond still move a little.
    m_idle.steps = {
        [&] { host::post_message(game.window(), host::WM_NULL, 0, 0); },
        [&] { game.quit(); },
    };
    // The posted WM_NULL gives the loop another turn and quit() ends it. Neither step moves the
    // clock, so each frame's time is raised to the minimum of 0.001. Entry 0 is still the 0.1 from
    // the pump above, so the comparison starts at 1.
    game.run();
    ASSERT_GE(m_screens.steps.size(), 3u);
    for (size_t i = 1; i < m_screens.steps.size(); ++i)
        EXPECT_DOUBLE_EQ(m_screens.steps[i], 0.001) << i;
}

TEST_F(GameBaseTest, ADirectFrameIsDrawnOnlyWhenTheScreensAskForOne)
{
    GameBase& game = make();
    game.set_direct_mode(0);
    game.pump(); // the window's paint after it was moved
    // Reset after the pump, since the switch to direct mode may have asked for a redraw. Frames
    // are compared with a count taken here for the same reason.
    m_screens.redraw = false;
    m_screens.paints = 0;
    int frames = m_kit->frames_shown();
    // The clock has to move, or the pump would skip the frame for being in the same millisecond
    // and the check would say nothing about redraw.
    host::advance_clock(20);
    game.pump();
    EXPECT_EQ(m_kit->frames_shown(), frames);
    EXPECT_EQ(m_screens.paints, 0);

    m_screens.redraw = true;
    // A colour other than the one painted before, so the pixel proves that the new frame reached
    // the screen.
    m_screens.colour = 0xF800;
    host::advance_clock(20);
    game.pump();
    EXPECT_EQ(m_kit->frames_shown(), frames + 1);
    EXPECT_EQ(m_kit->screen().pixel(10, 10), 0xF800);
}

TEST_F(GameBaseTest, ATextFieldWithFocusKeepsTheWindowDrawingAndTheKeyboardRemembered)
{
    // Written before make(), because the game takes its sip_state from this value while it is
    // built.
    host::Registry::the().set(
        host::RegRoot::CurrentUser, u"Software\\Korvane", u"SIPPreference", host::RegValue::number(1));
    GameBase& game = make();
    EXPECT_EQ(game.sip_state(), 1u);
    game.set_direct_mode(0);
    ASSERT_TRUE(game.has_display());
    // The pointer leads to an int, so the test relies on the game keeping it without reading
    // through it.
    int field = 0;
    Element* element = reinterpret_cast<Element*>(&field);

    game.set_input_element(element);
    EXPECT_FALSE(game.has_display());
    EXPECT_TRUE(host::SoftKeyboard::the().shown()) << "the keyboard was up when a field last lost focus";
    EXPECT_LT(host::window_rect(game.window()).height(), m_device.device().config().screen_height);
    // The request is not lost: the display stays away while the field has focus, and orientation 1
    // is in force once focus is gone.
    game.set_direct_mode(1);
    EXPECT_FALSE(game.has_display()) << "no display while a field has focus";

    // Losing focus stores whether the keyboard is up at that moment, so it is put down first. That
    // turns the stored 1 into 0.
    host::SoftKeyboard::the().set_shown(false);
    game.set_input_element(nullptr);
    EXPECT_TRUE(game.has_display());
    EXPECT_EQ(game.display_params().orientation, 1);
    EXPECT_FALSE(host::SoftKeyboard::the().shown());
    // Starts at a value that is neither 0 nor 1, so a read that left it alone would be noticed.
    uint32_t stored = 7;
    ASSERT_TRUE(reg_read_dword(u"HKEY_CURRENT_USER\\Software\\Korvane\\", u"SIPPreference", stored));
    EXPECT_EQ(stored, 0u) << "the keyboard was down when the field lost focus";
    EXPECT_EQ(host::window_rect(game.window()).height(), m_device.device().config().screen_height);
}

TEST_F(GameBaseTest, HandedOverCommandLinesArriveLaterFirstAndEmptyAsEmpty)
{
    GameBase& game = make();
    send_command_line(game.window(), u"open:+79161234567");
    send_command_line(game.window(), u"%CommandLineEmpty%");
    send_command_line(game.window(), u"message");
    EXPECT_TRUE(m_screens.m_listener.command_lines.empty()) << "delivered by the private message, not the send";
    pump_queue();
    // Each send only hands its text over, and the delivery comes from the queue with the newest
    // first: three sends a, b, c arrive as c, b, a. The %CommandLineEmpty% marker in the middle
    // becomes an empty string.
    std::vector<std::u16string> expected { u"message", u"", u"open:+79161234567" };
    EXPECT_EQ(m_screens.m_listener.command_lines, expected);
}

TEST_F(GameBaseTest, CloseAsksTheListenerAndDestroyingEndsTheLoop)
{
    GameBase& game = make();
    // A refusal has to leave the window alive, so that the same window can be asked again below.
    m_screens.m_listener.closable = false;
    host::send_message(game.window(), host::WM_CLOSE, 0, 0);
    EXPECT_TRUE(host::is_window(game.window()));

    m_screens.m_listener.closable = true;
    host::send_message(game.window(), host::WM_CLOSE, 0, 0);
    EXPECT_FALSE(host::is_window(game.window()));
    game.run(); // returns: the destroyed window posted the quit message
}

TEST_F(GameBaseTest, AQuitTakenByThePumpStillEndsTheLoop)
{
    GameBase& game = make();
    game.set_direct_mode(0);
    game.quit();
    // This pump takes the quit message off the queue, so run() cannot find it there and depends on
    // the game having remembered it. The idle step fails the test if the loop gets as far as being
    // idle.
    game.pump();
    m_idle.steps = { [] { ADD_FAILURE() << "the loop went on after the quit message"; } };
    game.run();
}

TEST_F(GameBaseTest, TheMessageHookHearsEveryMessageOfTheWindow)
{
    GameBase& game = make();
    RecordingHook hook;
    game.set_message_hook(&hook);
    EXPECT_EQ(hook.attached, game.window());
    // make() has already emptied the queue, so these two are the first messages the hook records
    // and can be checked by index.
    host::post_message(game.window(), 0x8100, 7, 0);
    host::post_message(game.window(), host::WM_HELP, 0, 0);
    pump_queue();
    ASSERT_GE(hook.messages.size(), 2u);
    EXPECT_EQ(hook.messages[0], (std::pair<uint32_t, uintptr_t>(0x8100, 7)));
    EXPECT_EQ(hook.messages[1].first, host::WM_HELP);

    hook.messages.clear();
    // closable is true by default, so this destroys the window, and messages of the destruction
    // may still reach the hook. That is why only the first entry is examined and the list need not
    // be empty.
    host::send_message(game.window(), host::WM_CLOSE, 0, 0);
    EXPECT_TRUE(hook.messages.empty() || hook.messages.front().first != host::WM_CLOSE)
        << "the close message goes neither to the hook nor to default processing";
}

TEST_F(GameBaseTest, DirectModeCapturesWhatTheScreenShows)
{
    GameBase& game = make();
    // The picture is put on the kit's screen before the switch, because set_direct_mode copies the
    // screen into the background surface. The single odd pixel at (3, 4) shows that positions
    // survive the copy.
    auto shown = host::PixelSurface::create(m_kit->screen_width(), m_kit->screen_height());
    shown->fill(0x1234);
    shown->set_pixel(3, 4, 0xFFFF);
    m_kit->show(*shown, 0, 0, shown->width(), shown->height());

    game.set_direct_mode(0);
    host::PixelSurface* background = m_screens.background.surface();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->width(), m_kit->screen_width());
    EXPECT_EQ(background->pixel(0, 0), 0x1234);
    EXPECT_EQ(background->pixel(3, 4), 0xFFFF);
}

TEST_F(GameBaseTest, OnlyARealChangeOfTheScreenIsAResolutionChange)
{
    enable_log();
    GameBase& game = make();
    // The screen still has its old size here, so the message alone must not count as a change.
    host::post_message(game.window(), host::WM_SETTINGCHANGE, host::SPI_SETWORKAREA, 0);
    pump_queue();
    EXPECT_EQ(m_screens.m_listener.resolution_changes, 0);

    host::DeviceConfig config = m_device.device().config();
    std::swap(config.screen_width, config.screen_height);
    std::string error;
    ASSERT_TRUE(m_device.device().set_config(config, error)) << error;
    // Two messages follow one swap of width and height, yet the listener hears of it once: after
    // the new size has been taken, a further message finds nothing different.
    host::post_message(game.window(), host::WM_SETTINGCHANGE, host::SETTINGCHANGE_RESET, 0);
    host::post_message(game.window(), host::WM_SETTINGCHANGE, 12345, 0);
    pump_queue();
    EXPECT_EQ(m_screens.m_listener.resolution_changes, 1);
    EXPECT_EQ(game.screen_metrics().screen_width, config.screen_width);
    EXPECT_NE(log_text(m_device).find("Application::ResolutionChanged 2\n"), std::string::npos);
}

TEST_F(GameBaseTest, TheConstructionLogsItsSteps)
{
    enable_log();
    make();
    std::string text = log_text(m_device);
    size_t last = 0;
    for (int step = 0; step <= 5; ++step) {
        std::string tag = " GameBase " + std::to_string(step) + "\n";
        // Each search starts at the previous hit, so the tags have to appear in rising order and
        // not merely somewhere in the text.
        size_t at = text.find(tag, last);
        ASSERT_NE(at, std::string::npos) << tag << text;
        last = at;
    }
}

TEST(GameBaseInstance, ASecondWindowLayerEndsTheProcess)
{
    TempDevice device;
    enable_log();
    // The second GameBase ends its process, so both are built in a child. The child's return 0 is
    // reached only if the second constructor comes back, which makes a non-zero status the
    // expected result. The device belongs to the parent, which reads the log afterwards.
    ChildResult result = run_in_child([] {
        RecordingScreens screens;
        GameBase first(u"One", screens);
        GameBase second(u"Two", screens);
        return 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(log_text(device).find("Gluck: instance != 0 @ Application::Application\n"), std::string::npos);
}

TEST(GameBaseInstance, AFailedClassRegistrationLeavesNoWindow)
{
    TempDevice device;
    // Set before the constructor, which is where the class gets registered. The inner block
    // destroys the game while the fault is still active, so the destructor also runs without a
    // window.
    host::inject_fault("window.register_class");
    RecordingScreens screens;
    {
        GameBase game(u"Test", screens);
        EXPECT_EQ(game.window(), 0u);
    }
    host::clear_faults();
}

}
