#include "host/contact_watch.h"
#include "host/contacts_database.h"
#include "host/faults.h"
#include "host/message_queue.h"
#include "host/store_admin.h"
#include "host/window.h"
#include "support/temp_device.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<host::Message> s_posted;

intptr_t recording_procedure(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message >= host::PIM_ITEM_CREATED_LOCAL && message <= host::PIM_ITEM_CHANGED_LOCAL)
        s_posted.push_back(host::Message { window, message, wparam, lparam, 0 });
    return host::default_window_procedure(window, message, wparam, lparam);
}

// A device with a store, a window to post to and a connection of the
// subscriber's own, as the contacts access has one.
class ContactWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_posted.clear();
        host::MessageQueue::the().reset();
        std::string error;
        ASSERT_TRUE(host::StoreAdmin::create(m_device.root() / "store.db", error)) << error;
        m_subscriber = host::ContactsDatabase::open_device(error);
        ASSERT_TRUE(m_subscriber) << error;
        ASSERT_TRUE(host::register_class(host::WindowClass { u"WatchTest", recording_procedure, 0, 0 }));
        m_window = host::create_window(u"WatchTest", u"", 0, 0, 0, 10, 10, 0);
    }
    void TearDown() override
    {
        host::clear_faults();
        host::stop_watching_contact_changes();
        host::destroy_window(m_window);
        host::unregister_class(u"WatchTest");
        host::MessageQueue::the().reset();
    }

    int32_t add(const char16_t* name)
    {
        // Another connection, as the phone tool's would be.
        std::string error;
        std::unique_ptr<host::ContactsDatabase> other = host::ContactsDatabase::open_device(error);
        host::Contact contact;
        contact.first_name = name;
        int32_t id = other ? other->add(contact, error) : 0;
        EXPECT_NE(id, 0) << error;
        return id;
    }

    // Dispatches the posted messages until `count` changes came, at most
    // `limit` of real time (the watcher posts from its own thread), then a
    // little longer to catch one posted twice.
    std::vector<uintptr_t> posted_ids(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10),
        std::chrono::milliseconds after = std::chrono::milliseconds(200))
    {
        auto pump_for = [&](std::chrono::milliseconds limit, bool until_count) {
            auto end = std::chrono::steady_clock::now() + limit;
            while (std::chrono::steady_clock::now() < end && !(until_count && s_posted.size() >= count)) {
                host::Message message;
                while (host::peek_message(message, 0, 0, 0, host::PM_REMOVE))
                    host::dispatch_message(message);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        pump_for(limit, true);
        pump_for(after, false);
        std::vector<uintptr_t> ids;
        for (const host::Message& message : s_posted)
            ids.push_back(message.wparam);
        return ids;
    }

    TempDevice m_device;
    std::unique_ptr<host::ContactsDatabase> m_subscriber;
    host::WindowHandle m_window = 0;
};

// What was journalled before the subscriber looked is old news; what comes
// after it, even before the watcher is under way, is posted once.
TEST_F(ContactWatchTest, ChangesAfterTheSubscribersLookArePostedOnceEach)
{
    add(u"Before");
    ASSERT_TRUE(host::watch_contact_changes(m_window, m_subscriber->last_change()));
    EXPECT_TRUE(host::watching_contact_changes());
    int32_t first = add(u"Anna");
    int32_t second = add(u"Boris");
    EXPECT_EQ(posted_ids(2), (std::vector<uintptr_t> { uintptr_t(first), uintptr_t(second) }));
    for (const host::Message& message : s_posted) {
        EXPECT_EQ(message.window, m_window);
        EXPECT_EQ(message.message, host::PIM_ITEM_CREATED_LOCAL);
    }

    host::stop_watching_contact_changes();
    EXPECT_FALSE(host::watching_contact_changes());
    s_posted.clear();
    add(u"After");
    EXPECT_TRUE(posted_ids(1, std::chrono::milliseconds(300)).empty());
}

// A watch whose own connection cannot be opened is refused, not reported
// as running while nothing is ever posted; the next try can succeed.
TEST_F(ContactWatchTest, AWatchThatCannotOpenTheContactsIsRefused)
{
    host::inject_fault("contacts.open", 1);
    EXPECT_FALSE(host::watch_contact_changes(m_window, m_subscriber->last_change()));
    EXPECT_FALSE(host::watching_contact_changes());
    add(u"Unheard");
    EXPECT_TRUE(posted_ids(1, std::chrono::milliseconds(300)).empty());

    ASSERT_TRUE(host::watch_contact_changes(m_window, m_subscriber->last_change()));
    EXPECT_TRUE(host::watching_contact_changes());
    int32_t heard = add(u"Heard");
    EXPECT_EQ(posted_ids(1), (std::vector<uintptr_t> { uintptr_t(heard) }));
}

// Bursts of changes one after the other, each heard in full before the next,
// as the phone's contacts program makes them: none is left unposted, also
// when the watcher wakes at the last write of a commit before the commit
// can be read.
TEST_F(ContactWatchTest, EveryChangeOfQuickBurstsIsPosted)
{
    ASSERT_TRUE(host::watch_contact_changes(m_window, m_subscriber->last_change()));
    std::string error;
    std::unique_ptr<host::ContactsDatabase> other = host::ContactsDatabase::open_device(error);
    ASSERT_TRUE(other) << error;
    for (int burst = 0; burst < 40; ++burst) {
        SCOPED_TRACE(burst);
        s_posted.clear();
        host::Contact contact;
        contact.first_name = u"Anna";
        contact.oid = other->add(contact, error);
        contact.first_name = u"Anna Renamed";
        ASSERT_TRUE(other->change(contact, error)) << error;
        ASSERT_TRUE(other->remove(contact.oid, error)) << error;
        EXPECT_EQ(posted_ids(3, std::chrono::seconds(10), std::chrono::milliseconds(20)),
            std::vector<uintptr_t>(3, uintptr_t(contact.oid)));
    }
}

// Each change is a commit of its own by another connection while the watch
// reads what the last one told it: the last commit of every burst reaches
// the window too, not only with a later write that may never come.
TEST_F(ContactWatchTest, EveryChangeOfEachBurstIsPostedInOrder)
{
    ASSERT_TRUE(host::watch_contact_changes(m_window, m_subscriber->last_change()));
    std::string error;
    std::unique_ptr<host::ContactsDatabase> writer = host::ContactsDatabase::open_device(error);
    ASSERT_TRUE(writer) << error;
    for (int burst = 0; burst < 30; ++burst) {
        SCOPED_TRACE("burst " + std::to_string(burst));
        s_posted.clear();
        std::vector<int32_t> added;
        for (int i = 0; i < 3; ++i) {
            host::Contact contact;
            contact.first_name = u"Contact";
            added.push_back(writer->add(contact, error));
            ASSERT_NE(added.back(), 0) << error;
        }
        host::Contact changed = *writer->item(added[0]);
        changed.first_name = u"Renamed";
        ASSERT_TRUE(writer->change(changed, error)) << error;
        ASSERT_TRUE(writer->remove(added[1], error)) << error;

        std::vector<uintptr_t> ids = posted_ids(5, std::chrono::seconds(10), std::chrono::milliseconds(0));
        ASSERT_EQ(ids.size(), 5u);
        std::vector<std::pair<uint32_t, int32_t>> expected = { { host::PIM_ITEM_CREATED_LOCAL, added[0] },
            { host::PIM_ITEM_CREATED_LOCAL, added[1] }, { host::PIM_ITEM_CREATED_LOCAL, added[2] },
            { host::PIM_ITEM_CHANGED_LOCAL, added[0] }, { host::PIM_ITEM_DELETED_LOCAL, added[1] } };
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(s_posted[i].message, expected[i].first);
            EXPECT_EQ(int32_t(s_posted[i].wparam), expected[i].second);
        }
    }
}

}
