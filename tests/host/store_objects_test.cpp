/*
 * Exercises the session, store, folder, message and table objects over one temporary store file.
 * The fixture's admin object delivers messages straight into the file while the session reads and
 * changes them, so both sides meet in the database and in the unread count kept in the registry.
 * Entry identifiers tie the objects together: a store property names a folder, a contents table
 * lists its messages, and open_message turns an identifier into an object. Some tests log on a
 * second session to play another process. Setup goes from subsystem to session to store, and
 * teardown runs the other way.
 */
#include "host/faults.h"
#include "host/registry.h"
#include "host/store_admin.h"
#include "host/store_folder.h"
#include "host/store_message.h"
#include "host/store_session.h"
#include "host/store_table.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace host;

// A device with one SMS store, and a logged-on session with that store open.
class StoreObjectsTest : public ::testing::Test {
protected:
    StoreObjectsTest()
    {
        // Faults are kept outside the fixture, so one left by an earlier test could fail the setup
        // calls below.
        clear_faults();
        std::string error;
        EXPECT_TRUE(StoreAdmin::create(m_device.root() / "store.db", error)) << error;
        m_admin = StoreAdmin::open(m_device.root() / "store.db", error);
        m_store_row = m_admin->add_store(u"SMS", error);
        EXPECT_EQ(mapi_initialize(), S_OK);
        log_on(m_session, m_store);
    }

    // A session of its own, with its own connection to the file: what
    // another process sees.
    static void log_on(std::unique_ptr<StoreSession>& session, std::unique_ptr<MsgStore>& store)
    {
        // A failed ASSERT returns from this helper only, not from the test, and leaves store unset
        // for the caller.
        ASSERT_EQ(StoreSession::logon(0, nullptr, nullptr, 0, session), S_OK);
        std::unique_ptr<MapiTable> stores;
        ASSERT_EQ(session->get_msg_stores_table(0, stores), S_OK);
        RowSet rows;
        ASSERT_EQ(stores->query_rows(10, 0, rows), S_OK);
        // The fixture adds a single store, so the first row is the one to open; its first column
        // is used as the store's entry identifier.
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(session->open_msg_store(0, rows.at(0).at(0).bytes, 0, store), S_OK);
    }

    ~StoreObjectsTest() override
    {
        // The store goes before its session and both go before the subsystem is shut down. The
        // resets are needed because members would otherwise be destroyed only after this body,
        // when mapi_uninitialize has already run.
        m_store.reset();
        m_session.reset();
        mapi_uninitialize();
        clear_faults();
    }

    // Opens one of the store's special folders. The tag names a store property whose value is the
    // folder's entry identifier, so the lookup takes two steps. The folder is opened with
    // MAPI_MODIFY because tests create, move and delete through it.
    std::unique_ptr<MapiFolder> folder(uint32_t tag)
    {
        std::vector<PropValue> values;
        EXPECT_EQ(m_store->get_props({ tag }, MAPI_UNICODE, values), S_OK);
        std::unique_ptr<MapiFolder> opened;
        EXPECT_EQ(m_store->open_folder(values.at(0).bytes, MAPI_MODIFY, opened), S_OK);
        return opened;
    }

    // Puts a message into the inbox through the admin object rather than the session under test,
    // and returns its identifier.
    EntryBytes deliver(std::u16string text, bool read = false)
    {
        NewMessage message;
        message.record.flags = read ? MSGFLAG_READ : 0;
        message.record.subject = std::move(text);
        // Each delivered message gets the same time, so time cannot tell them apart, and the lists
        // the tests expect are in order of delivery.
        message.record.modified = 1;
        std::vector<EntryBytes> ids;
        std::string error;
        EXPECT_TRUE(
            m_admin->add_messages(*m_admin->standard(m_store_row, StandardFolder::Inbox), { message }, &ids, error));
        // If the delivery failed and ids is empty, at throws and ends the test here rather than
        // passing on a bad identifier.
        return ids.at(0);
    }

    // Reads up to ten recipients in table order. Each of them must have an address, because the
    // property found is used directly.
    static std::vector<std::u16string> recipient_numbers(MapiMessage& message)
    {
        std::unique_ptr<MapiTable> table;
        EXPECT_EQ(message.get_recipient_table(0, table), S_OK);
        RowSet rows;
        EXPECT_EQ(table->query_rows(10, 0, rows), S_OK);
        std::vector<std::u16string> numbers;
        for (const PropRow& row : rows)
            numbers.push_back(find_prop(row, PR_EMAIL_ADDRESS)->text);
        return numbers;
    }

    static std::u16string subject(MapiMessage& message)
    {
        std::vector<PropValue> values;
        EXPECT_EQ(message.get_props({ PR_SUBJECT }, MAPI_UNICODE, values), S_OK);
        return values.empty() ? u"" : values[0].text;
    }

    // The identifiers from a position on, through a table of their own.
    static std::vector<EntryBytes> list(MapiFolder& folder, int32_t position = 0, int32_t count = 1000)
    {
        // A new table for each call means no cursor is carried over from an earlier one; the
        // position is counted from the beginning every time.
        std::unique_ptr<MapiTable> table;
        EXPECT_EQ(folder.get_contents_table(0, table), S_OK);
        EXPECT_EQ(table->seek_row(BOOKMARK_BEGINNING, position, nullptr), S_OK);
        RowSet rows;
        EXPECT_EQ(table->query_rows(count, 0, rows), S_OK);
        std::vector<EntryBytes> ids;
        for (const PropRow& row : rows)
            ids.push_back(row.at(0).bytes);
        return ids;
    }

