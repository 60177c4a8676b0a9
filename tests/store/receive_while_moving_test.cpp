/*
 * Delivers messages through separate phone processes while this process lists, reads and moves
 * them out of the same inbox, then checks that each text was read exactly once. A second thread
 * starts the senders one after another, and the main thread alone uses the Reader. The threads
 * share the done flag and the failure list, which is looked at only after the join. A few more
 * passes then pick up what arrived late.
 */
#include "store/message_operations.h"
#include "store/sms_store.h"
#include "store_fixture.h"
#include "support/child_process.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace {

constexpr int s_messages = 1000;
// The last batch may be shorter: 120 listed messages move as 50, 50 and 20.
constexpr size_t s_batch = 50;

// The program's side: lists the inbox the way the update does, reads and
// marks what it has not seen, moves everything listed into its own folder in
// batches, and reopens the store when a listing named a message it already
// had (the row cache outlives the moves).
class Reader {
public:
    Reader() { open_store(m_store, m_standard, m_own); }

    // Answers how many new messages this pass read.
    int pass()
    {
        // This reference is used only before the store is reopened at the end of the pass, which
        // replaces the folder pointers.
        StoreFolder& inbox = *m_standard[kind_index(FolderKind::Incoming)];
        std::vector<EntryId> listed;
        int length = get_length(inbox);
        for (int i = 0; i < length; ++i) {
            EntryId id = get_id(inbox, i);
            if (!id.empty())
                listed.push_back(id);
        }
        bool stale = false;
        int fresh = 0;
        for (const EntryId& id : listed) {
            // A known id comes from an outdated listing. Skipping it keeps its text from being
            // counted twice.
            if (m_known.contains(id)) {
                stale = true;
                continue;
            }
            Message message;
            if (!read_sms(*m_store, id, message))
                continue;
            m_known.insert(id);
            // Counting, where a set would do for presence, makes a message read twice show up as
            // 2.
            ++m_texts[host::to_utf8(message.text)];
            set_sms_read(*m_store, id, 1);
            ++fresh;
        }
        for (size_t first = 0; first < listed.size(); first += s_batch) {
            std::vector<EntryId> batch(
                listed.begin() + long(first), listed.begin() + long(std::min(listed.size(), first + s_batch)));
            move_sms(inbox, batch, *m_own[kind_index(FolderKind::Incoming)]);
        }
        // Reopening waits until the moves are done, because they still work on the old inbox and
        // own folder.
        if (stale) {
            open_store(m_store, m_standard, m_own);
            ++m_reopened;
        }
        return fresh;
    }

    int own_length() { return get_length(*m_own[kind_index(FolderKind::Incoming)]); }
    int inbox_length() { return get_length(*m_standard[kind_index(FolderKind::Incoming)]); }
    const std::map<std::string, int>& texts() const { return m_texts; }
    int reopened() const { return m_reopened; }

private:
    std::unique_ptr<SmsStore> m_store;
    StandardFolders m_standard {};
    OwnFolders m_own;
    // Survives reopening, so a message seen through the old store is still recognised in the new
    // one.
    std::set<EntryId> m_known;
    std::map<std::string, int> m_texts;
    int m_reopened = 0;
};

class ReceiveWhileMovingTest : public StoreTest { };

TEST_F(ReceiveWhileMovingTest, EveryMessageFromAnotherProcessArrivesExactlyOnce)
{
    const std::string phone = PELLORA_BINARY_DIR "/tools/phone/phone";
    ASSERT_TRUE(std::filesystem::exists(phone)) << phone;
    Reader reader;

    std::atomic<bool> done = false;
    std::vector<std::string> failures;
    std::thread radio([&]() {
        for (int i = 0; i < s_messages; ++i) {
            // The number repeats after 37 messages, from +79161000000 to +79161000036, but each
            // text is unique and identifies its message.
            ProgramResult result = run_program({ phone, "--device", device().root().string(), "sms", "receive",
                "--from", "+7916" + std::to_string(1000000 + i % 37), "message " + std::to_string(i) });
            if (!result.end.ok())
                failures.push_back(std::to_string(i) + ": " + result.err);
        }
        // Set after the last sender has finished, so the main loop keeps passing for as long as
        // messages can arrive.
        done = true;
    });
    while (!done)
        reader.pass();
    radio.join();
    // What arrived after the last pass during the run.
    for (int round = 0; round < 4 && reader.inbox_length() > 0; ++round)
        reader.pass();

    // front() is evaluated only when the expectation fails, that is, when the list has an element.
    EXPECT_TRUE(failures.empty()) << failures.front();
    std::map<std::string, int> expected;
    // Comparing whole maps catches a lost text, a repeated one and one that was never sent.
    for (int i = 0; i < s_messages; ++i)
        expected["message " + std::to_string(i)] = 1;
    EXPECT_EQ(reader.texts(), expected);
    EXPECT_EQ(reader.inbox_length(), 0);
    EXPECT_EQ(reader.own_length(), s_messages);
    EXPECT_EQ(unread_count(), 0u);
}

}
