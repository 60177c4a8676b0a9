/*
 * Checks that a mutex created by name excludes other handles in the same process and in a child
 * process, and that it becomes free on release or when its holder's process ends. The child
 * reports its findings through its exit status.
 */
#include "host/faults.h"
#include "host/named_mutex.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>

using namespace host;

TEST(NamedMutex, IsHeldAgainstEveryOtherHandleUntilReleased)
{
    TempDevice device;
    NamedMutex first;
    NamedMutex second;
    ASSERT_TRUE(first.create(u"Pellora"));
    ASSERT_TRUE(second.create(u"Pellora"));
    ASSERT_TRUE(first.wait());

    EXPECT_FALSE(second.try_wait());
    EXPECT_EQ(run_in_child([] {
        NamedMutex other;
        return other.create(u"Pellora") && !other.try_wait() ? 0 : 1;
    }).status,
        0);

    first.release();
    EXPECT_TRUE(second.try_wait());
    EXPECT_TRUE(std::filesystem::exists(device.root() / "run" / "Pellora.mutex"));
}

TEST(NamedMutex, EndsWithTheProcessThatHeldIt)
{
    TempDevice device;
    ASSERT_TRUE(run_in_child([] {
        // Being static, the handle outlives the lambda's return, so it is the process ending that
        // gives up the lock.
        static NamedMutex held;
        return held.create(u"Pellora") && held.wait() ? 0 : 1;
    }).ok());
    NamedMutex mutex;
    ASSERT_TRUE(mutex.create(u"Pellora"));
    EXPECT_TRUE(mutex.try_wait());
}

TEST(NamedMutex, CreationFailsWithoutADeviceOrByInjection)
{
    {
        TempDevice device;
        inject_fault("mutex.create", 1);
        NamedMutex mutex;
        EXPECT_FALSE(mutex.create(u"Pellora"));
        // A failed create leaves nothing to wait on, yet the same object can be created again.
        EXPECT_FALSE(mutex.wait());
        EXPECT_TRUE(mutex.create(u"Pellora"));
        clear_faults();
    }
    NamedMutex mutex;
    EXPECT_FALSE(mutex.create(u"Pellora"));
}
