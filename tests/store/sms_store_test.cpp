/*
 * Checks how the SMS store is chosen, how its standard and own folders are opened, and how folder
 * contents are listed through a row cache. Tests lay out stores and messages through admin(), arm
 * failures with inject_fault, and compare the exact log text as well as the resulting folders.
 * take_log() hands over what has gathered since the previous call, so lines from the preparation
 * have to be taken before the step under test. Listing tests reopen the store where they need
 * fresh rows, since a folder goes on answering from rows it has already fetched.
 */
#include "host/store_folder.h"
#include "host/store_session.h"
#include "store/message_operations.h"
#include "store/sms_store.h"
#include "store_fixture.h"

#include <set>

namespace {

class SmsStoreTest : public StoreTest {
protected:
    // Opens the store as the chat model does.
    void open() { open_store(m_store, m_standard, m_own); }

    // Members are destroyed in reverse order, so the own folders are released before the store.
    std::unique_ptr<SmsStore> m_store;
    // Plain pointers, filled anew by each open_store; one taken before a reopening must not be
    // used after it.
    StandardFolders m_standard {};
    OwnFolders m_own;
};

TEST_F(SmsStoreTest, UsesTheFirstStoreWhoseNameContainsSms)
{
    // Made afresh so that an e-mail store comes first in the stores table.
    make_device({}, false);
    std::string error;
    admin().add_store(u"ActiveSync", error);
    // The name only has to contain SMS, and table order decides: this store wins although a later
    // one is named exactly "SMS".
    int64_t chosen = admin().add_store(u"Text SMS", error);
    int64_t later = admin().add_store(u"SMS", error);
    admin().add_store(u"sms lowercase", error);
    ASSERT_TRUE(chosen && later) << error;

    // One message in the chosen inbox lets get_length tell it from the empty inboxes of the other
    // stores.
    host::NewMessage message;
    message.record.subject = u"in the chosen store";
    message.record.modified = 1;
    ASSERT_TRUE(
        admin().add_messages(*admin().standard(chosen, host::StandardFolder::Inbox), { message }, nullptr, error));

    SmsStore store;
    ASSERT_NE(store.session().store(), nullptr);
    EXPECT_EQ(store.session().store()->row(), chosen);
    ASSERT_NE(store.standard_folder(FolderKind::Incoming), nullptr);
    EXPECT_EQ(get_length(*store.standard_folder(FolderKind::Incoming)), 1);
    EXPECT_EQ(take_log(), "");
}

TEST_F(SmsStoreTest, NoSmsStoreLeavesEveryFolderAbsentAndTouchesNothing)
{
    make_device({}, false);
    std::string error;
    admin().add_store(u"ActiveSync", error);
    // Had the program asked the store to create Pellora anywhere, this
    // would show up as a failed CreateFolder line.
    host::inject_fault("store.create_folder");

    open();
    EXPECT_EQ(take_log(),
        "SMS store not found\n"
        "Unable to GetProps\nUnable to GetProps\nUnable to GetProps\nUnable to GetProps\nUnable to GetProps\n");
    for (StoreFolder* folder : m_standard)
        EXPECT_EQ(folder, nullptr);
    for (const auto& folder : m_own)
        EXPECT_EQ(folder, nullptr);
    // The injected fault is still waiting, which shows that nobody tried to create a folder and
    // used it up.
    EXPECT_TRUE(host::should_fail("store.create_folder"));
}

TEST_F(SmsStoreTest, OpensTheStandardFoldersAndCreatesTheOwnFolders)
{
    open();
    // The three subfolders add no line of their own, so a full opening logs just this one.
    EXPECT_EQ(take_log(), "create folder Pellora\n");
    ASSERT_TRUE(m_store);
    struct Expect {
        FolderKind kind;
        host::StandardFolder folder;
    };
    const Expect expected[] = { { FolderKind::Incoming, host::StandardFolder::Inbox },
        { FolderKind::Sent, host::StandardFolder::SentItems }, { FolderKind::Drafts, host::StandardFolder::Drafts },
        { FolderKind::Outbox, host::StandardFolder::Outbox } };
    for (const Expect& e : expected) {
        SCOPED_TRACE(int(e.kind));
        ASSERT_NE(m_standard[kind_index(e.kind)], nullptr);
        EXPECT_EQ(m_standard[kind_index(e.kind)]->folder()->row(), standard(e.folder));
    }
    // The position in this list is the index in m_own. There is no own folder for the outbox.
    const char16_t* const own_names[] = { u"Pellora/Incoming", u"Pellora/Sent", u"Pellora/Drafts" };
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(m_own[size_t(k)]);
        EXPECT_EQ(m_own[size_t(k)]->folder()->row(), admin().find_folder(sms_store(), own_names[k]));
    }
}

