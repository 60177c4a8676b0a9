/*
 * Runs the SMS operations (read, mark, move, delete and send) against a MAPI store on the host,
 * checking return values, folder contents and the exact log text. Messages mostly enter through
 * deliver or file_written and are then handled through the SmsStore and folders that open() fills.
 * take_log hands over the lines gathered since it was last called, so a test can clear it before
 * the step whose output it compares. inject_fault makes a named store call fail, which is how the
 * failure lines are produced without a broken store.
 */
#include "host/store_folder.h"
#include "host/store_message.h"
#include "host/store_session.h"
#include "host/store_table.h"
#include "store/message_operations.h"
#include "store/sms_store.h"
#include "store_fixture.h"

namespace {

// 2024-01-15 09:00:00 UTC.
constexpr int64_t s_nine_utc = 133497828000000000LL;

EntryId entry(const host::EntryBytes& bytes)
{
    return EntryId(bytes.data(), bytes.size());
}

class MessageOperationsTest : public StoreTest {
protected:
    // Opening a fresh store logs the creation of the Pellora folder, so a test that compares the
    // log either expects that line or calls take_log first.
    void open() { open_store(m_store, m_standard, m_own); }

    // Usable only after open(), which fills the pointers this dereferences.
    StoreFolder& folder(FolderKind kind) { return *m_standard[kind_index(kind)]; }

    // A message written on the phone, filed directly into a folder.
    host::EntryBytes file_written(host::StandardFolder where, const std::vector<host::RecipientRecord>& recipients)
    {
        host::NewMessage message;
        message.record.flags = host::MSGFLAG_READ | host::MSGFLAG_FROMME;
        message.record.subject = u"written here";
        message.record.modified = s_nine_utc;
        message.record.message_class = u"IPM.SMStext";
        message.recipients = recipients;
        std::vector<host::EntryBytes> ids;
        std::string error;
        // Goes through admin() rather than m_store, so it can run before open(). One message goes
        // in, so the one id that comes out is the front of the list.
        EXPECT_TRUE(admin().add_messages(standard(where), { message }, &ids, error)) << error;
        return ids.front();
    }

    // An empty string leaves the property unset rather than set to empty, so two empty strings
    // give a row that has a type and nothing else.
    static host::RecipientRecord to(std::u16string name, std::u16string number)
    {
        host::RecipientRecord recipient;
        recipient.type = host::MAPI_TO;
        if (!name.empty())
            recipient.display_name = name;
        if (!number.empty())
            recipient.email_address = number;
        return recipient;
    }

    std::unique_ptr<SmsStore> m_store;
    StandardFolders m_standard {};
    OwnFolders m_own;
    bool m_toggle = false;
};

TEST_F(MessageOperationsTest, ReadsAReceivedMessage)
{
    host::EntryBytes id = deliver(u"+79161234567", u"Привет", s_nine_utc);
    open();
    Message message;
    ASSERT_TRUE(read_sms(*m_store, entry(id), message));
    EXPECT_EQ(message.id, entry(id));
    EXPECT_EQ(message.text, u"Привет");
    EXPECT_EQ(message.flags, 0u);
    EXPECT_EQ(message.address, (Address { u"+79161234567", u"+79161234567" }));
    EXPECT_TRUE(message.recipients.empty());
    EXPECT_EQ(message.report, 0);
    EXPECT_EQ(take_log(), "create folder Pellora\n");
}

TEST_F(MessageOperationsTest, RecognisesDeliveryReports)
{
    struct Case {
        const char16_t* message_class;
        int report;
    };
    // The whole class string decides, case included: the last row differs from the first only in
    // its lower-case ending and counts as an ordinary message.
    const Case cases[] = { { u"REPORT.IPM.SMStext.DR", 1 }, { u"REPORT.IPM.SMStext.NDR", 2 }, { u"IPM.SMStext", 0 },
        { u"REPORT.IPM.SMStext.dr", 0 } };
    std::vector<host::NewMessage> messages;
    for (const Case& c : cases) {
        host::NewMessage report;
        report.record.subject = u"Message to +7 916 123-45-67 delivered";
        report.record.modified = s_nine_utc;
        report.record.sender_name = u"SMSC";
        report.record.sender_address = u"+79160000000";
        report.record.message_class = c.message_class;
        messages.push_back(report);
    }
    std::vector<host::EntryBytes> ids;
    std::string error;
    ASSERT_TRUE(admin().add_messages(standard(host::StandardFolder::Inbox), messages, &ids, error));
    open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        Message message;
        ASSERT_TRUE(read_sms(*m_store, entry(ids[i]), message));
        EXPECT_EQ(message.report, cases[i].report) << host::to_utf8(cases[i].message_class);
        // The number comes from the sender's address, not from the one quoted in the subject.
        EXPECT_EQ(message.address.number, u"+79160000000");
        EXPECT_EQ(message.text, u"Message to +7 916 123-45-67 delivered");
    }
}

