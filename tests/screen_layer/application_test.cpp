/*
 * Runs a real Application against a headless kit and a virtual clock, and judges it by frames
 * shown, pixels on the kit's screen and text in the log file. A test pushes forms, then pumps the
 * message loop; each pump follows a 10 ms step of the clock, so results don't depend on real time.
 * Input goes in through the kit and is read back from a journal that the test shares with its
 * Recorder elements. Cases that must end the process run in a child, and the parent then reads the
 * log from the same device.
 */
#include "core/log.h"
#include "draw/colour.h"
#include "draw/rect_ops.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/registry.h"
#include "host/text.h"
#include "host/window.h"
#include "screen_layer/application.h"
#include "shell/timer.h"
#include "skin/clip_element.h"
#include "skin/color_element.h"
#include "skin/element_registry.h"
#include "skin/form.h"
#include "skin/image_element.h"
#include "skin/old_text_element.h"
#include "skin/skin_errors.h"
#include "skin/skin_fatal.h"
#include "skin/table_element.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_device.h"
#include "widgets/button.h"
#include "widgets/check_box.h"
#include "widgets/label_edit.h"
#include "widgets/progress_bar.h"
#include "widgets/text_box.h"
#include "widgets/text_edit.h"
#include "widgets/vlist.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Call this before the Application is built: the tests look for lines written during construction.
// log() runs while the value is still 0, and the value is 1 by the time the caller goes on.
void enable_log()
{
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(0));
    log();
    host::Registry::the().set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
}

// Goes from raw bytes through UTF-16 units to UTF-8, so the tests can search the log with plain
// narrow literals.
std::string log_text(const TempDevice& device)
{
    std::string bytes = device.read_file(device.native("\\Temp\\Pellora.exe.txt"));
    std::u16string text = log_units(bytes);
    return host::to_utf8(text);
}

constexpr Colour red { 255, 0, 0, 255 };
constexpr Colour green { 0, 255, 0, 255 };
constexpr Colour blue { 0, 0, 255, 255 };
// A 16-bit pixel holds 5 bits of red, 6 of green and 5 of blue, so full red is 31 << 11 = 0xF800,
// full green 63 << 5 = 0x07E0 and full blue 31 = 0x001F.
constexpr uint16_t red_565 = 0xF800;
constexpr uint16_t green_565 = 0x07E0;
constexpr uint16_t blue_565 = 0x001F;

// The expected pixel comes from FadeOp itself, so a comparison tells which level a frame was drawn
// with and doesn't repeat the fade's rounding here.
uint16_t faded(uint16_t pixel, int level)
{
    uint16_t row[2] = { pixel, pixel };
    FadeOp(level).apply(row, row + 2);
    return row[0];
}

// A screen filled with one colour; as an overlay only a patch in its middle
// is filled, so the dimmed screen below shows around it.
class Screen : public Form {
public:
    // The same border is kept on both sides, so the patch stays centred. With quarter() as the
    // border it covers the middle half in each direction; with the default of zero it covers the
    // whole form.
    explicit Screen(Colour colour, Point patch_border = { 0, 0 })
    {
        fill = new ColorElement(this);
        fill->set_colour(colour);
        fill->set_borders(patch_border, patch_border);
    }

    ColorElement* fill;
};

// Covers its screen, takes every input and writes down what reached it.
class Recorder : public Element {
public:
    Recorder(Element* parent, std::string name, std::vector<std::string>& journal)
        : Element(parent)
        , m_name(std::move(name))
        , m_journal(journal)
    {
        register_input();
    }

    // A cancelled event is written as "cancel" whatever its pressed flag says, because that flag
    // is tested second. A press at 10,20 on "top" gives "top press 10,20".
    bool on_pointer_button(const PointerEvent& event) override
    {
        std::string what = event.cancelled ? " cancel " : event.pressed ? " press " : " release ";
        m_journal.push_back(m_name + what + std::to_string(event.x) + "," + std::to_string(event.y));
        return true;
    }
    bool on_key(const KeyEvent& event) override
    {
        m_journal.push_back(m_name + " key " + std::to_string(event.key_code) + (event.pressed ? " down" : " up"));
        return true;
    }
    bool on_char(char16_t character) override
    {
        // The cast keeps one byte, which is enough for the ASCII letters typed here.
        m_journal.push_back(m_name + " char " + std::string(1, char(character)));
        return true;
    }

private:
    std::string m_name;
    // Held by reference, so the vector must outlive the element. The tests declare the journal
    // before the screens for this reason.
    std::vector<std::string>& m_journal;
};

