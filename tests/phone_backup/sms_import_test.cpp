// Filing a backup's SMS into the store: where each kind goes, what it keeps,
// duplicates, damage and the store's transactions.
#include "backup_fixture.h"
#include "host/store_database.h"
#include "host/text.h"

namespace {

constexpr int64_t s_date = 1709289000123; // 2024-03-01T10:30:00.123Z
// The same moment as s_date in units of 100 nanoseconds since 1601: (1709289000123 +
// 11644473600000) * 10000, where the second number is the milliseconds from 1601 to 1970.
constexpr int64_t s_filetime = 133537626001230000;

using host::StandardFolder;

TEST_F(BackupTest, FilesEveryKindWhereThePhoneKeepsIt)
{
    struct Case {
        int type;
        StandardFolder folder;
        uint32_t flags;
    };
    // Type 1 is the only kind without FROMME. Type 5 goes to the folder of the sent messages but
    // keeps UNSENT, and that flag is all that tells it from type 2 there.
    const Case cases[] = {
        { 1, StandardFolder::Inbox, host::MSGFLAG_READ },
        { 2, StandardFolder::SentItems, host::MSGFLAG_READ | host::MSGFLAG_FROMME },
        { 3, StandardFolder::Drafts, host::MSGFLAG_READ | host::MSGFLAG_FROMME | host::MSGFLAG_UNSENT },
        { 4, StandardFolder::Outbox, host::MSGFLAG_READ | host::MSGFLAG_FROMME | host::MSGFLAG_UNSENT },
        { 5, StandardFolder::SentItems, host::MSGFLAG_READ | host::MSGFLAG_FROMME | host::MSGFLAG_UNSENT },
        { 6, StandardFolder::Outbox, host::MSGFLAG_READ | host::MSGFLAG_FROMME | host::MSGFLAG_UNSENT },
    };
    std::string body;
    // Each message is dated its type in milliseconds after s_date, so no two share a time and a
    // mix-up of dates would show.
    for (const Case& c : cases)
        body += sms("+79161234567", s_date + c.type, c.type, "type " + std::to_string(c.type));
    phone::SmsImportResult result = import(backup(body));
    EXPECT_EQ(result.counts.added, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        int found = 0;
        for (const host::MessageListing& message : messages(c.folder)) {
            // Types 2 and 5 share a folder, as do 4 and 6, so the listing can hold a message of
            // another case. The subject picks the right one, and found makes sure that it is there
            // exactly once.
            if (message.record.subject != u"type " + host::to_utf16(std::to_string(c.type)))
                continue;
            ++found;
            EXPECT_EQ(message.record.flags, c.flags);
            // One millisecond is 10000 units of the store's time, so type 3 lies 30000 after
            // s_filetime.
            EXPECT_EQ(message.record.modified, s_filetime + c.type * 10000);
            EXPECT_EQ(message.record.message_class, u"IPM.SMStext");
        }
        EXPECT_EQ(found, 1);
    }
    // The Outbox now holds two messages flagged UNSENT. They must stay history: if the transport
    // took them up, an import would send old texts again.
    EXPECT_EQ(m_admin->run_transport(), 0) << "nothing imported is sent";
}

// Received messages put the number and name into the sender fields, sent ones into recipients, one
// for each number of the address.
TEST_F(BackupTest, KeepsTheNumbersAndNamesOfEachMessage)
{
    import(backup(sms("+79161234567", s_date, 1, "from Anna", "read=\"0\" contact_name=\"Anna\"")
        + sms("MTS", s_date, 1, "balance", "read=\"1\" contact_name=\"(Unknown)\"")
        + sms("+79161234567~+79031112233", s_date, 2, "to both", "contact_name=\"Anna, Bob\"")
        + sms("+79161234567 +79031112233", s_date, 2, "to both again", "contact_name=\"Anna\"")
        + sms("+7 916 123-45-67", s_date, 2, "to Anna", "contact_name=\"Anna\"")));
    std::vector<host::MessageListing> inbox = messages(StandardFolder::Inbox);
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[0].record.sender_address, u"+79161234567");
    EXPECT_EQ(inbox[0].record.sender_name, u"Anna");
    // With read="0" a received message has no flag at all: neither READ nor FROMME applies.
    EXPECT_EQ(inbox[0].record.flags, 0u);
    EXPECT_EQ(inbox[1].record.sender_address, u"MTS");
    EXPECT_EQ(inbox[1].record.sender_name, u"MTS") << "no name: the store holds the number, as the radio files it";