    // Reads the count from the registry, where it is published, and not from the store. A missing
    // value gives 0xFFFFFFFF, which no test expects, so it cannot pass for a count of 0.
    uint32_t unread_count()
    {
        std::optional<RegValue> value
            = Registry::the().query(RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread", u"Count");
        return value ? value->dword : 0xFFFFFFFF;
    }

    // The reference is built from a pointer into the caller's buffer, so that buffer must outlive
    // the call it is passed to.
    static EntryRef ref(const EntryBytes& bytes) { return { bytes.data(), bytes.size() }; }

    // Declared first and so destroyed last: the admin object, session and store are gone before
    // the device that holds their file.
    TempDevice m_device;
    std::unique_ptr<StoreAdmin> m_admin;
    int64_t m_store_row = 0;
    std::unique_ptr<StoreSession> m_session;
    std::unique_ptr<MsgStore> m_store;
};

TEST_F(StoreObjectsTest, LogonNeedsTheSubsystem)
{
    // Undoes the fixture's own initialization, so the logon meets a subsystem that is not running.
    mapi_uninitialize();
    std::unique_ptr<StoreSession> session;
    EXPECT_EQ(StoreSession::logon(0, nullptr, nullptr, 0, session), MAPI_E_NOT_INITIALIZED);
    EXPECT_FALSE(session);
    // Restores the balance, because the fixture's destructor uninitializes once more.
    EXPECT_EQ(mapi_initialize(), S_OK);
}

TEST_F(StoreObjectsTest, ObjectsKeptPastLogoffAreRefused)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    EntryBytes id = deliver(u"x");
    std::unique_ptr<MapiMessage> message;
    ASSERT_EQ(m_store->open_message(id, 0, message), S_OK);
    // The folder, message and store objects stay alive across the logoff, and each must then
    // answer with the end-of-session error. That holds for the message too, although its
    // properties were readable before.
    EXPECT_EQ(m_session->logoff(0, 0, 0), S_OK);

    std::unique_ptr<MapiTable> table;
    EXPECT_EQ(inbox->get_contents_table(0, table), MAPI_E_END_OF_SESSION);
    std::vector<PropValue> values;
    EXPECT_EQ(message->get_props({ PR_SUBJECT }, MAPI_UNICODE, values), MAPI_E_END_OF_SESSION);
    EXPECT_EQ(m_store->get_props({ PR_DISPLAY_NAME }, MAPI_UNICODE, values), MAPI_E_END_OF_SESSION);
}

TEST_F(StoreObjectsTest, StorePropertiesAndTheirErrorValues)
{
    std::vector<PropValue> values;
    // One property exists on the store and one does not. The call still fills both places in the
    // order asked and reports the gap with a warning result, so a caller has to look at each
    // value.
    EXPECT_EQ(m_store->get_props({ PR_DISPLAY_NAME, PR_SUBJECT }, MAPI_UNICODE, values), MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].text, u"SMS");
    EXPECT_TRUE(values[1].is_error());
    // In an error value the number holds the result code. The tag keeps the property's identifier,
    // so the caller can tell which request failed.
    EXPECT_EQ(HResult(values[1].number), MAPI_E_NOT_FOUND);
    EXPECT_EQ(prop_id(values[1].tag), prop_id(PR_SUBJECT));
}

TEST_F(StoreObjectsTest, EntryIdentifiersAreCheckedBeforeUse)
{
    EntryBytes message = deliver(u"x");
    std::unique_ptr<MapiFolder> folder_out;
    std::unique_ptr<MapiMessage> message_out;
    // A message identifier is not a folder's; a changed kind byte, a foreign
    // store or a short identifier name nothing.
    EXPECT_EQ(m_store->open_folder(message, 0, folder_out), MAPI_E_INVALID_ENTRYID);
    EntryBytes foreign = message;
    // Flipping all eight bits is sure to change the byte, whatever it held.
    foreign[1] ^= 0xFF;
    EXPECT_EQ(m_store->open_message(foreign, 0, message_out), MAPI_E_INVALID_ENTRYID);
    EXPECT_EQ(
        m_store->open_message(EntryBytes(message.begin(), message.end() - 1), 0, message_out), MAPI_E_INVALID_ENTRYID);
    EXPECT_EQ(m_store->open_message({}, 0, message_out), MAPI_E_INVALID_ENTRYID);
    // The untouched identifier still opens, so the refusals above come from the alterations and
    // not from the message.
    EXPECT_EQ(m_store->open_message(message, 0, message_out), S_OK);
}

TEST_F(StoreObjectsTest, IdentifiersOfDeletedMessagesAreNeverReused)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    EntryBytes first = deliver(u"first");
    // The delete comes before the second delivery on purpose. SQLite may hand out the highest row
    // number again once its row is gone, unless the table forbids it, and then the old identifier
    // would name the new message.
    ASSERT_EQ(inbox->delete_messages({ ref(first) }, 0), S_OK);
    EntryBytes second = deliver(u"second");
    EXPECT_NE(first, second);
    std::unique_ptr<MapiMessage> gone;
    // The identifier is still well formed, so the answer is "not found" and not "invalid".
    EXPECT_EQ(m_store->open_message(first, 0, gone), MAPI_E_NOT_FOUND);
}

