#include "app/contacts_hook.h"
#include "chats/chats_fixture.h"
#include "host/clock.h"
#include "host/contact_watch.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "screen_layer/application.h"

#include <chrono>
#include <thread>

namespace {

constexpr uint32_t mobile = host::PIMPR_MOBILE_TELEPHONE_NUMBER;

// The chat model started on a device with one chat, under a running shell
// whose message hook the model's contacts access becomes.
class ContactsHookTest : public ChatsTest {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::install_kit(std::make_unique<host::HeadlessKit>());
        m_application = std::make_unique<Application>(u"Pellora");
        deliver(u"+79161234567", u"hi", 10, true);
        model().start(nullptr);
        m_hook = std::make_unique<ContactsHook>(model().contacts());
    }
    void TearDown() override
    {
        m_application->set_message_hook(nullptr);
        m_hook.reset();
        drop_model();
        m_application.reset();
        host::install_kit(nullptr);
        host::MessageQueue::the().reset();
    }

    int32_t add_contact(const char16_t* first, std::u16string number)
    {
        std::string error;
        std::unique_ptr<host::ContactsDatabase> database = host::ContactsDatabase::open_device(error);
        EXPECT_TRUE(database) << error;
        if (!database)
            return 0;
        host::Contact contact;
        contact.first_name = first;
        contact.phones.push_back({ mobile, std::move(number) });
        int32_t id = database->add(contact, error);
        EXPECT_NE(id, 0) << error;
        return id;
    }

    // Pumps the shell's messages until `done`; the database's watcher posts
    // from its own thread, so this waits on the real clock (at most 10 s).
    bool pump_until(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            m_application->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    std::unique_ptr<Application> m_application;
    std::unique_ptr<ContactsHook> m_hook;
};

TEST_F(ContactsHookTest, BecomingTheHookSubscribesTheMainWindowToContactChanges)
{
    EXPECT_FALSE(m_hook->subscribed());
    m_application->set_message_hook(m_hook.get());
    ASSERT_TRUE(m_hook->subscribed());
    EXPECT_EQ(model().contacts().window(), m_application->game_base().window());
    EXPECT_TRUE(host::watching_contact_changes());

    take_log();
    int32_t id = add_contact(u"Anna", u"+7 916 123-45-67");
    ASSERT_TRUE(pump_until([&] { return model().chat(0)->name == u"Anna"; })) << take_log();
    std::string text = take_log();
    EXPECT_NE(text.find("PIM_ITEM_CREATED_LOCAL = "), std::string::npos) << text;
    EXPECT_NE(text.find("on_contact_added for id:" + std::to_string(id) + "\n"), std::string::npos) << text;
    EXPECT_EQ(model().chat(0)->contact_id, id);

    // Subscribing is once a run: attaching again keeps the window.
    m_hook->attach(host::WindowHandle(12345));
    EXPECT_EQ(model().contacts().window(), m_application->game_base().window());

    // The access owns the subscription: it ends with the model.
    m_application->set_message_hook(nullptr);
    m_hook.reset();
    drop_model();
    EXPECT_FALSE(host::watching_contact_changes());
}

TEST_F(ContactsHookTest, AFailedSubscriptionKeepsTheContactsItHadAndHearsNothing)
{
    host::inject_fault("contacts.open");
    m_application->set_message_hook(m_hook.get());
    host::clear_faults();
    EXPECT_FALSE(m_hook->subscribed());
    EXPECT_FALSE(host::watching_contact_changes());
    // The connection made at construction still answers.
    EXPECT_TRUE(model().contacts().logged_on());
    int32_t id = add_contact(u"Anna", u"+79161234567");
    ContactRecord record;
    EXPECT_TRUE(model().contacts().read_contact(id, record));
    EXPECT_EQ(record.first_name, u"Anna");
}

}