    std::vector<host::MessageListing> sent = messages(StandardFolder::SentItems);
    ASSERT_EQ(sent.size(), 3u);
    // The names are split at the comma and given to the numbers in order, which works here because
    // there are two of each: Anna goes with the first number, Bob with the second.
    ASSERT_EQ(sent[0].recipients.size(), 2u);
    EXPECT_EQ(sent[0].recipients[0].email_address, u"+79161234567");
    EXPECT_EQ(sent[0].recipients[0].display_name, u"Anna");
    EXPECT_EQ(sent[0].recipients[1].email_address, u"+79031112233");
    EXPECT_EQ(sent[0].recipients[1].display_name, u"Bob");
    EXPECT_EQ(sent[0].recipients[1].address_type, u"SMS");
    EXPECT_EQ(sent[0].recipients[1].type, host::MAPI_TO);
    ASSERT_EQ(sent[1].recipients.size(), 2u);
    EXPECT_EQ(sent[1].recipients[0].display_name, u"+79161234567") << "one name for two numbers fits neither";
    // The blanks inside one number do not split it, so there is one recipient, and the one name
    // fits. The number is stored as it was written.
    ASSERT_EQ(sent[2].recipients.size(), 1u);
    EXPECT_EQ(sent[2].recipients[0].email_address, u"+7 916 123-45-67");
    EXPECT_EQ(sent[2].recipients[0].display_name, u"Anna");
}

TEST_F(BackupTest, UnreadMessagesCountAsTheUnreadSmsOfThePhone)
{
    import(backup(sms("1234567", s_date, 1, "a", "read=\"0\"") + sms("1234567", s_date + 1, 1, "b", "read=\"0\"")
        + sms("1234567", s_date + 2, 1, "c", "read=\"1\"") + sms("1234567", s_date + 3, 2, "d", "read=\"0\"")));
    // Three of the four have read="0", but the last is a sent one and does not count.
    EXPECT_EQ(unread_count(), 2u);
}

TEST_F(BackupTest, ImportingAgainAddsNothingAlsoAfterTheProgramMovedTheMessages)
{
    // All four have the same time, and three the same number, so kind and text have to tell them
    // apart. The draft has no address, and it must still be recognised when the file is imported
    // again.
    std::string file = backup(sms("+79161234567", s_date, 1, "in") + sms("+79161234567", s_date, 2, "out")
        + sms("", s_date, 3, "draft") + sms("+79161234567", s_date, 4, "waiting"));
    EXPECT_EQ(import(file).counts.added, 4);

    phone::SmsImportResult again = import(file);
    EXPECT_EQ(again.counts.added, 0);
    EXPECT_EQ(again.counts.present, 4);

    // The program files what it has read into folders of its own.
    int64_t incoming = make_own_folder(u"Incoming");
    int64_t own_sent = make_own_folder(u"Sent");
    int64_t own_drafts = make_own_folder(u"Drafts");
    {
        std::string error;
        std::unique_ptr<host::StoreDatabase> database = host::StoreDatabase::open(m_device.root() / "store.db", error);
        database->write([&]() -> host::HResult {
            for (auto [from, to] : { std::pair(StandardFolder::Inbox, incoming),
                     std::pair(StandardFolder::SentItems, own_sent), std::pair(StandardFolder::Drafts, own_drafts) }) {
                // The listing is taken once, before the first move out of that folder, so the
                // moves do not disturb the loop. The type 4 message is not moved and stays in the
                // Outbox.
                for (const host::MessageListing& message : messages(from))
                    host::move_message(
                        *database, host::entry_row(database->uid(), host::EntryKind::Message, message.entry_id), to);
            }
            return host::S_OK;
        });
    }
    ASSERT_TRUE(messages(StandardFolder::Inbox).empty());
    // The folders are looked up again because three have been added since the first import. The
    // next import has to find the moved messages in them, or it would file three of the four a
    // second time.
    find_folders();
    again = import(file);
    EXPECT_EQ(again.counts.added, 0);
    EXPECT_EQ(again.counts.present, 4);
    EXPECT_TRUE(messages(StandardFolder::Inbox).empty());
}