TEST_F(StoreObjectsTest, CreatingAnExistingFolderOpensItWithTheCollisionResult)
{
    std::unique_ptr<MapiFolder> top = folder(PR_IPM_SUBTREE_ENTRYID);
    std::unique_ptr<MapiFolder> made;
    ASSERT_EQ(top->create_folder(FOLDER_GENERIC, u"Pellora", nullptr, MAPI_UNICODE | OPEN_IF_EXISTS, made), S_OK);
    std::unique_ptr<MapiFolder> again;
    // The name differs only in case and must match the existing folder. The collision code is
    // returned although the folder was opened, so with OPEN_IF_EXISTS a caller must look at the
    // output pointer and not treat the code as a plain failure.
    EXPECT_EQ(top->create_folder(FOLDER_GENERIC, u"PELLORA", nullptr, MAPI_UNICODE | OPEN_IF_EXISTS, again),
        MAPI_E_COLLISION);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->row(), made->row());
    std::unique_ptr<MapiFolder> refused;
    // Without OPEN_IF_EXISTS the same code comes back with no folder.
    EXPECT_EQ(top->create_folder(FOLDER_GENERIC, u"Pellora", nullptr, MAPI_UNICODE, refused), MAPI_E_COLLISION);
    EXPECT_FALSE(refused);
    EXPECT_EQ(top->create_folder(FOLDER_GENERIC, u"", nullptr, MAPI_UNICODE, refused), E_INVALIDARG);

    std::vector<PropValue> values;
    // The folder keeps the spelling it was created with; asking for it in capitals does not rename
    // it.
    EXPECT_EQ(again->get_props({ PR_DISPLAY_NAME }, MAPI_UNICODE, values), S_OK);
    EXPECT_EQ(values.at(0).text, u"Pellora");

    // The program opens its folders so at every start, also while another
    // process writes: a folder that exists is found without the write lock.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((m_device.root() / "store.db").c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, even though nothing is written. A
    // create_folder that began a write transaction before looking for the name would be blocked
    // here.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::unique_ptr<MapiFolder> while_written;
    EXPECT_EQ(top->create_folder(FOLDER_GENERIC, u"pellora", nullptr, MAPI_UNICODE | OPEN_IF_EXISTS, while_written),
        MAPI_E_COLLISION);
    ASSERT_TRUE(while_written);
    EXPECT_EQ(while_written->row(), made->row());
    EXPECT_EQ(sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
}

TEST_F(StoreObjectsTest, MovesAndDeletesReportWhatTheyCouldNotDo)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    std::unique_ptr<MapiFolder> drafts = folder(PR_CE_IPM_DRAFTS_ENTRYID);
    EntryBytes a = deliver(u"a");
    EntryBytes b = deliver(u"b");
    EntryBytes junk { 1, 2, 3 };

    // The good identifier is moved although the other one names nothing; a mixed outcome gives the
    // partial-completion warning.
    EXPECT_EQ(inbox->copy_messages({ ref(a), ref(junk) }, *drafts, 0, MESSAGE_MOVE), MAPI_W_PARTIAL_COMPLETION);
    // The message has already left the inbox, so nothing in this call can succeed, and the result
    // is an error rather than the warning.
    EXPECT_EQ(inbox->copy_messages({ ref(a) }, *drafts, 0, MESSAGE_MOVE), MAPI_E_NOT_FOUND);
    // A move keeps the message's identifier, unlike a copy.
    EXPECT_EQ(list(*drafts), std::vector<EntryBytes> { a });
    EXPECT_EQ(inbox->delete_messages({ ref(a) }, 0), MAPI_E_NOT_FOUND);
    // Only b is still in the inbox. A folder deletes its own messages, so a in the drafts counts
    // as not found.
    EXPECT_EQ(inbox->delete_messages({ ref(b), ref(a) }, 0), MAPI_W_PARTIAL_COMPLETION);
    EXPECT_TRUE(list(*inbox).empty());
}

TEST_F(StoreObjectsTest, ACopyIsANewMessageWithTheSameContent)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    std::unique_ptr<MapiFolder> drafts = folder(PR_CE_IPM_DRAFTS_ENTRYID);
    EntryBytes a = deliver(u"copied", true);
    // The flags argument is 0, without MESSAGE_MOVE, which makes this a copy: the original stays
    // in the inbox and the copy gets an identifier of its own.
    ASSERT_EQ(inbox->copy_messages({ ref(a) }, *drafts, 0, 0), S_OK);
    std::vector<EntryBytes> copies = list(*drafts);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0], a);
    EXPECT_EQ(list(*inbox), std::vector<EntryBytes> { a });
    std::unique_ptr<MapiMessage> copy;
    ASSERT_EQ(m_store->open_message(copies[0], 0, copy), S_OK);
    std::vector<PropValue> values;
    ASSERT_EQ(copy->get_props({ PR_SUBJECT, PR_MESSAGE_FLAGS }, MAPI_UNICODE, values), S_OK);
    EXPECT_EQ(values[0].text, u"copied");
    // The message was delivered as read, so this shows that the flags are copied along with the
    // subject.
    EXPECT_EQ(values[1].number, MSGFLAG_READ);
}

