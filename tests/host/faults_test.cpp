/*
 * Checks that named faults make host calls fail, for a set number of times or until cleared.
 * Faults are set by inject_fault or read from the environment, and should_fail uses one up each
 * time it says yes to a counted fault. They hold for the whole process, so the fixture clears them
 * after each test.
 */
#include "host/faults.h"
#include "host/files.h"
#include "host/registry.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace host;

namespace {

struct FaultsTest : ::testing::Test {
    ~FaultsTest() override { clear_faults(); }
    TempDevice device;
};

}

TEST_F(FaultsTest, InjectedFaultsFailTheirCallForTheirCount)
{
    inject_fault("file.open", 2);
    File file;
    EXPECT_FALSE(file.open(u"\\Temp\\x.txt", FileAccess::Write, FileCreation::CreateAlways));
    EXPECT_FALSE(file.open(u"\\Temp\\x.txt", FileAccess::Write, FileCreation::CreateAlways));
    EXPECT_TRUE(file.open(u"\\Temp\\x.txt", FileAccess::Write, FileCreation::CreateAlways));

    // Without a count the fault stays until it is cleared. The file is open by now, from the third
    // try above.
    inject_fault("file.write");
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(file.write("x", 1), -1);
    clear_faults();
    EXPECT_EQ(file.write("x", 1), 1);

    Registry& registry = Registry::the();
    ASSERT_TRUE(registry.set(RegRoot::CurrentUser, u"Software\\Korvane", u"Log", RegValue::number(1)));
    inject_fault("registry.query", 1);
    EXPECT_FALSE(registry.query(RegRoot::CurrentUser, u"Software\\Korvane", u"Log"));
    EXPECT_TRUE(registry.query(RegRoot::CurrentUser, u"Software\\Korvane", u"Log"));
    EXPECT_FALSE(should_fail("store.get_row_count"));
}

TEST_F(FaultsTest, AChildTakesItsFaultsFromTheEnvironment)
{
    // Run in a child so that neither the variable nor its faults reach the other tests.
    ChildResult child = run_in_child([] {
        // The empty entry is skipped. The sum is 3 for the rename, 1 and 0 for the two sets, 1 for
        // bad and 0 for the open: 5.
        setenv("PELLORA_FAULTS", "file.rename,registry.set:1,,bad:x", 1);
        reload_faults_from_environment();
        int failures = 0;
        for (int n = 0; n < 3; ++n)
            failures += should_fail("file.rename");
        failures += should_fail("registry.set");
        failures += should_fail("registry.set");
        failures += should_fail("bad"); // a count that is not a number: always
        failures += should_fail("file.open");
        return failures;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 5);
}