TEST_F(SmsStoreTest, ReusesAnExistingPelloraFolder)
{
    open();
    std::array<int64_t, 3> first {};
    for (size_t k = 0; k < 3; ++k)
        first[k] = m_own[k]->folder()->row();
    take_log();

    // A second start of the program, and a reopening in the same run.
    open();
    // The line is logged even when Pellora already exists, so it says nothing about a new folder.
    // The unchanged rows and the count by name below are what prove the reuse.
    EXPECT_EQ(take_log(), "create folder Pellora\n");
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(m_own[k]);
        EXPECT_EQ(m_own[k]->folder()->row(), first[k]);
    }
    int pellora_folders = 0;
    std::vector<host::StoreListing> stores = admin().stores();
    ASSERT_FALSE(stores.empty());
    for (const host::FolderListing& folder : stores.front().folders)
        pellora_folders += folder.name == u"Pellora";
    EXPECT_EQ(pellora_folders, 1);
}

TEST_F(SmsStoreTest, OwnFoldersStayAbsentWhenPelloraCannotBeOpenedInTheNewStore)
{
    open();
    ASSERT_TRUE(m_own[0]);
    take_log();

    // Armed for one call, the fault hits Pellora itself, which is opened before its subfolders.
    host::inject_fault("store.create_folder", 1);
    open();
    EXPECT_EQ(take_log(), "failed CreateFolder:-2147467259\n");
    // The folders from the first opening must not linger here. The single log line also shows that
    // no subfolder was tried once the parent had failed.
    for (const auto& folder : m_own)
        EXPECT_EQ(folder, nullptr);
    EXPECT_NE(m_standard[kind_index(FolderKind::Incoming)], nullptr);

    // The fault is used up, so a plain reopening is enough to get the own folders back.
    open();
    EXPECT_EQ(take_log(), "create folder Pellora\n");
    for (const auto& folder : m_own)
        EXPECT_NE(folder, nullptr);
}

TEST_F(SmsStoreTest, AnOwnSubfolderThatFailsIsTheOnlyOneAbsent)
{
    // Pellora itself opens; the second of its subfolders fails.
    host::inject_fault("store.create_folder", 0);
    open();
    take_log();
    // Drops the folders that open() filled in, so the check at the end sees only what the calls
    // below return.
    m_own = {};
    std::unique_ptr<StoreFolder> pellora = create_folder(m_store->top_folder(), u"Pellora");
    ASSERT_TRUE(pellora);
    m_own[0] = create_folder(*pellora, u"Incoming");
    // Armed between the first and second subfolder so that it strikes Sent alone. Drafts then
    // succeeds because the fault has been spent.
    host::inject_fault("store.create_folder", 1);
    m_own[1] = create_folder(*pellora, u"Sent");
    m_own[2] = create_folder(*pellora, u"Drafts");
    EXPECT_TRUE(m_own[0] && !m_own[1] && m_own[2]);
    EXPECT_EQ(take_log(), "failed CreateFolder:-2147467259\n");
}

