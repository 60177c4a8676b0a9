#include "app/entry.h"
#include "host/clock.h"
#include "host/faults.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/registry.h"
#include "host/text.h"
#include "skin/element.h"
#include "skin/element_registry.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_device.h"
#include "support/test_skins.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The entry routine in a child process on a headless phone with the log on.
class EntryRoutine : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::Registry& registry = host::Registry::the();
        registry.set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
        host::MessageQueue::the().reset();
        host::install_kit(std::make_unique<host::HeadlessKit>());
    }
    void TearDown() override
    {
        host::install_kit(nullptr);
        host::MessageQueue::the().reset();
    }

    std::string log_text() const
    {
        std::string bytes = m_device.read_file(m_device.native("\\Temp\\Pellora.exe.txt"));
        std::u16string text = log_units(bytes);
        return host::to_utf8(text);
    }

    TempDevice m_device;
};

TEST_F(EntryRoutine, ASkinExceptionEndsTheProgramWithItsTextInTheLog)
{
    ChildResult result = run_in_child([] {
        // A kind of the program's registered before the shell registers its
        // own: building the shell raises NodeAlreadyRegistered.
        ElementRegistry::register_element_type(u"clip", [](Element* parent) { return new Element(parent); });
        return entry_routine(u"");
    });
    EXPECT_TRUE(result.exited) << "ended by signal " << result.status;
    EXPECT_NE(result.status, 0);
    std::string text = log_text();
    EXPECT_NE(text.find("tick1: "), std::string::npos) << text;
    EXPECT_NE(text.find("Gluck: NodeAlreadyRegistered: clip @ WinMain\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("tick2: "), std::string::npos) << text;
}

// The program's path is worked out before anything else runs: a path too
// long for the phone ends the program with its report as the log's first
// line, the report itself naming the log file after that same path.
TEST_F(EntryRoutine, AnOverLongProgramPathEndsTheProgramBeforeAnythingElse)
{
    int child = start_child([] {
        host::inject_fault("module.long_path");
        return entry_routine(u"");
    });
    ChildResult result = wait_child_within(child, 30);
    EXPECT_TRUE(result.exited) << "ended by signal " << result.status;
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(log_text(), "Gluck: path is more then MAX_PATH long @ get_app_path()\n");
}

TEST_F(EntryRoutine, WithoutOneItTearsDownInOrderAndAnswersZero)
{
    // A normal start shows the splash first.
    std::string error;
    ASSERT_TRUE(install_test_skins(m_device.files() / "Program Files" / "Pellora", m_device.root() / "sources", error))
        << error;
    ChildResult result = run_in_child([] {
        // The loop finds the quit message at once.
        host::post_quit_message(0);
        return entry_routine(u"");
    });
    EXPECT_TRUE(result.ok()) << result.exited << " " << result.status;
    std::string text = log_text();
    size_t loop_started = text.find("tick_total:");
    ASSERT_NE(loop_started, std::string::npos) << text;
    EXPECT_NE(text.find("Application::~Application()\n", loop_started), std::string::npos) << text;
    EXPECT_EQ(text.find("Gluck: "), std::string::npos) << text;
}

}