TEST_F(MessageOperationsTest, AMessageWrittenOnThePhoneGivesItsRecipients)
{
    host::EntryBytes two
        = file_written(host::StandardFolder::SentItems, { to(u"Анна", u"+79161234567"), to(u"", u"+79035551234") });
    // Max, after the empty middle row, has a name and a number, so his absence below shows that
    // the list is cut there and not merely filtered.
    host::EntryBytes cut = file_written(
        host::StandardFolder::SentItems, { to(u"Анна", u"+79161234567"), to(u"", u""), to(u"Max", u"+79215550011") });
    open();

    Message message;
    ASSERT_TRUE(read_sms(*m_store, entry(two), message));
    EXPECT_EQ(message.recipients, (std::vector<Address> { { u"Анна", u"+79161234567" }, { u"", u"+79035551234" } }));
    EXPECT_TRUE(message.address.number.empty());

    // The empty row ends the list.
    Message shortened;
    ASSERT_TRUE(read_sms(*m_store, entry(cut), shortened));
    EXPECT_EQ(shortened.recipients, (std::vector<Address> { { u"Анна", u"+79161234567" } }));
}

TEST_F(MessageOperationsTest, TimesAreShownInTheDevicesZoneToTheMinute)
{
    struct Case {
        const char* zone;
        int hour;
        int minute;
    };
    // Worked from 09:00 UTC: Moscow is 3 hours ahead, giving 12:00; Kolkata 5:30 ahead, giving
    // 14:30; St. John's 3:30 behind in January, giving 5:30; Kathmandu 5:45 ahead, giving 14:45.
    // The part-hour zones would catch a shift made in whole hours.
    const Case cases[] = { { "Europe/Moscow", 12, 0 }, { "Asia/Kolkata", 14, 30 }, { "UTC", 9, 0 },
        { "America/St_Johns", 5, 30 }, { "Asia/Kathmandu", 14, 45 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        make_device(c.zone);
        host::EntryBytes id = deliver(u"+79161234567", u"x", s_nine_utc);
        // A store local to the pass, so it is gone before the next pass calls make_device.
        SmsStore store;
        Message message;
        ASSERT_TRUE(read_sms(store, entry(id), message));
        const SystemTime& fields = message.time.system_time();
        // St. John's keeps daylight time in summer; the test date is January.
        EXPECT_EQ(fields.year, 2024);
        EXPECT_EQ(fields.month, 1);
        EXPECT_EQ(fields.day, 15);
        EXPECT_EQ(fields.hour, c.hour);
        EXPECT_EQ(fields.minute, c.minute);
    }
}

TEST_F(MessageOperationsTest, MessagesKeepTheirOrderAcrossTheShift)
{
    make_device("Asia/Kolkata");
    host::EntryBytes early = deliver(u"1", u"early", s_nine_utc);
    host::EntryBytes late = deliver(u"1", u"late", s_nine_utc + 10000000);
    SmsStore store;
    Message a;
    Message b;
    ASSERT_TRUE(read_sms(store, entry(early), a));
    ASSERT_TRUE(read_sms(store, entry(late), b));
    // Times count units of 100 nanoseconds, so 10000000 is one second. Both times get the same
    // shift and their difference survives it, which also shows that read_sms does not round the
    // value to the minute.
    EXPECT_EQ(b.time.value() - a.time.value(), 10000000u);
}

TEST_F(MessageOperationsTest, SetSmsReadChangesOnlyWhatDiffers)
{
    host::EntryBytes id = deliver(u"+79161234567", u"x");
    open();
    EXPECT_EQ(unread_count(), 1u);
    ASSERT_TRUE(set_sms_read(*m_store, entry(id), 1));
    EXPECT_EQ(unread_count(), 0u);
    Message message;
    ASSERT_TRUE(read_sms(*m_store, entry(id), message));
    EXPECT_EQ(message.flags, host::MSGFLAG_READ);

    // Already read: the store is not written (a write would fail here).
    host::inject_fault("store.set_props");
    EXPECT_TRUE(set_sms_read(*m_store, entry(id), 1));
    EXPECT_EQ(take_log(), "create folder Pellora\n");
    // The fault has not been used up, and the next call does write, so it has to be cleared first.
    host::clear_faults();

    ASSERT_TRUE(set_sms_read(*m_store, entry(id), 0));
    EXPECT_EQ(unread_count(), 1u);
}

TEST_F(MessageOperationsTest, MovingAnEmptyListNeverReachesTheStore)
{
    host::EntryBytes id = deliver(u"1", u"x");
    open();
    take_log();
    host::inject_fault("store.copy_messages", 1);
    EXPECT_FALSE(move_sms(folder(FolderKind::Incoming), {}, *m_own[0]));
    EXPECT_EQ(take_log(), "");
    // The injected failure is still there for the first real call.
    EXPECT_FALSE(move_sms(folder(FolderKind::Incoming), { entry(id) }, *m_own[0]));
    // The result is printed as a signed decimal: 0x80004005, E_FAIL, comes out as -2147467259.
    EXPECT_EQ(take_log(), "failed to move_sms, result:-2147467259\n");
    EXPECT_TRUE(move_sms(folder(FolderKind::Incoming), { entry(id) }, *m_own[0]));
}

TEST_F(MessageOperationsTest, MovesInListOrderAndKeepsTheUnreadCount)
{
    host::EntryBytes a = deliver(u"1", u"a");
    host::EntryBytes b = deliver(u"1", u"b");
    host::EntryBytes c = deliver(u"1", u"c", 0, true);
    open();
    EXPECT_EQ(unread_count(), 2u);
    // The list is in a different order from the delivery, so the checks by index below prove that
    // the list's order is kept and not the source folder's.
    ASSERT_TRUE(move_sms(folder(FolderKind::Incoming), { entry(c), entry(a), entry(b) }, *m_own[0]));
    EXPECT_EQ(unread_count(), 0u);
    EXPECT_EQ(get_length(folder(FolderKind::Incoming)), 0);
    ASSERT_EQ(get_length(*m_own[0]), 3);
    EXPECT_EQ(get_id(*m_own[0], 0), entry(c));
    EXPECT_EQ(get_id(*m_own[0], 1), entry(a));
    EXPECT_EQ(get_id(*m_own[0], 2), entry(b));

    // A list naming a message that is not in the source folder fails, and the
    // result says how.
    take_log();
    EXPECT_FALSE(move_sms(*m_own[0], { entry(a), entry(deliver(u"1", u"elsewhere")) }, *m_own[1]));
    // 263808 is 0x40680, MAPI's partial completion code. Its top bit is clear, so a test of the
    // sign alone would take it for success, yet move_sms has to return false.
    EXPECT_EQ(take_log(), "failed to move_sms, result:263808\n");
}

TEST_F(MessageOperationsTest, DeletesFromTheFolderThatHoldsTheMessage)
{
    host::EntryBytes id = deliver(u"1", u"x");
    open();
    take_log();
    // Deleting through a folder that does not hold the message must fail and leave it where it
    // was, which the unread count of 1 shows.
    EXPECT_FALSE(delete_sms(*m_own[0], entry(id)));
    EXPECT_EQ(take_log(), "DeleteMessages failed\n");
    EXPECT_EQ(unread_count(), 1u);
    EXPECT_TRUE(delete_sms(folder(FolderKind::Incoming), entry(id)));
    EXPECT_EQ(unread_count(), 0u);
    Message message;
    EXPECT_FALSE(read_sms(*m_store, entry(id), message));
    // Two lines for one failure: the first from opening the message, the second naming the
    // operation that wanted it.
    EXPECT_EQ(take_log(), "Unable to open the message\nNo message in read_sms\n");
}

TEST_F(MessageOperationsTest, ASmsToTwoNumbersReachesSentItems)
{
    open();
    ASSERT_TRUE(send_sms(folder(FolderKind::Drafts), { u"+79161234567", u"+79035551234" }, u"Привет обоим"));
    EXPECT_EQ(take_log(), "create folder Pellora\n");
    // Nothing half-made is left in drafts; the transport (delay 0) runs at
    // the first row count.
    EXPECT_EQ(get_length(folder(FolderKind::Drafts)), 0);
    EXPECT_EQ(get_length(folder(FolderKind::Outbox)), 0);
    ASSERT_EQ(get_length(folder(FolderKind::Sent)), 1);
    EntryId id = get_id(folder(FolderKind::Sent), 0);

    Message message;
    ASSERT_TRUE(read_sms(*m_store, id, message));
    EXPECT_EQ(message.text, u"Привет обоим");
    EXPECT_EQ(message.flags, host::MSGFLAG_READ | host::MSGFLAG_FROMME);
    EXPECT_EQ(message.recipients, (std::vector<Address> { { u"", u"+79161234567" }, { u"", u"+79035551234" } }));

    // The message carries the SMS properties it was sent with.
    std::unique_ptr<host::MapiMessage> object;
    ASSERT_EQ(m_store->session().store()->open_message({ id.data(), id.size() }, 0, object), host::S_OK);
    std::vector<uint32_t> tags;
    ASSERT_EQ(object->get_ids_from_names({ { host::ps_mapi_guid(), host::MNID_STRING, u"SMS:Unicode" } }, 0, tags),
        host::S_OK);
    std::vector<host::PropValue> values;
    // The name lookup supplies the property id, and the Boolean type is joined to it here to make
    // the full tag. Values come back in the order asked for, so values[0] is the named property
    // and values[1] the status.
    ASSERT_EQ(object->get_props({ host::make_tag(host::prop_id(tags[0]), host::PT_BOOLEAN), host::PR_MSG_STATUS },
                  host::MAPI_UNICODE, values),
        host::S_OK);
    EXPECT_EQ(values[0].number, 1u);
    EXPECT_EQ(values[1].number, 0x40000u);
}

TEST_F(MessageOperationsTest, ASendGoesOnWithoutTheUnicodeProperty)
{
    open();
    host::inject_fault("store.get_ids_from_names", 1);
    // The failed name lookup does not stop the send: the message is still created and submitted,
    // and it reaches Sent.
    ASSERT_TRUE(send_sms(folder(FolderKind::Drafts), { u"+79161234567" }, u"x"));
    EXPECT_EQ(get_length(folder(FolderKind::Sent)), 1);
}

// Every failure line of the message operations, produced through the store,
// with the next operation of the same kind working again.
TEST_F(MessageOperationsTest, EachOperationFailureLogsItsLine)
{
    host::EntryBytes received = deliver(u"+79161234567", u"x");
    host::EntryBytes written = file_written(host::StandardFolder::SentItems, { to(u"A", u"1") });
    open();
    take_log();

    enum class Call { Read, ReadWritten, SetRead, Delete, Move, Send };
    struct Case {
        std::vector<const char*> faults;
        Call call;
        const char* log;
    };
    // Fault names carry the property tag in hex, while the log prints it in decimal: 0037001F is
    // 55 times 65536 plus 31, which is 3604511. The strings are compared whole, so a change of
    // wording in the program has to be made here too.
    const Case cases[] = {
        { { "store.open_entry" }, Call::Read, "Unable to open the message\nNo message in read_sms\n" },
        { { "store.open_entry" }, Call::SetRead, "Unable to open the message\nNo message in set_sms_read\n" },
        { { "store.get_props.0E070003" }, Call::Read, "error PR_MESSAGE_FLAGS, code-2147467259\n" },
        { { "store.get_props.0E070003" }, Call::SetRead, "error PR_MESSAGE_FLAGS, code-2147467259\n" },
        { { "store.get_props.0037001F" }, Call::Read, "error in get_text_tag 3604511\n" },
        { { "store.get_props.30080040" }, Call::Read, "error in get_time_tag 805830720\n" },
        { { "store.get_props.0C1A001F" }, Call::Read, "error in get_text_tag 203030559\n" },
        { { "store.get_props.0C1F001F" }, Call::Read, "error in get_text_tag 203358239\n" },
        { { "store.get_recipient_table" }, Call::ReadWritten, "Unable to GetRecipientTable\n" },
        { { "store.set_props" }, Call::SetRead, "Unable to set read, code:-2147467259\n" },
        { { "store.delete_messages" }, Call::Delete, "DeleteMessages failed\n" },
        { { "store.copy_messages" }, Call::Move, "failed to move_sms, result:-2147467259\n" },
        { { "store.create_message" }, Call::Send, "CreateMessage failed\n" },
        { { "store.modify_recipients" }, Call::Send, "ModifyRecipients failed\n" },
        { { "store.get_ids_from_names", "store.set_props" }, Call::Send, "SetProps failed\n" },
        { { "store.submit_message" }, Call::Send, "SubmitMessage failed\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        auto run = [&]() {
            Message message;
            switch (c.call) {
            case Call::Read:
                return read_sms(*m_store, entry(received), message);
            case Call::ReadWritten:
                return read_sms(*m_store, entry(written), message);
            // m_toggle starts false and this runs twice per case, so the faulted run asks for read
            // and the repeat for unread. The message is still unread when the set_props fault is
            // armed, because no earlier case marks it, so that run does have to write.
            case Call::SetRead: {
                // Toggled each time so that the flag really has to change.
                bool read = m_toggle = !m_toggle;
                return set_sms_read(*m_store, entry(received), read);
            }
            case Call::Delete: {
                // Each run delivers its own message, so the repeat does not depend on what the
                // failed run left behind.
                EntryId doomed = entry(deliver(u"2", u"doomed", 0, true));
                return delete_sms(folder(FolderKind::Incoming), doomed);
            }
            case Call::Move: {
                EntryId moved = entry(deliver(u"2", u"moved", 0, true));
                return move_sms(folder(FolderKind::Incoming), { moved }, *m_own[0]);
            }
            case Call::Send:
                return send_sms(folder(FolderKind::Drafts), { u"+79161234567" }, u"hello");
            }
            return false;
        };
        // Where two faults are set, the name lookup alone would not stop the send, as the test
        // before this shows; the set_props fault is what produces the failure line.
        for (const char* fault : c.faults)
            host::inject_fault(fault, 1);
        EXPECT_FALSE(run());
        EXPECT_EQ(take_log(), c.log);
        host::clear_faults();
        EXPECT_TRUE(run());
        EXPECT_EQ(take_log(), "");
    }
    // A failed send leaves no half-made message anywhere.
    EXPECT_EQ(get_length(folder(FolderKind::Drafts)), 0);
    EXPECT_EQ(get_length(folder(FolderKind::Outbox)), 0);
    // 1 is the message filed by file_written; 4 are the Send cases, each of which sends once
    // successfully on the repeat.
    EXPECT_EQ(get_length(folder(FolderKind::Sent)), 1 + 4);
}

TEST_F(MessageOperationsTest, ASendWithoutNumbersFailsAtTheSubmit)
{
    open();
    take_log();
    // An empty list passes the earlier steps, creating the message included, and is refused only
    // at the submit, as the single log line shows.
    EXPECT_FALSE(send_sms(folder(FolderKind::Drafts), {}, u"to nobody"));
    EXPECT_EQ(take_log(), "SubmitMessage failed\n");
    EXPECT_EQ(get_length(folder(FolderKind::Outbox)), 0);
}

TEST_F(MessageOperationsTest, NothingIsAskedOfAStoreThatIsNotThere)
{
    // The device has no message store here, yet open() still has to leave m_store pointing at an
    // object, since the calls below dereference it.
    make_device({}, false);
    open();
    take_log();
    StoreFolder absent;
    Message message;
    EXPECT_FALSE(read_sms(*m_store, EntryId("x", 1), message));
    EXPECT_FALSE(set_sms_read(*m_store, EntryId("x", 1), 1));
    EXPECT_FALSE(delete_sms(absent, EntryId("x", 1)));
    EXPECT_FALSE(move_sms(absent, { EntryId("x", 1) }, absent));
    EXPECT_FALSE(send_sms(absent, { u"1" }, u"x"));
    // -2147024809 is 0x80070057, E_INVALIDARG: move_sms reports the absent folder as a bad
    // argument, not as the general failure seen with injected faults.
    EXPECT_EQ(take_log(),
        "Unable to open the message\nNo message in read_sms\n"
        "Unable to open the message\nNo message in set_sms_read\n"
        "DeleteMessages failed\n"
        "failed to move_sms, result:-2147024809\n"
        "CreateMessage failed\n");
}

}