TEST_F(StoreObjectsTest, ANewMessageExistsOnlyOnceSaved)
{
    std::unique_ptr<MapiFolder> drafts = folder(PR_CE_IPM_DRAFTS_ENTRYID);
    {
        // The inner block destroys the message without save_changes, and the folder must then
        // still be empty.
        std::unique_ptr<MapiMessage> abandoned;
        ASSERT_EQ(drafts->create_message(0, abandoned), S_OK);
        ASSERT_EQ(abandoned->set_props({ PropValue::unicode(PR_SUBJECT, u"never saved") }), S_OK);
    }
    EXPECT_TRUE(list(*drafts).empty());

    std::unique_ptr<MapiMessage> message;
    ASSERT_EQ(drafts->create_message(0, message), S_OK);
    ASSERT_EQ(message->set_props({ PropValue::unicode(PR_SUBJECT, u"saved") }), S_OK);
    // Recipients set before the first save are held with the new message and reach the store
    // together with its properties.
    ASSERT_EQ(message->modify_recipients(MODRECIP_ADD,
                  { { PropValue::unicode(PR_EMAIL_ADDRESS, u"+1"), PropValue::unicode(PR_DISPLAY_NAME, u"One") } }),
        S_OK);
    ASSERT_EQ(message->save_changes(0), S_OK);
    std::vector<EntryBytes> saved = list(*drafts);
    ASSERT_EQ(saved.size(), 1u);

    // Reading through a second object shows what was stored, not what the first object remembers.
    std::unique_ptr<MapiMessage> reopened;
    ASSERT_EQ(m_store->open_message(saved[0], 0, reopened), S_OK);
    std::unique_ptr<MapiTable> recipients;
    ASSERT_EQ(reopened->get_recipient_table(0, recipients), S_OK);
    RowSet rows;
    ASSERT_EQ(recipients->query_rows(10, 0, rows), S_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(find_prop(rows[0], PR_EMAIL_ADDRESS)->text, u"+1");
    EXPECT_EQ(find_prop(rows[0], PR_DISPLAY_NAME)->text, u"One");
}

TEST_F(StoreObjectsTest, ASubmitNeedsARecipientWithANumber)
{
    std::unique_ptr<MapiFolder> drafts = folder(PR_CE_IPM_DRAFTS_ENTRYID);
    std::unique_ptr<MapiMessage> message;
    ASSERT_EQ(drafts->create_message(0, message), S_OK);
    EXPECT_EQ(message->submit_message(0), MAPI_E_NO_RECIPIENTS);
    // This recipient has a type but no address. It is accepted into the list, yet the submit below
    // must still count it as no recipient.
    ASSERT_EQ(
        message->modify_recipients(MODRECIP_ADD, { { PropValue::long_value(PR_RECIPIENT_TYPE, MAPI_TO) } }), S_OK);
    EXPECT_EQ(message->submit_message(0), MAPI_E_NO_RECIPIENTS);
}

TEST_F(StoreObjectsTest, PropertyWritesAreAllOrNothing)
{
    EntryBytes id = deliver(u"before");
    std::unique_ptr<MapiMessage> message;
    ASSERT_EQ(m_store->open_message(id, 0, message), S_OK);
    // The subject comes first and is valid, while the entry identifier cannot be set. Writing the
    // values one after another would leave "after" behind before the failure was noticed.
    EXPECT_EQ(message->set_props({ PropValue::unicode(PR_SUBJECT, u"after"), PropValue::binary(PR_ENTRYID, { 1 }) }),
        E_INVALIDARG);
    EXPECT_EQ(message->set_props({ PropValue::unicode(PR_SUBJECT, u"after"), PropValue::error(PR_SENDER_NAME, 0) }),
        E_INVALIDARG);
    std::vector<PropValue> values;
    // Both refused calls tried to change the subject, so the old text shows that neither got
    // through in part.
    ASSERT_EQ(message->get_props({ PR_SUBJECT }, MAPI_UNICODE, values), S_OK);
    EXPECT_EQ(values[0].text, u"before");
}

TEST_F(StoreObjectsTest, NamedPropertiesKeepTheirIdentifiers)
{
    EntryBytes id = deliver(u"x");
    std::unique_ptr<MapiMessage> message;
    ASSERT_EQ(m_store->open_message(id, 0, message), S_OK);
    PropName unicode { ps_mapi_guid(), MNID_STRING, u"SMS:Unicode" };
    PropName other { ps_mapi_guid(), MNID_STRING, u"Other" };
    std::vector<uint32_t> tags;
    // Without MAPI_CREATE an unknown name is not registered: its place in the result gets a tag of
    // type PT_ERROR, and the call returns a warning.
    EXPECT_EQ(message->get_ids_from_names({ unicode }, 0, tags), MAPI_W_ERRORS_RETURNED);
    EXPECT_EQ(prop_type(tags.at(0)), PT_ERROR);
    ASSERT_EQ(message->get_ids_from_names({ unicode, other }, MAPI_CREATE, tags), S_OK);
    uint32_t first = tags.at(0);
    // MAPI sets aside property identifiers from 0x8000 up for named properties, so these cannot
    // collide with predefined ones.
    EXPECT_GE(prop_id(first), 0x8000);
    EXPECT_NE(prop_id(tags.at(1)), prop_id(first));
    // Asking again with MAPI_CREATE must find the name registered above and not assign a second
    // identifier.
    ASSERT_EQ(message->get_ids_from_names({ unicode }, MAPI_CREATE, tags), S_OK);
    EXPECT_EQ(tags.at(0), first);

    // The lookup settles only the identifier; the caller picks the type and combines the two into
    // the tag it reads and writes with.
    uint32_t tag = make_tag(prop_id(first), PT_BOOLEAN);
    std::vector<PropValue> values;
    ASSERT_EQ(message->get_props({ tag }, MAPI_UNICODE, values), MAPI_W_ERRORS_RETURNED) << "not set yet";
    ASSERT_EQ(message->set_props({ PropValue::boolean(tag, true) }), S_OK);
    ASSERT_EQ(message->get_props({ tag }, MAPI_UNICODE, values), S_OK);
    EXPECT_EQ(values.at(0).number, 1u);
}

TEST_F(StoreObjectsTest, TheUnreadCountFollowsTheInbox)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    std::unique_ptr<MapiFolder> drafts = folder(PR_CE_IPM_DRAFTS_ENTRYID);
    EntryBytes a = deliver(u"a");
    EntryBytes b = deliver(u"b");
    deliver(u"read", true);
    // Three messages were delivered and one of them was already read, which leaves 2. From here
    // each step changes the count by one: reading a gives 1, moving b out 0, moving it back 1,
    // deleting it 0.
    EXPECT_EQ(unread_count(), 2u);

    std::unique_ptr<MapiMessage> message;
    ASSERT_EQ(m_store->open_message(a, 0, message), S_OK);
    ASSERT_EQ(message->set_props({ PropValue::long_value(PR_MESSAGE_FLAGS, MSGFLAG_READ) }), S_OK);
    EXPECT_EQ(unread_count(), 1u);
    ASSERT_EQ(inbox->copy_messages({ ref(b) }, *drafts, 0, MESSAGE_MOVE), S_OK);
    EXPECT_EQ(unread_count(), 0u);
    // The same identifier still names b after the first move, so it can be used to bring the
    // message back.
    ASSERT_EQ(drafts->copy_messages({ ref(b) }, *inbox, 0, MESSAGE_MOVE), S_OK);
    EXPECT_EQ(unread_count(), 1u);
    ASSERT_EQ(inbox->delete_messages({ ref(b) }, 0), S_OK);
    EXPECT_EQ(unread_count(), 0u);
}