// Installs a fresh kit for each test and removes it afterwards. The Application is a local of the
// test body, so it is gone before TearDown takes the kit away, while the device, a member,
// outlasts both.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        auto kit = std::make_unique<host::HeadlessKit>();
        // Taken before the move, which leaves the unique_ptr empty. The pointer is good until
        // TearDown installs a null kit.
        m_kit = kit.get();
        host::install_kit(std::move(kit));
    }
    void TearDown() override
    {
        host::install_kit(nullptr);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    // As the entry routine starts it: direct mode on the whole screen.
    std::unique_ptr<Application> start()
    {
        // The caller owns the result, and its lifetime matters: a second Application alongside it
        // would end the process.
        auto application = std::make_unique<Application>(u"Pellora");
        application->set_game_keys(false);
        application->set_windowed_mode(false);
        application->set_direct_mode(application->screen_metrics().orientation);
        return application;
    }

    // Returns how many frames were shown during these pumps, not how many pumps ran: a pump with
    // nothing to redraw shows none.
    int frames_after_pumps(Application& application, int pumps)
    {
        int before = m_kit->frames_shown();
        for (int i = 0; i < pumps; ++i) {
            host::advance_clock(10);
            application.pump();
        }
        return m_kit->frames_shown() - before;
    }

    // With an overlay inset by quarter(), this pixel lies outside the patch and shows the dimmed
    // screen, while centre() lies inside it and shows the overlay's own colour.
    uint16_t corner() const { return m_kit->screen().pixel(1, 1); }
    uint16_t centre() const { return m_kit->screen().pixel(m_kit->screen_width() / 2, m_kit->screen_height() / 2); }
    Point quarter() const { return { m_kit->screen_width() / 4, m_kit->screen_height() / 4 }; }

    TempDevice m_device;
    host::HeadlessKit* m_kit = nullptr;
};

TEST_F(ApplicationTest, AnEmptyStackPaintsTheBackgroundOnlyWhenSomethingChanged)
{
    std::unique_ptr<Application> application = start();
    EXPECT_EQ(application->form_count(), 0);
    EXPECT_EQ(application->top_form(), nullptr);
    EXPECT_EQ(application->form_at(0), nullptr);
    ScreenMetrics metrics = application->screen_metrics();
    EXPECT_EQ(metrics.client_width, m_kit->screen_width());
    EXPECT_EQ(metrics.client_height, m_kit->screen_height());

    // The first frame, and one more because the first had changes; then none.
    EXPECT_EQ(frames_after_pumps(*application, 6), 2);
    // Passing true also counts a change in the frame just painted; the second frame had none, so
    // even that no longer asks for another.
    EXPECT_FALSE(application->needs_redraw(true));

    application->set_background_colour(red);
    EXPECT_EQ(frames_after_pumps(*application, 6), 2);
    // Opposite corners are read to show that the colour reaches the whole screen and not just a
    // part of it.
    EXPECT_EQ(m_kit->screen().pixel(0, 0), red_565);
    EXPECT_EQ(m_kit->screen().pixel(m_kit->screen_width() - 1, m_kit->screen_height() - 1), red_565);
    EXPECT_EQ(application->dim_level(), Application::s_full_brightness);
}

// The form is pushed and removed again first, so there is an element that would write down input
// if the stack still passed any to it.
TEST_F(ApplicationTest, AnEmptyStackSwallowsInput)
{
    std::unique_ptr<Application> application = start();
    std::vector<std::string> journal;
    Screen gone(red);
    new Recorder(&gone, "gone", journal);
    application->push_form(&gone, false);
    frames_after_pumps(*application, 2);
    ASSERT_TRUE(application->remove_form(&gone));
    ASSERT_EQ(application->form_count(), 0);

    m_kit->stylus_down(10, 10);
    m_kit->stylus_up(10, 10);
    m_kit->key(0x25, true, false);
    m_kit->type(u"ab");
    frames_after_pumps(*application, 2);
    host::Message message;
    // The zero arguments set no filter, so one message of any kind left in the queue would make
    // this fail.
    EXPECT_FALSE(host::peek_message(message, 0, 0, 0, host::PM_NOREMOVE)) << "everything was taken";
    // front() is evaluated only when the expectation fails, that is when the journal has an entry.
    EXPECT_TRUE(journal.empty()) << journal.front();
}

