/*
 * Pins the format of the chat cache from both sides: bytes put together by hand are compared with
 * what write_cache_file leaves on disk, and parse_cache is fed good and damaged buffers. CacheFile
 * needs only a TempDevice, as the cache is a plain file; failed saves come from injected host
 * faults or from killing a child process in the middle of a save. CacheAcrossRuns drives a whole
 * ChatModel through saving, restarting and loading, and reads the outcome from the chat keys and
 * the log.
 */
#include "chats/chat_cache.h"
#include "chats_fixture.h"
#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shifts out the lowest byte first, so the result does not depend on the byte order of the
// machine: 20001 is 0x4E21 and gives 21 4E 00 00.
std::string le32(int32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char(uint32_t(value) >> (8 * i)));
    return bytes;
}

// Takes an int32_t so that a test can write values a kind must not have: -1 gives FF FF. It also
// serves for single UTF-16 units.
std::string le16(int32_t value)
{
    return std::string { char(value & 0xFF), char((value >> 8) & 0xFF) };
}

// A string as the cache writes it, for lengths below 128.
std::string short_string(std::u16string_view text)
{
    // The prefix counts UTF-16 units, not bytes: a four-letter name gives 04 followed by eight
    // bytes.
    std::string bytes(1, char(text.size()));
    for (char16_t unit : text)
        bytes += le16(unit);
    return bytes;
}

EntryId id_of(std::string_view bytes)
{
    return EntryId(bytes.data(), bytes.size());
}

// Sets only what the cache stores. The key and contact_id keep their defaults, so a key found
// after loading was worked out by the reader and not carried over from here.
std::unique_ptr<Chat> chat_with(
    std::u16string name, std::u16string number, int unread, std::vector<std::pair<FolderKind, std::string>> messages)
{
    auto chat = std::make_unique<Chat>();
    chat->name = std::move(name);
    chat->number = std::move(number);
    chat->unread = unread;
    for (auto& [kind, id] : messages) {
        Message message;
        message.kind = kind;
        message.id = id_of(id);
        chat->messages.push_back(std::move(message));
    }
    return chat;
}

// The cache on its own: a device for the file, no store.
class CacheFile : public ::testing::Test {
protected:
    // A failed ASSERT leaves the test body at once and would skip a clear_faults further down; the
    // destructor still runs and keeps the fault from reaching the next test.
    ~CacheFile() override { host::clear_faults(); }

    std::filesystem::path file() const { return m_device.files() / "Program Files" / "Pellora" / "cache"; }
    bool exists() const { return std::filesystem::exists(file()); }
    std::string bytes() const { return m_device.read_file(file()); }

    bool parse(const std::string& bytes, std::vector<std::unique_ptr<Chat>>& chats)
    {
        // The size goes along with the pointer because a cache is full of zero bytes and cannot be
        // handled as a C string.
        return parse_cache(SharedBytes(bytes.data(), bytes.size()), chats);
    }

    TempDevice m_device;
};

