/*
 * Follows submitted messages from the outbox to sent items and checks the delivery reports that
 * arrive in the inbox. A test first calls make(), which builds a store on a temporary device and
 * opens it twice over: through StoreAdmin and through a MAPI session. Messages are submitted
 * through the session, counting a folder's rows lets the transport run, and the admin side then
 * reads the resulting records. The last test leaves the transport to several child processes
 * working on one database.
 */
#include "host/clock.h"
#include "host/registry.h"
#include "host/store_admin.h"
#include "host/store_database.h"
#include "host/store_folder.h"
#include "host/store_message.h"
#include "host/store_session.h"
#include "host/store_table.h"
#include "host/store_transport.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>

namespace {

using namespace host;

// The members stay empty until make() has run, so it has to come before any other helper.
class TransportTest : public ::testing::Test {
protected:
    // The delay is in seconds, while the virtual clock advances in milliseconds. The result is
    // void because the fatal ASSERT macros can only be used in functions that return nothing.
    void make(double delay, std::vector<std::string> fail_numbers = {}, bool notify = false)
    {
        m_device = std::make_unique<TempDevice>([&](DeviceConfig& config) {
            config.transport_delay = delay;
            config.fail_numbers = fail_numbers;
        });
        std::string error;
        ASSERT_TRUE(StoreAdmin::create(m_device->root() / "store.db", error));
        m_admin = StoreAdmin::open(m_device->root() / "store.db", error);
        // The session finds its store by reading the first row of the stores table, so one has to
        // be added before the logon below.
        m_store = m_admin->add_store(u"SMS", error);
        if (notify) {
            Registry::the().set(RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Inbox\\Settings", u"SMSDeliveryNotify",
                RegValue::number(1));
        }
        ASSERT_EQ(mapi_initialize(), S_OK);
        ASSERT_EQ(StoreSession::logon(0, nullptr, nullptr, 0, m_session), S_OK);
        std::unique_ptr<MapiTable> stores;
        m_session->get_msg_stores_table(0, stores);
        RowSet rows;
        stores->query_rows(1, 0, rows);
        // The first column of the row is used as the entry identifier. The at() calls throw if the
        // table came back empty, instead of reading past its end.
        ASSERT_EQ(m_session->open_msg_store(0, rows.at(0).at(0).bytes, 0, m_msg_store), S_OK);
    }

    // The virtual clock is switched off so that it cannot carry over into the next test. The store
    // is released before its session, and both before MAPI is shut down, the reverse of the order
    // in make().
    ~TransportTest() override
    {
        use_virtual_clock(false);
        m_msg_store.reset();
        m_session.reset();
        mapi_uninitialize();
    }

    // The tag names a property of the message store whose value is the folder's entry identifier.
    // Failure to open is recorded with EXPECT, since ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<MapiFolder> folder(uint32_t tag)
    {
        std::vector<PropValue> values;
        m_msg_store->get_props({ tag }, MAPI_UNICODE, values);
        std::unique_ptr<MapiFolder> opened;
        EXPECT_EQ(m_msg_store->open_folder(values.at(0).bytes, MAPI_MODIFY, opened), S_OK);
        return opened;
    }

    // Creates one message in drafts however many numbers are given, with one recipient row for
    // each. Recipients, subject and flags have to be in place before submit_message() hands it
    // over.
    void submit(std::vector<std::u16string> numbers, std::u16string text = u"hello")
    {
        std::unique_ptr<MapiMessage> message;
        ASSERT_EQ(folder(PR_CE_IPM_DRAFTS_ENTRYID)->create_message(0, message), S_OK);
        RowSet rows;
        for (const std::u16string& number : numbers)
            rows.push_back(
                { PropValue::long_value(PR_RECIPIENT_TYPE, MAPI_TO), PropValue::unicode(PR_EMAIL_ADDRESS, number) });
        ASSERT_EQ(message->modify_recipients(MODRECIP_ADD, rows), S_OK);
        ASSERT_EQ(message->set_props({ PropValue::unicode(PR_SUBJECT, text),
                      PropValue::long_value(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_FROMME) }),
            S_OK);
        ASSERT_EQ(message->submit_message(0), S_OK);
    }

    // Counting rows is what runs the transport.
    uint32_t count(uint32_t tag)
    {
        std::unique_ptr<MapiTable> table;
        EXPECT_EQ(folder(tag)->get_contents_table(0, table), S_OK);
        uint32_t rows = 0;
        EXPECT_EQ(table->get_row_count(0, rows), S_OK);
        return rows;
    }

    // Reads through StoreAdmin and not through a session table, so flags and subjects can be
    // inspected without counting rows. The standard folder must exist, because the result is
    // dereferenced unchecked.
    std::vector<MessageListing> listed(StandardFolder which)
    {
        return m_admin->messages(*m_admin->standard(m_store, which));
    }