TEST_F(StoreObjectsTest, AnOpenedMessageAnswersWhatItReadWhenOpenedAndWhatItWrote)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    NewMessage sent;
    sent.record.subject = u"first";
    sent.recipients.push_back({ MAPI_TO, u"One", u"+1", u"SMS" });
    std::vector<EntryBytes> ids;
    std::string error;
    // Uses add_messages directly because deliver takes no recipients, and this test needs one to
    // compare later.
    ASSERT_TRUE(m_admin->add_messages(*m_admin->standard(m_store_row, StandardFolder::Inbox), { sent }, &ids, error));
    std::unique_ptr<MapiMessage> message;
    ASSERT_EQ(m_store->open_message(ids[0], 0, message), S_OK);

    // Another process changes the message: what this one read stays.
    std::unique_ptr<StoreSession> other_session;
    std::unique_ptr<MsgStore> other_store;
    // The second session has a connection of its own, so its writes reach the first one only
    // through the file.
    log_on(other_session, other_store);
    std::unique_ptr<MapiMessage> other;
    ASSERT_EQ(other_store->open_message(ids[0], 0, other), S_OK);
    ASSERT_EQ(other->set_props({ PropValue::unicode(PR_SUBJECT, u"changed elsewhere") }), S_OK);
    // Without MODRECIP_ADD the given recipients replace the list: +1 is gone from the store and +2
    // is alone in it.
    ASSERT_EQ(other->modify_recipients(0, { { PropValue::unicode(PR_EMAIL_ADDRESS, u"+2") } }), S_OK);
    // Both answers come from what the object read when it was opened, since the store now holds
    // other values.
    EXPECT_EQ(subject(*message), u"first");
    EXPECT_EQ(recipient_numbers(*message), std::vector<std::u16string> { u"+1" });

    // Its own writes show at once, and do not put back what it read: the
    // other process's subject and recipient stay in the store.
    ASSERT_EQ(message->set_props({ PropValue::long_value(PR_MESSAGE_FLAGS, MSGFLAG_READ) }), S_OK);
    ASSERT_EQ(message->modify_recipients(MODRECIP_ADD, { { PropValue::unicode(PR_EMAIL_ADDRESS, u"+3") } }), S_OK);
    std::vector<PropValue> values;
    ASSERT_EQ(message->get_props({ PR_MESSAGE_FLAGS }, MAPI_UNICODE, values), S_OK);
    EXPECT_EQ(values[0].number, MSGFLAG_READ);
    // The addition was applied to the store's list, not to the one read at open: +2 from the other
    // session plus +3 gives two numbers, and +1 does not return.
    EXPECT_EQ(recipient_numbers(*message), (std::vector<std::u16string> { u"+2", u"+3" }));
    std::unique_ptr<MapiMessage> reopened;
    ASSERT_EQ(m_store->open_message(ids[0], 0, reopened), S_OK);
    // Setting only the flags must write only the flags. Had the object written back all it had
    // read, the subject would be "first" again.
    EXPECT_EQ(subject(*reopened), u"changed elsewhere");
    ASSERT_EQ(reopened->get_props({ PR_MESSAGE_FLAGS }, MAPI_UNICODE, values), S_OK);
    EXPECT_EQ(values[0].number, MSGFLAG_READ);

    // Deleted elsewhere: reads still answer, a write finds nothing.
    std::unique_ptr<MapiFolder> other_inbox;
    // The other session looks up the inbox through its own store object, because folder works on
    // the fixture's.
    ASSERT_EQ(other_store->get_props({ PR_CE_IPM_INBOX_ENTRYID }, MAPI_UNICODE, values), S_OK);
    ASSERT_EQ(other_store->open_folder(values.at(0).bytes, 0, other_inbox), S_OK);
    ASSERT_EQ(other_inbox->delete_messages({ ref(ids[0]) }, 0), S_OK);
    EXPECT_EQ(subject(*reopened), u"changed elsewhere");
    // The message was deleted after this object was opened, so there is no row left to change.
    EXPECT_EQ(reopened->set_props({ PropValue::unicode(PR_SUBJECT, u"late") }), MAPI_E_NOT_FOUND);
    EXPECT_EQ(subject(*reopened), u"changed elsewhere") << "a failed write changes nothing";
}