TEST_F(ApplicationTest, RemovingTheFormBelowLeavesTheTopOneAsItIs)
{
    std::unique_ptr<Application> application = start();
    Screen below(red);
    Screen top(blue);
    application->push_form(&below, false);
    application->push_form(&top, false);
    ASSERT_EQ(application->form_count(), 2);
    EXPECT_EQ(application->top_form(), &top);
    EXPECT_EQ(application->form_at(0)->form, &below);
    EXPECT_FALSE(application->form_at(1)->overlay);
    // An index one past the top gives null, as any index does on an empty stack.
    EXPECT_EQ(application->form_at(2), nullptr);
    EXPECT_FALSE(below.visible());
    EXPECT_EQ(top.size(), (Point { m_kit->screen_width(), m_kit->screen_height() }));
    EXPECT_GT(frames_after_pumps(*application, 3), 0);
    EXPECT_EQ(centre(), blue_565);

    EXPECT_TRUE(application->remove_form(&below));
    EXPECT_FALSE(below.visible());
    EXPECT_TRUE(top.visible());
    EXPECT_EQ(application->form_count(), 1);
    EXPECT_EQ(application->top_form(), &top);
    EXPECT_EQ(application->form_at(0)->form, &top);
    EXPECT_GT(frames_after_pumps(*application, 3), 0);
    EXPECT_EQ(centre(), blue_565);
    EXPECT_EQ(corner(), blue_565);
    // The form has already left the stack, so a second removal reports false and changes nothing.
    EXPECT_FALSE(application->remove_form(&below));

    // The last form gone, the background colour shows.
    application->set_background_colour(green);
    EXPECT_TRUE(application->remove_form(&top));
    EXPECT_EQ(application->top_form(), nullptr);
    EXPECT_GT(frames_after_pumps(*application, 3), 0);
    EXPECT_EQ(centre(), green_565);
}

// The form below turns green while it is hidden. Red at the corner therefore proves that the
// overlay lies over the old snapshot, and green after the removal proves that the live form is
// drawn again.
TEST_F(ApplicationTest, AnOverlayIsDrawnOverADimmedSnapshotOfTheScreenBelow)
{
    std::unique_ptr<Application> application = start();
    Screen below(red);
    Screen overlay(blue, quarter());
    application->push_form(&below, false);
    frames_after_pumps(*application, 3);
    application->push_form(&overlay, true);
    EXPECT_TRUE(application->form_at(1)->overlay);
    EXPECT_FALSE(below.visible());
    // Hidden now: the frames show what it looked like when the overlay came.
    below.fill->set_colour(green);

    // Both ends are included: the first frame is still at full brightness and the last at half.
    // Each pump must show exactly one frame, one step of 16 darker than the one before, while the
    // patch in the centre keeps its full colour.
    for (int level = Application::s_full_brightness; level >= Application::s_half_brightness; level -= 16) {
        SCOPED_TRACE(level);
        EXPECT_EQ(frames_after_pumps(*application, 1), 1);
        EXPECT_EQ(corner(), faded(red_565, level));
        EXPECT_EQ(centre(), blue_565);
    }
    // These pumps use up any frame still owed after the last step, so the count of 0 that follows
    // is for a settled screen.
    frames_after_pumps(*application, 3);
    EXPECT_EQ(frames_after_pumps(*application, 3), 0) << "a dimmed screen that stays so is not drawn again";
    EXPECT_EQ(corner(), faded(red_565, Application::s_half_brightness));

    // The screen below comes back as it is now, brightening step by step.
    ASSERT_TRUE(application->remove_form(&overlay));
    EXPECT_TRUE(below.visible());
    // Starts at the level where the dimming stopped, so there is no jump. Full brightness is left
    // out of the loop because that frame must show the plain colour, checked below without a fade.
    for (int level = Application::s_half_brightness; level < Application::s_full_brightness; level += 16) {
        SCOPED_TRACE(level);
        EXPECT_EQ(frames_after_pumps(*application, 1), 1);
        EXPECT_EQ(centre(), faded(green_565, level));
    }
    EXPECT_EQ(frames_after_pumps(*application, 1), 1);
    EXPECT_EQ(centre(), green_565);
    EXPECT_EQ(application->dim_level(), Application::s_full_brightness);
}

// Both forms hold a Recorder on the same journal, so a single comparison checks the order of the
// events and that nothing came from "below".
TEST_F(ApplicationTest, InputReachesOnlyTheTopForm)
{
    std::unique_ptr<Application> application = start();
    std::vector<std::string> journal;
    Screen below(red);
    Screen top(blue);
    new Recorder(&below, "below", journal);
    new Recorder(&top, "top", journal);
    application->push_form(&below, false);
    application->push_form(&top, false);
    frames_after_pumps(*application, 2);

    m_kit->stylus_down(10, 20);
    m_kit->stylus_up(12, 22);
    // The raw key 0x25 reaches the element as key code 4, so the journal has "key 4 down".
    m_kit->key(0x25, true, false);
    m_kit->type(u"ab");
    frames_after_pumps(*application, 2);
    // A text of several characters arrives one character at a time.
    application->on_char(u"xy");
    EXPECT_EQ(journal,
        (std::vector<std::string> { "top press 10,20", "top release 12,22", "top key 4 down", "top char a",
            "top char b", "top char x", "top char y" }));
}