TEST_F(CacheFile, IsWrittenByteForByte)
{
    std::vector<std::unique_ptr<Chat>> chats;
    chats.push_back(
        chat_with(u"Анна", u"+79161234567", 2, { { FolderKind::Incoming, "AB" }, { FolderKind::Sent, "CDE" } }));
    chats.push_back(chat_with(u"", u"MTS", 0, {}));
    chats.push_back(chat_with(std::u16string(200, u'x'), u"", 0, { { FolderKind::Outbox, "Z" } }));
    ASSERT_TRUE(write_cache_file(chats));

    // The version comes first and no number of chats follows it: the chats stand one after another
    // up to the end of the file.
    std::string expected = le32(1);
    // Of the two equal numbers the first is the unread count and the second the number of messages
    // that follow.
    expected += short_string(u"Анна") + short_string(u"+79161234567") + le32(2) + le32(2);
    // Each message is its kind, the length of its identifier and the identifier itself; Incoming
    // is stored as 0 and Sent as 1.
    expected += le16(0) + le16(2) + "AB" + le16(1) + le16(3) + "CDE";
    // The chat without messages is left out; a 200-unit name has the prefix FE C8 00.
    expected += std::string("\xFE\xC8\x00", 3);
    for (int i = 0; i < 200; ++i)
        expected += le16(u'x');
    // An empty number is the single byte 00. After it come unread 0, one message, kind 3 for
    // Outbox and an identifier of one byte.
    expected += short_string(u"") + le32(0) + le32(1) + le16(3) + le16(1) + "Z";
    EXPECT_EQ(bytes(), expected);
    // A save writes under the name with .new and then renames it, so nothing may be left under
    // that name after a success.
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".new"));

    std::vector<std::unique_ptr<Chat>> loaded;
    ASSERT_TRUE(parse(expected, loaded));
    ASSERT_EQ(loaded.size(), 2u);
    // The file holds no keys. The reader takes the last seven digits of the number, here
    // +79161234567.
    EXPECT_EQ(loaded[0]->key, u"1234567");
    EXPECT_EQ(loaded[0]->unread, 2);
    EXPECT_EQ(loaded[0]->messages[1].kind, FolderKind::Sent);
    EXPECT_EQ(loaded[0]->messages[1].id, id_of("CDE"));
    // Without a number the name is the key, at its full length.
    EXPECT_EQ(loaded[1]->key, std::u16string(200, u'x'));
    // The contact is not stored either; -1 stands for none until contacts are matched.
    EXPECT_EQ(loaded[1]->contact_id, -1);
}

TEST_F(CacheFile, LongLengthsUseThreeAndFourBytePrefixes)
{
    std::vector<std::unique_ptr<Chat>> chats;
    chats.push_back(chat_with(std::u16string(40000, u'y'), u"1", 0, { { FolderKind::Incoming, "A" } }));
    ASSERT_TRUE(write_cache_file(chats));
    std::string written = bytes();
    // Offset 4 skips the version. 40000 is 0x9C40, which no longer fits two signed bytes, so the
    // prefix is FD and three bytes, lowest first.
    EXPECT_EQ(written.substr(4, 4), std::string("\xFD\x40\x9C\x00", 4));
    std::vector<std::unique_ptr<Chat>> loaded;
    ASSERT_TRUE(parse(written, loaded));
    EXPECT_EQ(loaded[0]->name.size(), 40000u);
}