TEST_F(StoreObjectsTest, InjectedFailuresNameTheirCalls)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    EntryBytes id = deliver(u"x");
    std::unique_ptr<MapiMessage> message;
    ASSERT_EQ(m_store->open_message(id, 0, message), S_OK);
    std::vector<PropValue> values;

    // One property can fail alone; the others of the message still read.
    inject_fault("store.get_props.0037001F");
    // The fault name ends in the property it applies to, so the subject fails while the flags,
    // read next from the same object, still answer.
    EXPECT_EQ(message->get_props({ PR_SUBJECT }, MAPI_UNICODE, values), MAPI_E_CALL_FAILED);
    EXPECT_EQ(message->get_props({ PR_MESSAGE_FLAGS }, MAPI_UNICODE, values), S_OK);
    clear_faults();
    // Each read is a call of its own, though the message was read at open.
    inject_fault("store.get_props", 1);
    // The count of 1 uses the fault up on the first read, and the second one succeeds.
    EXPECT_EQ(message->get_props({ PR_SUBJECT }, MAPI_UNICODE, values), MAPI_E_CALL_FAILED);
    EXPECT_EQ(message->get_props({ PR_SUBJECT }, MAPI_UNICODE, values), S_OK);

    inject_fault("store.get_row_count", 1);
    std::unique_ptr<MapiTable> table;
    // Opening the table must not trigger the fault, which is named after the row count alone.
    ASSERT_EQ(inbox->get_contents_table(0, table), S_OK);
    uint32_t count = 0;
    EXPECT_EQ(table->get_row_count(0, count), MAPI_E_CALL_FAILED);
    EXPECT_EQ(table->get_row_count(0, count), S_OK);
    EXPECT_EQ(count, 1u);
}

// A large folder is listed block by block, each through a new table at the
// position where the last one ended; a block goes on from the last row only
// while nothing changed, else it counts positions afresh.
TEST_F(StoreObjectsTest, ListingInBlocksGivesThePositionsOfTheFolderAsItIsNow)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    std::unique_ptr<MapiFolder> drafts = folder(PR_CE_IPM_DRAFTS_ENTRYID);
    std::vector<EntryBytes> ids;
    for (int i = 0; i < 9; ++i)
        ids.push_back(deliver(u"m", true));
    // Reads three rows per block, with a new table each time through list.
    auto block = [&](int32_t position) { return list(*inbox, position, 3); };
    using Ids = std::vector<EntryBytes>;
    // Nine messages numbered 0 to 8 give positions equal to their indexes until one is removed.
    EXPECT_EQ(block(0), (Ids { ids[0], ids[1], ids[2] }));
    EXPECT_EQ(block(3), (Ids { ids[3], ids[4], ids[5] }));
    // Another connection takes the first message away: position 6 is now
    // what was 7.
    {
        std::unique_ptr<StoreSession> session;
        std::unique_ptr<MsgStore> store;
        log_on(session, store);
        std::vector<PropValue> values;
        ASSERT_EQ(store->get_props({ PR_CE_IPM_INBOX_ENTRYID }, MAPI_UNICODE, values), S_OK);
        std::unique_ptr<MapiFolder> other_inbox;
        ASSERT_EQ(store->open_folder(values.at(0).bytes, MAPI_MODIFY, other_inbox), S_OK);
        ASSERT_EQ(other_inbox->delete_messages({ ref(ids[0]) }, 0), S_OK);
    }
    // With the first message gone the folder holds 1 to 8, so position 6 is message 7 and only two
    // rows remain. Going on after message 5, the last one listed, would wrongly start at 6.
    EXPECT_EQ(block(6), (Ids { ids[7], ids[8] }));
    // So does this session, between two blocks that follow each other.
    EXPECT_EQ(block(0), (Ids { ids[1], ids[2], ids[3] }));
    // The folder now holds 2 to 8, and position 3 is message 5. Going on after message 3 from the
    // previous block would give 4, 5 and 6.
    ASSERT_EQ(inbox->copy_messages({ ref(ids[1]) }, *drafts, 0, MESSAGE_MOVE), S_OK);
    EXPECT_EQ(block(3), (Ids { ids[5], ids[6], ids[7] }));
    // Nothing changed since the last block, so going on from message 7 and counting positions
    // agree: message 8 is what is left.
    EXPECT_EQ(block(6), (Ids { ids[8] }));
    // Seven messages remain, so position 7 is just past the end; seeking there succeeds and gives
    // no rows.
    EXPECT_TRUE(block(7).empty());
}