// Skin exceptions thrown while the message loop runs (from a timer, as the
// controller's start sequence would) reach the entry routine's handler.
class ThrowingListener : public TimerListener {
public:
    // The two names appear in the log joined by a slash, as "FormChat/btnSend".
    void timer_fired(Timer&) override { throw NodeNotFound { u"FormChat", u"btnSend" }; }
};

// The handler ends the process, so the loop runs in a child. The parent checks the exit status and
// then finds the exception's text in the log file.
TEST_F(ApplicationTest, ASkinExceptionFromTheMessageLoopEndsTheProcessWithItsText)
{
    enable_log();
    ChildResult result = run_in_child([] {
        Application application(u"Pellora");
        ThrowingListener listener;
        // Declared after the listener it points to, so it is destroyed first.
        Timer timer(&listener);
        timer.after(0);
        // The name given here becomes the "@ WinMain" at the end of the log line. Only run() is
        // inside the handler; the return of 0 below would mean that the loop came back normally,
        // which the status check rejects.
        run_ending_on_skin_errors(u"WinMain", [&] { application.run(); });
        return 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(log_text(m_device).find("Gluck: NodeNotFound: FormChat/btnSend @ WinMain\n"), std::string::npos)
        << log_text(m_device);
}

TEST_F(ApplicationTest, BuildingAndDestroyingAreLoggedInOrder)
{
    enable_log();
    start().reset();
    std::string text = log_text(m_device);
    size_t window = text.find(" GameBase 5\n");
    size_t font = text.find("Creating font: {Tahoma}");
    size_t built = text.find("Application::Application() this=");
    // These checks must come before the comparisons: npos is the largest size_t, so a missing line
    // could otherwise pass as one that comes later.
    ASSERT_NE(window, std::string::npos) << text;
    ASSERT_NE(font, std::string::npos) << text;
    ASSERT_NE(built, std::string::npos) << text;
    EXPECT_LT(window, font) << text;
    EXPECT_LT(font, built) << text;
    // The search starts at the constructor's line, so a match is bound to come after it.
    EXPECT_NE(text.find("Application::~Application()\n", built), std::string::npos) << text;
    EXPECT_EQ(Application::instance(), nullptr);
    EXPECT_EQ(GameBase::instance(), nullptr);
}

TEST_F(ApplicationTest, TheElementKindsAreRegisteredWhileItLives)
{
    // Each type name a skin may give and the kind it builds.
    struct Kind {
        // Points at a string literal, so the table needs no ownership.
        const char16_t* name;
        const std::type_info& type;
    };
    const Kind kinds[] = {
        { u"node", typeid(Element) },
        { u"text", typeid(TextBox) },
        { u"color", typeid(ColorElement) },
        { u"image", typeid(ImageElement) },
        { u"edit", typeid(TextEdit) },
        { u"htable", typeid(HTable) },
        { u"vtable", typeid(VTable) },
        { u"button", typeid(Button) },
        { u"vlist", typeid(VList) },
        { u"checkbox", typeid(CheckBox) },
        { u"progress", typeid(ProgressBar) },
        { u"oldtext", typeid(OldTextElement) },
        { u"label_edit", typeid(LabelEdit) },
        { u"clip", typeid(ClipElement) },
    };
    {
        // The Application lives only inside this block; the loop after it checks that its end took
        // the registrations away.
        std::unique_ptr<Application> application = start();
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(host::to_utf8(kind.name));
            std::unique_ptr<Element> built(ElementRegistry::create_element(kind.name, nullptr));
            ASSERT_TRUE(built);
            // typeid on the dereferenced pointer gives the object's real class, so a kind built as
            // some other subclass of Element fails.
            EXPECT_TRUE(typeid(*built) == kind.type);
        }
        // Names match exactly: "text" is registered but "Text" is not, and "vlist" does not make
        // "list" known.
        EXPECT_FALSE(ElementRegistry::is_registered(u"Text"));
        EXPECT_FALSE(ElementRegistry::is_registered(u"list"));
    }
    for (const Kind& kind : kinds)
        EXPECT_FALSE(ElementRegistry::is_registered(kind.name)) << host::to_utf8(kind.name);
    // So a later Application registers them anew without a clash.
    EXPECT_NO_THROW(start().reset());
}

// Stands outside the fixture, so it brings its own device for the log.
TEST(ApplicationInstance, ASecondApplicationEndsTheProcess)
{
    TempDevice device;
    enable_log();
    ChildResult result = run_in_child([] {
        Application first(u"One");
        // The process must end in this constructor; reaching the return of 0 would fail the status
        // check.
        Application second(u"Two");
        return 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(log_text(device).find("Gluck: Singleton is already instantiated @ Singleton::Singleton()\n"),
        std::string::npos);
}

}
