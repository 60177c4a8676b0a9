// A backup of 100,000 messages goes in and out of the store with the memory
// of a backup of a thousand: the phone tool never holds the file or the
// store, only a batch.
#include "support/phone_tool_test.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Far less than the messages themselves take (the file of 100,000 is over
// 30 MB, twice that as UTF-16); what a batch, the parser and SQLite's cache
// take comes on top of the small import's figure either way.
constexpr long s_growth_bound_kib = 8 * 1024;

// Under a sanitizer the allocator holds freed memory back to catch a later
// use of it, so a peak says nothing about the tool's own needs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool s_sanitized = true;
#else
constexpr bool s_sanitized = false;
#endif

class BackupMemoryTest : public PhoneToolTest {
protected:
    BackupMemoryTest()
        : PhoneToolTest("pellora-backup-memory")
    {
    }

    static void generate(const fs::path& file, int count)
    {
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"" << count
            << "\" backup_set=\"generated\" backup_date=\"1709290000000\" type=\"full\">\n";
        char line[512];
        for (int i = 0; i < count; ++i) {
            int correspondent = (i * 7919) % 300;
            std::snprintf(line, sizeof line,
                "  <sms protocol=\"0\" address=\"+7916%07d\" date=\"%lld\" type=\"%d\" subject=\"null\" "
                "body=\"Сообщение %d &#55357;&#56832; до встречи&#10;в шесть\" toa=\"null\" sc_toa=\"null\" "
                "service_center=\"null\" read=\"%d\" status=\"-1\" locked=\"0\" date_sent=\"0\" "
                "contact_name=\"Контакт %d\" />\n",
                correspondent, 1500000000000LL + i * 61000LL, i % 3 == 2 ? 2 : 1, i, i % 40 != 0, correspondent);
            out << line;
        }
        out << "</smses>\n";
    }

    // The phone tool's peak resident memory for one command, in KiB.
    long peak_kib(const fs::path& device, std::vector<std::string> words)
    {
        words.insert(words.begin(), { "--device", device.string() });
        ProgramResult result = phone(words);
        EXPECT_TRUE(result.end.ok()) << words[2] << " " << words[3] << ": " << result.err;
        return result.end.peak_kib;
    }
};

TEST_F(BackupMemoryTest, AHundredThousandMessagesNeedNoMoreMemoryThanAThousand)
{
    if (s_sanitized)
        GTEST_SKIP() << "peak memory under a sanitizer is the sanitizer's";
    fs::path small = m_base / "small";
    fs::path large = m_base / "large";
    ASSERT_TRUE(phone({ "--device", small.string(), "init", "--headless" }).end.ok());
    ASSERT_TRUE(phone({ "--device", large.string(), "init", "--headless" }).end.ok());
    generate(m_base / "small.xml", 1000);
    generate(m_base / "large.xml", 100000);

    long small_import = peak_kib(small, { "sms", "import", (m_base / "small.xml").string() });
    long large_import = peak_kib(large, { "sms", "import", (m_base / "large.xml").string() });
    EXPECT_LT(large_import - small_import, s_growth_bound_kib) << small_import << " KiB, then " << large_import;

    long small_export = peak_kib(small, { "sms", "export", (m_base / "small-out.xml").string() });
    long large_export = peak_kib(large, { "sms", "export", (m_base / "large-out.xml").string() });
    EXPECT_LT(large_export - small_export, s_growth_bound_kib) << small_export << " KiB, then " << large_export;

    // Everything arrived, and a second import of it checks every message
    // against the store within the same bound.
    std::string store = phone({ "--device", large.string(), "store" }).out;
    EXPECT_NE(store.find("Inbox  66667 (1667 unread)"), std::string::npos) << store;
    EXPECT_NE(store.find("Sent Items  33333"), std::string::npos) << store;
    long again = peak_kib(large, { "sms", "import", (m_base / "large.xml").string() });
    EXPECT_LT(again - small_import, s_growth_bound_kib) << again;
}

}