// One byte serves up to 127, FE with two bytes up to 0x7FFF, FD with three up to 0x7FFFFF, and FC
// with four above that. Each limit is half of what the bytes could hold because the reader takes
// the length as signed: 0x8000 in two bytes would come back negative.
TEST_F(CacheFile, EachLengthAtAPrefixBoundaryReadsBack)
{
    struct Case {
        size_t length;
        std::string prefix;
    };
    const Case cases[] = {
        { 127, std::string("\x7F", 1) },
        { 128, std::string("\xFE\x80\x00", 3) },
        { 0x7FFF, std::string("\xFE\xFF\x7F", 3) },
        { 0x8000, std::string("\xFD\x00\x80\x00", 4) },
        { 0x7FFFFF, std::string("\xFD\xFF\xFF\x7F", 4) },
        { 0x800000, std::string("\xFC\x00\x00\x80\x00", 5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<std::unique_ptr<Chat>> chats;
        // The last case makes a name of 8388608 units, about 16 MB in the file, so this test is
        // heavier than its neighbours.
        chats.push_back(chat_with(std::u16string(c.length, u'n'), u"1", 0, { { FolderKind::Incoming, "A" } }));
        ASSERT_TRUE(write_cache_file(chats));
        std::string written = bytes();
        EXPECT_EQ(written.substr(4, c.prefix.size()), c.prefix);
        std::vector<std::unique_ptr<Chat>> loaded;
        ASSERT_TRUE(parse(written, loaded));
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->name.size(), c.length);
        EXPECT_EQ(loaded[0]->number, u"1") << "the next field starts right after the name";
    }
}

TEST_F(CacheFile, RejectsWhatIsNotACache)
{
    // Ends after the unread count, so that each case can add its own message count, good or bad.
    const std::string chat_head = short_string(u"Анна") + short_string(u"+79161234567") + le32(0);
    const std::string one_message = le16(0) + le16(2) + "AB";
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
        // An upper bound and not the exact number: whether a chat that broke off halfway is
        // already in the list is left to the reader.
        size_t chats;
    };
    // The message count must lie in 1 to 20000, the kind in 0 to 3, and an identifier needs at
    // least one byte. An empty string is valid only as the plain byte 00: FE 00 00 also says zero
    // but is refused, and FE FF FF reads as -1. In the cut name the prefix 05 promises five units
    // and one follows.
    const Case cases[] = {
        { "only the version", le32(1), true, 0 },
        { "a whole chat", le32(1) + chat_head + le32(1) + one_message, true, 1 },
        { "nothing", "", false, 0 },
        { "version 2", le32(2), false, 0 },
        { "count 0", le32(1) + chat_head + le32(0), false, 1 },
        { "count 20001", le32(1) + chat_head + le32(20001), false, 1 },
        { "no count", le32(1) + chat_head, false, 1 },
        { "a name cut by the end", le32(1) + std::string("\x05", 1) + le16(u'a'), false, 0 },
        { "kind 4", le32(1) + chat_head + le32(1) + le16(4) + le16(2) + "AB", false, 1 },
        { "kind -1", le32(1) + chat_head + le32(1) + le16(-1) + le16(2) + "AB", false, 1 },
        { "identifier length 0", le32(1) + chat_head + le32(1) + le16(0) + le16(0), false, 1 },
        { "identifier cut", le32(1) + chat_head + le32(1) + le16(0) + le16(3) + "AB", false, 1 },
        { "fewer messages than counted", le32(1) + chat_head + le32(2) + one_message, false, 1 },
        { "five length bytes", le32(1) + std::string("\xFB\x01\x00\x00\x00\x00", 6), false, 0 },
        { "a length prefix giving 0", le32(1) + std::string("\xFE\x00\x00", 3), false, 0 },
        { "a negative length", le32(1) + std::string("\xFE\xFF\xFF", 3), false, 0 },
        { "neither name nor number", le32(1) + short_string(u"") + short_string(u"") + le32(0) + le32(1) + one_message,
            false, 0 },
        { "a second chat broken", le32(1) + chat_head + le32(1) + one_message + chat_head, false, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<Chat>> chats;
        EXPECT_EQ(parse(c.bytes, chats), c.loads);
        // What was read before the failure stays for the caller to drop.
        EXPECT_LE(chats.size(), c.chats);
    }
}

TEST_F(CacheFile, KeysFollowTheRuleOfNewMessages)
{
    // An alphanumeric sender is keyed by its address whatever its name; only
    // a chat without a number is keyed by its name.
    std::string bytes = le32(1);
    // Only the first pair spells out its type; the list takes its element type from it and the
    // other braces are converted. The last number has the digits 89161112233, of which the final
    // seven make the key 1112233.
    for (auto [name, number] : { std::pair<std::u16string, std::u16string> { u"МТС Россия", u"MTS" },
             { u"", u"Beeline" }, { u"Typed", u"" }, { u"Иван", u"8 916 111-22-33" } })
        bytes += short_string(name) + short_string(number) + le32(0) + le32(1) + le16(0) + le16(1) + "A";
    std::vector<std::unique_ptr<Chat>> chats;
    ASSERT_TRUE(parse(bytes, chats));
    ASSERT_EQ(chats.size(), 4u);
    EXPECT_EQ(chats[0]->key, u"MTS");
    EXPECT_EQ(chats[1]->key, u"Beeline");
    EXPECT_EQ(chats[2]->key, u"Typed");
    EXPECT_EQ(chats[3]->key, u"1112233");
}

TEST_F(CacheFile, AnEmptyListDeletesTheFile)
{
    std::vector<std::unique_ptr<Chat>> chats;
    chats.push_back(chat_with(u"a", u"1", 0, { { FolderKind::Incoming, "A" } }));
    // The file has to exist first, otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(write_cache_file(chats));
    ASSERT_TRUE(exists());
    chats.clear();
    // Having nothing to save counts as success, although no file is written.
    EXPECT_TRUE(write_cache_file(chats));
    EXPECT_FALSE(exists());
}

// The limit of 20000 belongs to the reader alone: the writer stores whatever count it is given,
// and the whole file is then refused at loading.
TEST_F(CacheFile, AChatOfMoreThan20000MessagesIsWrittenButNotLoaded)
{
    std::vector<std::unique_ptr<Chat>> chats;
    std::vector<std::pair<FolderKind, std::string>> messages(20001, { FolderKind::Incoming, "A" });
    chats.push_back(chat_with(u"a", u"1", 0, messages));
    ASSERT_TRUE(write_cache_file(chats));
    // Version 4, name and number 3 each (a length byte and one unit), unread 4, count 4, then 5
    // for each message: kind 2, length 2, identifier 1. That makes 18 + 100005 = 100023 bytes.
    EXPECT_EQ(bytes().size(), 4u + 3 + 3 + 4 + 4 + 20001u * 5);
    std::vector<std::unique_ptr<Chat>> loaded;
    EXPECT_FALSE(parse(bytes(), loaded));
}

TEST_F(CacheFile, AFailedSaveLeavesNoCache)
{
    // Each chat takes 59 bytes, so the file comes to 23604 bytes. It has to be larger than one
    // block, or the write fault that spares the first block would never strike.
    std::vector<std::unique_ptr<Chat>> chats;
    for (int i = 0; i < 400; ++i)
        chats.push_back(chat_with(u"name", u"+7916" + std::u16string(7, char16_t(u'0' + i % 10)), 0,
            { { FolderKind::Incoming, std::string(13, char('a' + i % 26)) } }));
    for (const char* fault : { "file.write", "file.rename", "file.flush", "file.open" }) {
        SCOPED_TRACE(fault);
        host::clear_faults();
        // Every round starts with a good cache on disk, so that its absence later is the work of
        // the failed save.
        ASSERT_TRUE(write_cache_file(chats));
        ASSERT_TRUE(exists());
        // The disk fills up after the first block, or the rename fails.
        host::inject_fault(fault, std::string_view(fault) == "file.write" ? 1 : -1);
        EXPECT_FALSE(write_cache_file(chats));
        host::clear_faults();
        EXPECT_FALSE(exists()) << "an old cache would hide the messages moved after the save";
        EXPECT_FALSE(std::filesystem::exists(file().string() + ".new"));
    }
}

// A child process saves one of two versions in turn and is killed after a random delay. Whatever
// the moment, the file must be byte for byte one version or the other, never a mixture or a torn
// piece.
TEST_F(CacheFile, ASaveKilledAnywhereLeavesTheOldOrTheNewCache)
{
    // The variant changes the numbers, the unread counts and the messages per chat, so the two
    // files differ even in size: 342004 bytes against 393004. With 3000 chats a save lasts long
    // enough to be hit in the middle.
    auto make = [](int variant) {
        std::vector<std::unique_ptr<Chat>> chats;
        for (int i = 0; i < 3000; ++i) {
            std::vector<std::pair<FolderKind, std::string>> messages;
            for (int m = 0; m < 4 + variant; ++m)
                messages.push_back({ FolderKind(m % 4), std::string(13, char('a' + (i + m) % 26)) });
            chats.push_back(chat_with(u"Chat " + std::u16string(1, char16_t(u'A' + i % 26)),
                u"+7916" + std::u16string(7, char16_t(u'0' + (i + variant) % 10)), variant, messages));
        }
        return chats;
    };
    std::vector<std::unique_ptr<Chat>> versions[2] = { make(0), make(1) };
    std::string complete[2];
    auto started = std::chrono::steady_clock::now();
    // Counts down so that version 0 is the one left on disk, which is what current = 0 below
    // relies on.
    for (int v = 1; v >= 0; --v) {
        ASSERT_TRUE(write_cache_file(versions[v]));
        complete[v] = bytes();
    }
    // Only to spread the kills over the time one save takes.
    long save_us = long(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() / 2);
    // The fixed seed repeats the same sequence of random numbers on each run; where a kill lands
    // still depends on the machine.
    std::mt19937 random(12345);
    int current = 0;
    int saw_new = 0;
    for (int round = 0; round < 300; ++round) {
        int next = 1 - current;
        int pid = start_child([&] {
            write_cache_file(versions[next]);
            return 0;
        });
        // Must come before the kill: with a pid of -1 the signal would go to every process this
        // user may signal. The delay then runs from 0 to one and a half times an average save, to
        // reach the time before, during and after the write.
        ASSERT_GT(pid, 0);
        ::usleep(useconds_t(random() % uint32_t(save_us * 3 / 2 + 1)));
        ::kill(pid, SIGKILL);
        // The child has to be gone before the file is read, or the bytes could still change under
        // the comparison.
        wait_child(pid);
        std::string now = bytes();
        ASSERT_TRUE(now == complete[current] || now == complete[next])
            << "round " << round << ": a cache of " << now.size() << " bytes";
        // When the save got through, the roles swap, so the next round again tries to replace the
        // file with a different one.
        if (now == complete[next]) {
            current = next;
            ++saw_new;
        }
    }
    std::vector<std::unique_ptr<Chat>> loaded;
    EXPECT_TRUE(parse(bytes(), loaded));
    EXPECT_EQ(loaded.size(), 3000u);
    // Recorded and not checked, because how many saves finish in time depends on the speed of the
    // machine.
    RecordProperty("saves completed", saw_new);
}

class CacheAcrossRuns : public ChatsTest { };

TEST_F(CacheAcrossRuns, AnAlphanumericSenderStaysOneChatAfterARestart)
{
    deliver(u"MTS", u"Баланс 10 р.", 10, true, u"МТС Россия");
    deliver(u"Beeline", u"no name", 11, true, u"");
    ASSERT_TRUE(model().update_chats(true, false, nullptr));
    // Newest first: Beeline has time 11 and MTS time 10.
    ASSERT_EQ(keys_of(model()), "Beeline MTS");
    // Throws away the lines written so far, so that the next take_log shows the restart alone.
    take_log();

    ChatModel& chats = restart();
    std::string log = take_log();
    EXPECT_NE(log.find("load cache:2 chats\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("load_cache failed"), std::string::npos);
    EXPECT_EQ(keys_of(chats), "Beeline MTS");
    EXPECT_EQ(chats.id_pool(FolderKind::Incoming).size(), 2u);

    deliver(u"MTS", u"Баланс 5 р.", 20, true, u"МТС Россия");
    chats.update_chats(true, false, nullptr); // the row cache of the moved messages is stale once
    chats.update_chats(true, false, nullptr);
    // The message of time 20 brings MTS to the top. Had the loaded chat been keyed by its name,
    // the message would have opened a third chat instead of becoming the second one in this.
    EXPECT_EQ(keys_of(chats), "MTS Beeline");
    EXPECT_EQ(chats.chat(0)->messages.size(), 2u);
}

TEST_F(CacheAcrossRuns, ABrokenCacheIsDroppedAndTheChatsRebuilt)
{
    deliver(u"+79161234567", u"one", 10, true);
    ASSERT_TRUE(model().update_chats(true, false, nullptr));
    // The first model has to go before the file is damaged: loading happens when the next model is
    // made.
    drop_model();
    std::string bytes = cache_bytes();
    // One byte less cuts the identifier of the last message, the smallest damage the reader has to
    // notice.
    write_cache(bytes.substr(0, bytes.size() - 1));
    take_log();
    ChatModel& chats = model();
    std::string log = take_log();
    EXPECT_NE(log.find("load_cache failed\n"), std::string::npos);
    EXPECT_NE(log.find("кэш пуст"), std::string::npos);
    // The update had already moved the message to the program's own folder, and the rebuild finds
    // it there.
    EXPECT_EQ(keys_of(chats), "1234567");
    EXPECT_EQ(chats.chat(0)->messages.size(), 1u);
}

TEST_F(CacheAcrossRuns, ACountOutOfRangeIsLogged)
{
    // One above the largest count allowed; the rest of the chat is sound, so the count alone
    // causes the refusal.
    write_cache(le32(1) + short_string(u"a") + short_string(u"1") + le32(0) + le32(20001));
    take_log();
    model();
    std::string log = take_log();
    EXPECT_NE(log.find("load_cache counter:20001\n"), std::string::npos) << log;
    // The store holds no messages, so the rebuild that follows a refused cache has nothing to add.
    EXPECT_EQ(model().chat_count(), 0);
}

}
