/*
 * Runs the phone tool as a child process against a throwaway device directory and judges it by
 * exit status, output text and stored data. Each test first runs "init", since the fixture hands
 * out a path at which nothing exists yet, and later commands build on what earlier ones left
 * there. Listings are cut into lines and then into tab-separated fields, which the tests address
 * by position. Two checks go around the tool: the unread count is read from the device's registry
 * in this process, and the damaged store is written and read back as a plain file.
 */
#include "host/device.h"
#include "host/registry.h"
#include "support/child_process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

// The phone tool's store commands, run as the user runs them.
class PhoneStoreCommandsTest : public ::testing::Test {
protected:
    PhoneStoreCommandsTest()
    {
        // mkdtemp replaces the X's in the buffer it is given, so the pattern has to be a mutable
        // string and holds the real name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "pellora-phone-XXXXXX").string();
        EXPECT_TRUE(::mkdtemp(pattern.data()));
        m_root = pattern;
        // Only the unique name is wanted. The directory goes away again so that "init" starts from
        // a path that does not exist.
        std::filesystem::remove(m_root);
    }

    ~PhoneStoreCommandsTest() override
    {
        // unread_count() may have left the device open in this process, so it is closed before its
        // files are deleted. The error_code overload keeps a failed removal from throwing out of
        // the destructor.
        host::Device::close();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    ProgramResult phone(std::vector<std::string> words)
    {
        std::vector<std::string> argv { PELLORA_BINARY_DIR "/tools/phone/phone", "--device", m_root.string() };
        argv.insert(argv.end(), words.begin(), words.end());
        return run_program(argv);
    }

    // A final newline ends the last line and does not start another: "a\nb\n" gives two entries
    // and empty text gives none, while an empty line in the middle is kept. Without a final
    // newline, end is npos and substr simply takes the rest.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            result.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return result;
    }

    // Unlike lines(), this keeps an empty last piece: "a\t" gives two fields and an empty line
    // gives one. A row with an empty last column therefore still has its full number of fields.
    static std::vector<std::string> fields(const std::string& line)
    {
        std::vector<std::string> result;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            result.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                return result;
            start = tab + 1;
        }
    }

    // Reads the count from the registry, not from the tool's output, so it can serve as an
    // independent check. A missing value gives 0xFFFFFFFF, which keeps "not written" apart from a
    // stored zero. The device stays open until the fixture is destroyed.
    uint32_t unread_count()
    {
        std::string error;
        host::Device::open(m_root, error);
        std::optional<host::RegValue> value = host::Registry::the().query(
            host::RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread", u"Count");
        return value ? value->dword : 0xFFFFFFFF;
    }

    std::filesystem::path m_root;
};

TEST_F(PhoneStoreCommandsTest, ADemoDeviceHoldsConversationsInTwoScripts)
{
    ASSERT_TRUE(phone({ "init", "--demo", "--headless" }).end.ok());
    ProgramResult store = phone({ "store" });
    ASSERT_TRUE(store.end.ok()) << store.err;
    std::vector<std::string> tree = lines(store.out);
    ASSERT_FALSE(tree.empty());
    // The e-mail store comes first, so the program has to pass it by.
    EXPECT_EQ(tree.front(), "ActiveSync");
    // The newlines on both sides demand a whole line, so an indented or longer name containing SMS
    // does not count.
    EXPECT_NE(store.out.find("\nSMS\n"), std::string::npos);

    ProgramResult list = phone({ "sms", "list" });
    ASSERT_TRUE(list.end.ok()) << list.err;
    std::vector<std::string> messages = lines(list.out);
    EXPECT_GE(messages.size(), 380u);
    EXPECT_LE(messages.size(), 420u);
    std::set<std::string> numbers;
    int cyrillic = 0;
    int latin = 0;
    int two_recipients = 0;
    int reports = 0;
    int incoming = 0;
    int outgoing = 0;
    int unread = 0;
    std::set<std::string> months;
    for (const std::string& line : messages) {
        // The columns used here are 2 for the flags, 3 for the kind, 4 for the time, 5 for the
        // numbers and 7 for the text.
        std::vector<std::string> f = fields(line);
        ASSERT_EQ(f.size(), 8u) << line;
        const std::string& kind = f[3];
        incoming += kind == "incoming";
        outgoing += kind == "outgoing";
        reports += kind == "delivery-report";
        unread += f[2] == "0x00";
        // The first seven characters of the time are year and month, as in "2024-03".
        months.insert(f[4].substr(0, 7));
        // A message to several recipients joins their numbers with ", ". Such rows and the
        // delivery report stay out of the set, so that it counts single correspondents only.
        if (f[5].find(", ") != std::string::npos)
            ++two_recipients;
        else if (kind != "delivery-report")
            numbers.insert(f[5]);
        // Cyrillic letters are two bytes in UTF-8 starting with 0xD0 or 0xD1.
        bool has_cyrillic = f[7].find('\xD0') != std::string::npos || f[7].find('\xD1') != std::string::npos;
        (has_cyrillic ? cyrillic : latin) += 1;
    }
    EXPECT_EQ(numbers.size(), 15u);
    EXPECT_GT(cyrillic, 100);
    EXPECT_GT(latin, 100);
    EXPECT_GE(two_recipients, 2);
    EXPECT_EQ(reports, 1);
    EXPECT_GT(incoming, 100);
    EXPECT_GT(outgoing, 100);
    EXPECT_GE(months.size(), 4u);
    // The registry's count must agree with the rows listed with flags 0x00, although the two are
    // obtained separately.
    EXPECT_EQ(unread_count(), uint32_t(unread));
}