// Reads while a hold is taken see one state of the store; what this session
// writes meanwhile is seen at once, the inbox's unread count follows when the
// hold ends, and a session that ends first leaves nothing owed.
TEST_F(StoreObjectsTest, AReadHoldSeesOneStateAndItsOwnWrites)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    EntryBytes a = deliver(u"a");
    EXPECT_EQ(unread_count(), 1u);
    {
        StoreReadHold hold(m_store.get());
        EXPECT_EQ(list(*inbox), std::vector<EntryBytes> { a });
        // The delivery goes through the admin object's connection, so to this session it is a
        // change made from outside during the hold.
        EntryBytes b = deliver(u"b");
        EXPECT_EQ(list(*inbox), std::vector<EntryBytes> { a }) << "a hold sees the state it began with";
        std::unique_ptr<MapiMessage> message;
        // Opening by identifier follows the same held state as listing, so the new message cannot
        // be reached by either way.
        EXPECT_EQ(m_store->open_message(b, 0, message), MAPI_E_NOT_FOUND);

        ASSERT_EQ(m_store->open_message(a, 0, message), S_OK);
        ASSERT_EQ(message->set_props({ PropValue::long_value(PR_MESSAGE_FLAGS, MSGFLAG_READ) }), S_OK);
        // The write ended the state held: the reads after it see the store
        // as it is now, this write included.
        EXPECT_EQ(list(*inbox), (std::vector<EntryBytes> { a, b }));
        ASSERT_EQ(m_store->open_message(a, 0, message), S_OK);
        std::vector<PropValue> values;
        ASSERT_EQ(message->get_props({ PR_MESSAGE_FLAGS }, MAPI_UNICODE, values), S_OK);
        EXPECT_EQ(values.at(0).number, MSGFLAG_READ);
        // Delivering b raised the published count to 2. Marking a as read should lower it to 1,
        // but that update is owed until the hold ends.
        EXPECT_EQ(unread_count(), 2u) << "the count waits for the end of the hold";
    }
    EXPECT_EQ(unread_count(), 1u);

    {
        // The second hold repeats the delayed count, but this time the session ends while the hold
        // is still in place.
        StoreReadHold hold(m_store.get());
        std::unique_ptr<MapiMessage> message;
        ASSERT_EQ(m_store->open_message(a, 0, message), S_OK);
        ASSERT_EQ(message->set_props({ PropValue::long_value(PR_MESSAGE_FLAGS, 0) }), S_OK);
        EXPECT_EQ(unread_count(), 1u);
        // The store object goes first, so the hold's own destructor later runs after both the
        // store object and the logon are gone.
        m_store.reset();
        ASSERT_EQ(m_session->logoff(0, 0, 0), S_OK);
        // Both a and b are unread now, so the value owed is 2, and it is written at logoff rather
        // than when the hold ends.
        EXPECT_EQ(unread_count(), 2u) << "the session's end writes what it owed";
    }
    // A hold on no store must be constructed and destroyed without doing anything.
    StoreReadHold nothing(nullptr);
}

}

namespace {

// What an opened message answers, read as the program reads it.
struct Opened {
    // The remaining fields keep their defaults when the open fails, so two failures with the same
    // result compare equal.
    HResult result = S_OK;
    std::u16string subject;
    uint32_t flags = 0;
    std::vector<std::u16string> numbers;
    // Comparing all fields at once lets a single expectation cover result, subject, flags and the
    // order of the recipients.
    bool operator==(const Opened&) const = default;
};

}

