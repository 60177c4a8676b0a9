#include "host/contact_watch.h"
#include "host/contacts_database.h"
#include "host/message_queue.h"
#include "host/store_admin.h"
#include "host/window.h"
#include "support/temp_device.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

class ContactWatchTest : public ::testing::Test {
protected:
    ContactWatchTest()
    {
        std::string error;
        EXPECT_TRUE(host::StoreAdmin::create(m_device.root() / "store.db", error)) << error;
        m_writer = host::ContactsDatabase::open_device(error);
        EXPECT_TRUE(m_writer) << error;
        host::MessageQueue::the().reset();
        host::register_class(host::WindowClass { u"WatchTest", host::default_window_procedure, 0, 0 });
        m_window = host::create_window(u"WatchTest", u"", 0, 0, 0, 240, 320);
        EXPECT_NE(m_window, 0u);
        EXPECT_TRUE(host::watch_contact_changes(m_window));
    }
    ~ContactWatchTest() override
    {
        host::stop_watching_contact_changes();
        host::destroy_window(m_window);
        host::unregister_class(u"WatchTest");
        host::MessageQueue::the().reset();
    }

    // The contact messages posted until `count` have come or a generous
    // time has passed.
    std::vector<host::Message> wait_for(size_t count)
    {
        std::vector<host::Message> heard;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (heard.size() < count && std::chrono::steady_clock::now() < end) {
            host::Message message;
            while (host::peek_message(
                message, 0, host::PIM_ITEM_CREATED_LOCAL, host::PIM_ITEM_CHANGED_LOCAL, host::PM_REMOVE))
                heard.push_back(message);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return heard;
    }

    TempDevice m_device;
    std::unique_ptr<host::ContactsDatabase> m_writer;
    host::WindowHandle m_window = 0;
};

// Each change is a commit of its own, written by another connection while
// the watch reads what the last one told it: the last commit of every burst
// must reach the window too, not wait for a write that may never come.
TEST_F(ContactWatchTest, EveryChangeOfEachBurstIsPostedInOrder)
{
    for (int burst = 0; burst < 30; ++burst) {
        SCOPED_TRACE("burst " + std::to_string(burst));
        std::vector<int32_t> added;
        for (int i = 0; i < 3; ++i) {
            host::Contact contact;
            contact.first_name = u"Contact";
            contact.phones
                = { { host::PIMPR_MOBILE_TELEPHONE_NUMBER, u"+7916000" + std::u16string(1, char16_t(u'0' + i)) } };
            std::string error;
            added.push_back(m_writer->add(contact, error));
            ASSERT_NE(added.back(), 0) << error;
        }
        host::Contact changed = *m_writer->item(added[0]);
        changed.first_name = u"Renamed";
        std::string error;
        ASSERT_TRUE(m_writer->change(changed, error)) << error;
        ASSERT_TRUE(m_writer->remove(added[1], error)) << error;

        std::vector<host::Message> heard = wait_for(5);
        ASSERT_EQ(heard.size(), 5u);
        std::vector<std::pair<uint32_t, int32_t>> expected = { { host::PIM_ITEM_CREATED_LOCAL, added[0] },
            { host::PIM_ITEM_CREATED_LOCAL, added[1] }, { host::PIM_ITEM_CREATED_LOCAL, added[2] },
            { host::PIM_ITEM_CHANGED_LOCAL, added[0] }, { host::PIM_ITEM_DELETED_LOCAL, added[1] } };
        for (size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].window, m_window);
            EXPECT_EQ(heard[i].message, expected[i].first);
            EXPECT_EQ(int32_t(heard[i].wparam), expected[i].second);
        }
    }
}

}