// Every failure of opening the store and its folders: the fixed line, the
// part that failed absent, and the rest still working.
TEST_F(SmsStoreTest, EachOpeningFailureLogsItsLineAndTheRestGoesOn)
{
    // One fault, how often it strikes, the whole log it must produce, and what is still usable
    // afterwards.
    struct Case {
        const char* fault;
        int times;
        const char* log;
        bool store_found;
        bool inbox_open;
    };
    // A failure before the search for a store leaves nothing to open, so the later lines follow as
    // well. "MAPILogonEx failed" ends without a newline, and the next message runs straight on.
    // Failures on a single row of the stores table strike the e-mail store and cost one line,
    // after which the search reaches the SMS store. The last two cases lose only the inbox.
    const Case cases[] = {
        { "store.mapi_initialize", 1,
            "MAPIInitialize failed\nMAPILogonEx failedSMS store not found\nUnable to GetProps\nUnable to GetProps\n"
            "Unable to GetProps\nUnable to GetProps\nUnable to GetProps\n",
            false, false },
        { "store.mapi_logon", 1,
            "MAPILogonEx failedSMS store not found\nUnable to GetProps\nUnable to GetProps\nUnable to GetProps\n"
            "Unable to GetProps\nUnable to GetProps\n",
            false, false },
        { "store.get_msg_stores_table", 1,
            "GetMsgStoresTable failed\nSMS store not found\nUnable to GetProps\nUnable to GetProps\n"
            "Unable to GetProps\nUnable to GetProps\nUnable to GetProps\n",
            false, false },
        { "store.open_msg_store", 1, "OpenMsgStore failed\n", true, true },
        { "store.get_props.3001001F", 1, "Unable to get DISPLAY_NAME\n", true, true },
        { "store.query_rows.missing_entryid", 1, "QueryRows failed\n", true, true },
        { "store.get_props.81060102", 1, "Unable to GetProps\n", true, false },
        { "store.open_entry", 1, "Unable to OpenEntry\n", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // An e-mail store first, so that a failure on the first row still
        // leaves the SMS store to be found.
        make_device({}, false);
        std::string error;
        admin().add_store(u"ActiveSync", error);
        int64_t sms = admin().add_store(u"SMS", error);
        host::NewMessage message;
        message.record.subject = u"x";
        message.record.modified = 1;
        admin().add_messages(*admin().standard(sms, host::StandardFolder::Inbox), { message }, nullptr, error);

        // Armed after the preparation, so that filling the store cannot use the fault up.
        host::inject_fault(c.fault, c.times);
        {
            // The inner scope closes this store before the next one is opened.
            SmsStore store;
            EXPECT_EQ(take_log(), c.log);
            EXPECT_EQ(store.session().store() != nullptr, c.store_found);
            EXPECT_EQ(store.standard_folder(FolderKind::Incoming) != nullptr, c.inbox_open);
            if (c.store_found) {
                // Sent has to be there even in the cases where the inbox is not: one folder's
                // failure stays with that folder.
                EXPECT_NE(store.standard_folder(FolderKind::Sent), nullptr);
            }
        }
        // The program goes on: the next store opens completely.
        SmsStore again;
        ASSERT_NE(again.standard_folder(FolderKind::Incoming), nullptr);
        EXPECT_EQ(get_length(*again.standard_folder(FolderKind::Incoming)), 1);
        // Empties the log so that the next case compares only its own lines.
        take_log();
    }
}

TEST_F(SmsStoreTest, ADamagedStoreFileIsRefusedAndLeftAsItIs)
{
    const std::string garbage(4096, 'x');
    std::filesystem::path file = device().root() / "store.db";
    std::filesystem::remove(file);
    device().write_file(file, garbage);

    SmsStore store;
    EXPECT_EQ(store.session().session(), nullptr);
    // Only the beginning is compared, since the failed logon is followed by further lines.
    EXPECT_TRUE(take_log().starts_with("MAPILogonEx failed"));
    // Refusing the file must not turn into recreating it, so its bytes are compared with what was
    // written.
    EXPECT_EQ(device().read_file(file), garbage);
}

class ListingTest : public SmsStoreTest {
protected:
    // Adds read messages whose subjects are their indexes and collects their ids in the same
    // order, so m_ids[i] belongs to contents position i. A failed ASSERT in here leaves only this
    // helper, not the test that called it.
    void fill_inbox(int count)
    {
        std::vector<host::NewMessage> messages(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            messages[size_t(i)].record.subject = host::to_utf16(std::to_string(i));
            // Each message is one unit later than the one before, so no two share a time.
            messages[size_t(i)].record.modified = 133500000000000000LL + i;
            messages[size_t(i)].record.flags = host::MSGFLAG_READ;
        }
        std::string error;
        ASSERT_TRUE(admin().add_messages(standard(host::StandardFolder::Inbox), messages, &m_ids, error)) << error;
    }

    std::vector<host::EntryBytes> m_ids;
};

TEST_F(ListingTest, AFolderOf2500IsListedWithThreeFetches)
{
    fill_inbox(2500);
    open();
    StoreFolder& inbox = *m_standard[kind_index(FolderKind::Incoming)];
    ASSERT_EQ(get_length(inbox), 2500);

    std::vector<int> fetches;
    // A changed row set pointer is the sign of a new fetch. Positions 0 to 999 come from the first
    // set, and asking for 1000 brings in the next.
    const host::RowSet* cache = nullptr;
    for (int i = 0; i < 2500; ++i) {
        EntryId id = get_id(inbox, i);
        ASSERT_EQ(std::vector<uint8_t>(id.data(), id.data() + id.size()), m_ids[size_t(i)]) << i;
        if (inbox.cached_rows() != cache) {
            cache = inbox.cached_rows();
            fetches.push_back(inbox.first_cached_row());
        }
    }
    EXPECT_EQ(fetches, (std::vector<int> { 0, 1000, 2000 }));
    // The last fetch finds only the 500 rows from 2000 to 2499.
    EXPECT_EQ(inbox.cached_rows()->size(), 500u);
}

TEST_F(ListingTest, AnEmptiedFolderStillAnswersFromItsOldCache)
{
    fill_inbox(3);
    open();
    StoreFolder& inbox = *m_standard[kind_index(FolderKind::Incoming)];
    // These reads fill the row cache while the folder still holds its three messages; without them
    // there would be nothing old to answer from.
    EntryId first = get_id(inbox, 0);
    std::vector<EntryId> all { first, get_id(inbox, 1), get_id(inbox, 2) };
    ASSERT_TRUE(move_sms(inbox, all, *m_own[0]));

    // The length is counted afresh, but the id comes from the cached rows, so the same folder
    // reports no messages and still names one.
    EXPECT_EQ(get_length(inbox), 0);
    EXPECT_EQ(get_id(inbox, 0), first);
    // A reopened store lists the truth.
    open();
    EXPECT_EQ(get_length(*m_standard[kind_index(FolderKind::Incoming)]), 0);
    EXPECT_TRUE(get_id(*m_standard[kind_index(FolderKind::Incoming)], 0).empty());
}

TEST_F(ListingTest, ContentsPositionsFollowTheOrderMessagesEnteredTheFolder)
{
    fill_inbox(3);
    open();
    StoreFolder& inbox = *m_standard[kind_index(FolderKind::Incoming)];
    EntryId a = get_id(inbox, 0);
    // Out to the own folder and back in: it is now the last of the inbox.
    ASSERT_TRUE(move_sms(inbox, { a }, *m_own[0]));
    // The same id works for the way back, so a move does not change it. The order is then messages
    // 1, 2, 0.
    ASSERT_TRUE(move_sms(*m_own[0], { a }, inbox));
    // The old folder object would still answer with the order it cached, so the store is reopened
    // before looking.
    open();
    StoreFolder& fresh = *m_standard[kind_index(FolderKind::Incoming)];
    EXPECT_EQ(get_id(fresh, 2), a);
    EXPECT_EQ(get_id(fresh, 0), EntryId(m_ids[1].data(), m_ids[1].size()));
}

TEST_F(ListingTest, EachListingFailureLogsItsLineAndGivesNothing)
{
    struct Case {
        const char* fault;
        bool length_call; // get_length, else get_id
        const char* log;
    };
    // Opening the contents table is tried through both calls, because each logs the failure under
    // its own name.
    const Case cases[] = {
        { "store.get_contents_table", true, "GetContentsTable in get_length failed\n" },
        { "store.get_row_count", true, "GetRowCount failed\n" },
        { "store.get_contents_table", false, "GetContentsTable in get_id failed\n" },
        { "store.seek_row", false, "SeekRow failed\n" },
        { "store.query_rows", false, "QueryRows failed\n" },
    };
    fill_inbox(2);
    open();
    take_log();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // A new folder for each case has no cached rows, which could otherwise answer get_id
        // before the fault is reached.
        StoreFolder inbox;
        open_folder(m_store->session(), host::PR_CE_IPM_INBOX_ENTRYID, inbox);
        host::inject_fault(c.fault, 1);
        if (c.length_call)
            EXPECT_EQ(get_length(inbox), 0);
        else
            EXPECT_TRUE(get_id(inbox, 0).empty());
        EXPECT_EQ(take_log(), c.log);
        // The same folder object works once the fault is spent, so a failed call leaves it usable.
        EXPECT_EQ(get_length(inbox), 2);
        EXPECT_FALSE(get_id(inbox, 1).empty());
    }
    StoreFolder inbox;
    open_folder(m_store->session(), host::PR_CE_IPM_INBOX_ENTRYID, inbox);
    // Position 2 is one past the end of two messages. It gives an empty id and the same line as a
    // failed query.
    EXPECT_TRUE(get_id(inbox, 2).empty());
    EXPECT_EQ(take_log(), "QueryRows failed\n");
}

TEST_F(ListingTest, AnAbsentFolderIsNeverAsked)
{
    // A folder that was not opened answers like an empty one. The two listing calls log a line
    // each, while create_folder returns null without logging.
    StoreFolder absent;
    EXPECT_EQ(get_length(absent), 0);
    EXPECT_TRUE(get_id(absent, 0).empty());
    EXPECT_EQ(create_folder(absent, u"Pellora"), nullptr);
    EXPECT_EQ(take_log(), "GetContentsTable in get_length failed\nGetContentsTable in get_id failed\n");
}

}