// Messages read ahead for a pass open just as they would one by one, and a
// write, the end of the pass or another state of the store makes them be
// read again.
TEST_F(StoreObjectsTest, MessagesReadAheadOpenAsTheyWouldOneByOne)
{
    std::unique_ptr<MapiFolder> inbox = folder(PR_CE_IPM_INBOX_ENTRYID);
    NewMessage sent;
    sent.record.flags = MSGFLAG_FROMME | MSGFLAG_READ;
    sent.record.subject = u"to three";
    // The numbers are out of order on purpose: reading several messages at once must keep each
    // recipient list as stored, and sorted input would hide a lost order.
    sent.recipients = { { MAPI_TO, u"Three", u"+3", u"SMS" }, { MAPI_TO, u"One", u"+1", u"SMS" },
        { MAPI_TO, u"Two", u"+2", u"SMS" } };
    std::vector<EntryBytes> ids;
    std::string error;
    ASSERT_TRUE(
        m_admin->add_messages(*m_admin->standard(m_store_row, StandardFolder::SentItems), { sent }, &ids, error));
    EntryBytes incoming = deliver(u"incoming");
    EntryBytes gone = deliver(u"gone");
    ASSERT_EQ(inbox->delete_messages({ ref(gone) }, 0), S_OK);
    // Two identifiers name existing messages, one a deleted message, and two are made-up bytes.
    // Reading ahead must cope with the bad ones and leave their results as they are for single
    // opens.
    const std::vector<EntryBytes> all { ids[0], incoming, gone, EntryBytes(13, 0), EntryBytes { 1, 2 } };

    auto open = [&](const EntryBytes& id) {
        Opened opened;
        std::unique_ptr<MapiMessage> message;
        opened.result = m_store->open_message(id, 0, message);
        if (!message)
            return opened;
        opened.subject = subject(*message);
        std::vector<PropValue> values;
        EXPECT_EQ(message->get_props({ PR_MESSAGE_FLAGS }, MAPI_UNICODE, values), S_OK);
        opened.flags = values.at(0).number;
        opened.numbers = recipient_numbers(*message);
        return opened;
    };
    auto read_ahead = [&] {
        // The spans point into all, which outlives each call.
        std::vector<std::span<const uint8_t>> entry_ids;
        for (const EntryBytes& id : all)
            entry_ids.emplace_back(id.data(), id.size());
        m_store->read_ahead(entry_ids);
    };
    // The answers of plain opens, taken before anything is read ahead, are what the later opens
    // are compared with.
    std::vector<Opened> one_by_one;
    for (const EntryBytes& id : all)
        one_by_one.push_back(open(id));
    EXPECT_EQ(one_by_one[0].numbers, (std::vector<std::u16string> { u"+3", u"+1", u"+2" }));
    EXPECT_EQ(one_by_one[2].result, MAPI_E_NOT_FOUND);

    // Those opens came from the store, so the hit counter still stands at zero.
    EXPECT_EQ(m_store->read_ahead_hits(), 0u);
    {
        StoreReadHold hold(m_store.get());
        read_ahead();
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(open(all[i]), one_by_one[i]);
        }
        // The two messages there are came from what was read ahead.
        EXPECT_EQ(m_store->read_ahead_hits(), 2u);
        // Opened again, from the store.
        EXPECT_EQ(open(incoming), one_by_one[1]);
        // The counter has not moved: a message read ahead serves one open and is then used up.
        EXPECT_EQ(m_store->read_ahead_hits(), 2u);

        // This connection's write: what was read ahead is of no use after it.
        std::unique_ptr<MapiMessage> message;
        // Opened before the second read_ahead, so it uses up none of the messages that call
        // prepares.
        ASSERT_EQ(m_store->open_message(incoming, 0, message), S_OK);
        read_ahead();
        ASSERT_EQ(message->set_props({ PropValue::unicode(PR_SUBJECT, u"edited") }), S_OK);
        EXPECT_EQ(open(incoming).subject, u"edited");
        // The write touched another message, yet this one is read from the store again as well: a
        // write drops the whole set, which is why the counter stays at 2.
        EXPECT_EQ(open(ids[0]), one_by_one[0]);
        EXPECT_EQ(m_store->read_ahead_hits(), 2u);
    }

    // Another process's change while the pass holds its state is not seen,
    // read ahead or not; what was read ahead and not opened is not taken by
    // the next pass, which sees the change.
    std::unique_ptr<StoreSession> other_session;
    std::unique_ptr<MsgStore> other_store;
    log_on(other_session, other_store);
    {
        StoreReadHold hold(m_store.get());
        read_ahead();
        std::unique_ptr<MapiMessage> other;
        ASSERT_EQ(other_store->open_message(incoming, 0, other), S_OK);
        ASSERT_EQ(other->set_props({ PropValue::unicode(PR_SUBJECT, u"changed elsewhere") }), S_OK);
        // This message was read ahead and not yet used, so the open takes the counter from 2 to 3.
        // The incoming message is left unopened for the next pass to meet.
        EXPECT_EQ(open(ids[0]), one_by_one[0]);
        EXPECT_EQ(m_store->read_ahead_hits(), 3u);
    }
    // Kept for the end of the test, where neither the next hold nor the opens without a hold may
    // have added a hit.
    uint64_t hits = m_store->read_ahead_hits();
    {
        StoreReadHold hold(m_store.get());
        // The new hold begins after the other session's change. Serving the leftover from the
        // previous hold would give the subject "edited".
        EXPECT_EQ(open(incoming).subject, u"changed elsewhere");
    }
    // Without a pass nothing is read ahead: every open reads the store.
    read_ahead();
    std::unique_ptr<MapiMessage> other;
    ASSERT_EQ(other_store->open_message(incoming, 0, other), S_OK);
    ASSERT_EQ(other->set_props({ PropValue::unicode(PR_SUBJECT, u"once more") }), S_OK);
    // The change was made after read_ahead, so anything kept by that call would show here as the
    // old subject.
    EXPECT_EQ(open(incoming).subject, u"once more");
    EXPECT_EQ(m_store->read_ahead_hits(), hits);
}