TEST_F(PhoneStoreCommandsTest, ReceiveFilesAnUnreadSmsWithItsTime)
{
    ASSERT_TRUE(phone({ "init", "--headless", "--tz", "Asia/Kolkata" }).end.ok());
    // The text arrives as two arguments, and the tool has to join them with one space to give
    // "Привет, мир".
    ProgramResult received = phone({ "sms", "receive", "--from", "+79161234567", "--name", "Анна", "--time",
        "2024-03-01T09:00:00Z", "Привет,", "мир" });
    ASSERT_TRUE(received.end.ok()) << received.err;
    EXPECT_EQ(received.out.substr(0, 9), "received ");
    EXPECT_EQ(unread_count(), 1u);

    ProgramResult list = phone({ "sms", "list", "--folder", "inbox" });
    ASSERT_TRUE(list.end.ok()) << list.err;
    std::vector<std::string> f = fields(lines(list.out).at(0));
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[0], "Inbox");
    // The output is "received ", nine characters, then the id and a newline. Taking size minus 10
    // characters from position 9 leaves the bare id.
    EXPECT_EQ(f[1], received.out.substr(9, received.out.size() - 10));
    EXPECT_EQ(f[2], "0x00");
    // 09:00 UTC is 14:30 at the device's offset of +05:30.
    EXPECT_EQ(f[4], "2024-03-01T14:30:00+05:30");
    EXPECT_EQ(f[5], "+79161234567");
    EXPECT_EQ(f[6], "Анна");
    EXPECT_EQ(f[7], "Привет, мир");

    ProgramResult json = phone({ "sms", "list", "--json" });
    ASSERT_TRUE(json.end.ok());
    EXPECT_NE(json.out.find("\"text\": \"Привет, мир\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"time\": \"2024-03-01T14:30:00+05:30\""), std::string::npos);

    // A time without a zone is the device's.
    ASSERT_TRUE(phone({ "sms", "receive", "--from", "1", "--time", "2024-03-01T10:00", "x" }).end.ok());
    EXPECT_NE(phone({ "sms", "list" }).out.find("2024-03-01T10:00:00+05:30"), std::string::npos);
}

TEST_F(PhoneStoreCommandsTest, BadInputGetsOneClearLine)
{
    ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
    // One refused command line: the expected exit status and a piece of text that the error must
    // contain.
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* says;
    };
    // Status 2 goes with a malformed command and status 1 with a well-formed one naming a folder
    // the device lacks. February 30 has the shape of a date but does not exist, so it must be
    // refused and not carried over into March.
    const Case cases[] = {
        { { "sms", "receive", "hello" }, 2, "--from" },
        { { "sms", "receive", "--from", "1" }, 2, "TEXT" },
        { { "sms", "receive", "--from", "1", "--time", "yesterday", "x" }, 2, "--time" },
        { { "sms", "receive", "--from", "1", "--time", "2024-02-30T10:00", "x" }, 2, "--time" },
        { { "sms", "list", "--folder", "Nowhere" }, 1, "no folder Nowhere" },
        { { "sms", "send" }, 2, "unknown sms command" },
        { { "store", "extra" }, 2, "no arguments" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        ProgramResult result = phone(c.words);
        EXPECT_TRUE(result.end.exited);
        EXPECT_EQ(result.end.status, c.status);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Exactly one newline means that no usage text or second message follows the error.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // The refused receives left no unread message behind. A missing count would fail here too, as
    // it reads as 0xFFFFFFFF.
    EXPECT_EQ(unread_count(), 0u);
}

TEST_F(PhoneStoreCommandsTest, ADamagedStoreIsReportedAndKept)
{
    ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
    std::filesystem::path file = m_root / "store.db";
    // The write-ahead log and its index go too, so that SQLite has no leftover pages to apply to
    // the ruined file.
    std::filesystem::remove(m_root / "store.db-wal");
    std::filesystem::remove(m_root / "store.db-shm");
    // resize_file throws if the file is absent, so the test cannot pass by damaging a path the
    // tool does not use.
    std::filesystem::resize_file(file, 0);
    {
        // The temporary stream is destroyed at the end of this statement, so the bytes are written
        // out before the tool starts.
        std::ofstream(file, std::ios::binary) << "not a store";
    }
    ProgramResult result = phone({ "sms", "list" });
    EXPECT_EQ(result.end.status, 1);
    EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
    std::ifstream stream(file, std::ios::binary);
    // The file must keep its exact bytes: a tool that replaced it with a new, empty store would
    // fail here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "not a store");
}

}