TEST_F(BackupTest, AMessageIsTheSameOnlyWithTheSameKindNumberTimeAndText)
{
    // The second message differs from the first only in read flag and contact name, so it is the
    // one present, found within the same file. The last two have the same numbers in another order
    // and count as two messages. Eight less the one repeated gives seven added.
    std::string file = backup(sms("+79161234567", s_date, 1, "ok")
        + sms("+79161234567", s_date, 1, "ok", "read=\"0\" contact_name=\"Other name\"") // the same message
        + sms("+79031112233", s_date, 1, "ok") + sms("+79161234567", s_date + 1, 1, "ok")
        + sms("+79161234567", s_date, 1, "ok!") + sms("+79161234567", s_date, 2, "ok")
        + sms("+79161234567~+79031112233", s_date, 2, "ok") + sms("+79031112233~+79161234567", s_date, 2, "ok"));
    phone::SmsImportResult result = import(file);
    EXPECT_EQ(result.counts.added, 7);
    EXPECT_EQ(result.counts.present, 1);
}

TEST_F(BackupTest, ADamagedFileFilesWhatCameBeforeTheDamageAndNothingHalf)
{
    std::string body;
    for (int i = 0; i < 5; ++i)
        body += sms("1234567", s_date + i, 1, "message " + std::to_string(i));
    std::string file = backup(body + sms("1234567", s_date + 5, 1, "the last"));
    // The cut falls inside the body text of the sixth message, after "the ", so its element never
    // closes.
    file = file.substr(0, file.find("the last") + 4);
    phone::SmsImportResult result = import(file, 2);
    ASSERT_TRUE(result.damage);
    EXPECT_EQ(result.damage->line, 8);
    EXPECT_EQ(result.read, 5);
    EXPECT_EQ(result.counts.added, 5);
    // Five messages in batches of two give 2 + 2 + 1. The last batch is not full and must still be
    // filed when the reading ends in damage, or message 4 would be lost.
    EXPECT_EQ(result.batches, 3);
    std::vector<host::MessageListing> inbox = messages(StandardFolder::Inbox);
    ASSERT_EQ(inbox.size(), 5u);
    EXPECT_EQ(inbox.back().record.subject, u"message 4");
}

TEST_F(BackupTest, FilesOneBatchPerTransactionAndNothingOfABatchTheStoreRefuses)
{
    std::string body;
    for (int i = 0; i < 7; ++i)
        body += sms("1234567", s_date + i, 1, "m" + std::to_string(i));
    // Seven messages in batches of three: 3 + 3 + 1.
    EXPECT_EQ(import(backup(body), 3).batches, 3);

    // A batch whose last message cannot be filed leaves no message of it.
    host::BulkFolder missing { 999999, { 999999 } };
    std::vector<host::BulkMessage> batch;
    for (int i = 0; i < 3; ++i) {
        host::BulkMessage message;
        // The first two messages go to a real folder and only the third cannot be filed. The
        // failure therefore comes after two that could be filed, and those have to be taken back.
        message.folder = i < 2 ? &m_folders.incoming : &missing;
        message.record.subject = u"refused " + host::to_utf16(std::to_string(i));
        message.record.modified = s_filetime + i;
        message.record.sender_address = u"1234567";
        batch.push_back(message);
    }
    host::BulkCounts counts;
    std::string error;
    EXPECT_FALSE(m_bulk->file(batch, counts, error));
    EXPECT_FALSE(error.empty());
    // The count must match what the store holds after the refusal: no message added, and the Inbox
    // still at the seven of the first import.
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(messages(StandardFolder::Inbox).size(), 7u);
}

TEST_F(BackupTest, SkippedMessagesAreReportedWithTheirLines)
{
    phone::SmsImportResult result = import(backup(
        sms("1234567", s_date, 1, "good") + sms("1234567", s_date, 9, "bad") + "<mms date=\"1\"><parts/></mms>\n"));
    EXPECT_EQ(result.counts.added, 1);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.mms, 1);
    EXPECT_FALSE(result.damage);
    ASSERT_EQ(m_problems.size(), 1u);
    EXPECT_EQ(m_problems[0].line, 4);
}

}