    // Declared first and so destroyed last: the database that m_admin has open lies in this
    // device's directory.
    std::unique_ptr<TempDevice> m_device;
    std::unique_ptr<StoreAdmin> m_admin;
    int64_t m_store = 0;
    std::unique_ptr<StoreSession> m_session;
    std::unique_ptr<MsgStore> m_msg_store;
};

TEST_F(TransportTest, ASubmittedMessageWaitsForTheDelayThenIsSent)
{
    make(2);
    // Switched on before the submission, so that the delay is measured on the clock the test
    // controls.
    use_virtual_clock(true);
    submit({ u"+79161234567" });
    EXPECT_EQ(count(PR_IPM_OUTBOX_ENTRYID), 1u);
    ASSERT_EQ(listed(StandardFolder::Outbox).at(0).record.flags, MSGFLAG_UNSENT | MSGFLAG_FROMME);
    // 1900 ms falls short of the 2 second delay; the 200 ms added below bring it to 2100 ms, just
    // past it.
    advance_clock(1900);
    EXPECT_EQ(count(PR_IPM_OUTBOX_ENTRYID), 1u);
    advance_clock(200);
    EXPECT_EQ(count(PR_IPM_OUTBOX_ENTRYID), 0u);
    std::vector<MessageListing> sent = listed(StandardFolder::SentItems);
    ASSERT_EQ(sent.size(), 1u);
    // Sending clears the unsent bit and marks the message as read, while the mark for own messages
    // stays.
    EXPECT_EQ(sent[0].record.flags, MSGFLAG_READ | MSGFLAG_FROMME);
    EXPECT_EQ(*sent[0].record.subject, u"hello");
    // Without the delivery setting no report is filed.
    EXPECT_EQ(count(PR_CE_IPM_INBOX_ENTRYID), 0u);
}

TEST_F(TransportTest, DeliveryReportsNameEachRecipientAndCountAsUnread)
{
    // The configured number has spaces and dashes and the recipient below has none, yet they must
    // be taken as the same number.
    make(0, { "+7 903 555-12-34" }, true);
    submit({ u"+79161234567", u"+79035551234" });
    EXPECT_EQ(count(PR_CE_IPM_INBOX_ENTRYID), 2u);
    std::vector<MessageListing> reports = listed(StandardFolder::Inbox);
    ASSERT_EQ(reports.size(), 2u);
    // Each recipient gets a report of its own, in the order submitted: DR for the number that
    // succeeds, NDR for the one that fails.
    EXPECT_EQ(*reports[0].record.message_class, u"REPORT.IPM.SMStext.DR");
    EXPECT_NE(reports[0].record.subject->find(u"+79161234567"), std::u16string::npos);
    EXPECT_EQ(*reports[1].record.message_class, u"REPORT.IPM.SMStext.NDR");
    EXPECT_NE(reports[1].record.subject->find(u"+79035551234"), std::u16string::npos);
    EXPECT_EQ(reports[0].record.flags & MSGFLAG_READ, 0u);
    // The message itself stays in sent items whatever happened to it.
    EXPECT_EQ(listed(StandardFolder::SentItems).size(), 1u);
    // The registry counter has to agree with the two unread reports in the inbox.
    std::optional<RegValue> unread
        = Registry::the().query(RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread", u"Count");
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->dword, 2u);
}

TEST_F(TransportTest, AFailingNumberIsReportedEvenWithoutTheDeliverySetting)
{
    // With the setting off, only the report of success is left out, so two recipients yield a
    // single NDR.
    make(0, { "+79035551234" }, false);
    submit({ u"+79161234567", u"+79035551234" });
    EXPECT_EQ(count(PR_CE_IPM_INBOX_ENTRYID), 1u);
    std::vector<MessageListing> reports = listed(StandardFolder::Inbox);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(*reports[0].record.message_class, u"REPORT.IPM.SMStext.NDR");
}

TEST_F(TransportTest, ProcessesRunningItTogetherSendEachMessageOnce)
{
    // Reports are on, so a message sent twice would show up in the inbox as well as in sent items.
    make(0, {}, true);
    // Nothing in this process runs the transport, so every child finds all
    // forty due at once.
    for (int i = 0; i < 40; ++i)
        submit({ u"+7916" + std::u16string(1, char16_t(u'0' + i % 10)) },
            u"m" + std::u16string(1, char16_t(u'0' + i % 10)));
    // All children are started before the first is waited for, so that their transport runs can
    // overlap. Each opens its own StoreDatabase on the shared file.
    std::vector<int> children;
    for (int c = 0; c < 4; ++c) {
        children.push_back(start_child([&]() {
            std::string error;
            std::unique_ptr<StoreDatabase> database = StoreDatabase::open(m_device->root() / "store.db", error);
            if (!database)
                return 1;
            run_transport(*database);
            return 0;
        }));
    }
    for (int child : children)
        EXPECT_TRUE(wait_child(child).ok());
    // Forty messages with one recipient each make exactly forty sent items and forty reports; more
    // would mean a repeated send, fewer a lost one. Numbers and texts recur every ten messages, so
    // equal content must not be merged.
    EXPECT_EQ(listed(StandardFolder::SentItems).size(), 40u);
    EXPECT_EQ(listed(StandardFolder::Inbox).size(), 40u);
    EXPECT_TRUE(listed(StandardFolder::Outbox).empty());
}

}
