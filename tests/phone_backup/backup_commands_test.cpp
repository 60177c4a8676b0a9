// phone sms import|export and phone contacts import|export, run as a user
// runs them: the demo device's store and contacts through a backup and back,
// what the commands say, and how they end.
#include "support/phone_tool_test.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Works with two devices: phone runs the tool on the fixture's own device, phone_on on the folder
// it is given. Files and second devices go under m_base.
class BackupCommandsTest : public PhoneToolTest {
protected:
    BackupCommandsTest()
        : PhoneToolTest("pellora-backup")
    {
    }

    ProgramResult phone_on(const fs::path& device, std::vector<std::string> args)
    {
        // The tool's path and the device option must stand before the command words, so they are
        // inserted in front of what the test passes.
        args.insert(args.begin(), { PELLORA_BINARY_DIR "/tools/phone/phone", "--device", device.string() });
        return run_program(args, { "PELLORA_PROGRAM=" + (m_base / "no-program").string() });
    }

    // Binary mode keeps the line ends as given. The stream is a temporary, so the file is flushed
    // and closed when the statement ends, before a command reads it.
    void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    // `sms list` without the entry identifiers, which differ between stores.
    std::multiset<std::string> listing(const fs::path& device)
    {
        // A multiset ignores the order of the rows but still counts two equal messages as two.
        std::multiset<std::string> rows;
        std::istringstream lines(phone_on(device, { "sms", "list" }).out);
        std::string line;
        while (std::getline(lines, line)) {
            // Cuts the second column together with the tab before it: "a", tab, "17", tab, "b"
            // becomes "a", tab, "b". A row needs at least two tabs, otherwise the second substr
            // throws.
            size_t first = line.find('\t');
            size_t second = line.find('\t', first + 1);
            rows.insert(line.substr(0, first) + line.substr(second));
        }
        return rows;
    }

    // Empties the one attribute that may differ between two exports of the same messages, so the
    // rest can be compared byte for byte.
    static std::string without_backup_date(const std::string& text)
    {
        return std::regex_replace(text, std::regex("backup_date=\"[0-9]+\""), "backup_date=\"\"");
    }
};

TEST_F(BackupCommandsTest, TheDemoDeviceGoesThroughABackupAndComesBackTheSame)
{
    ASSERT_TRUE(phone({ "init", "--demo", "--headless" }).end.ok());
    fs::path copy = m_base / "copy";
    // Set up without --demo, so that the messages and contacts found here later come from the
    // backup.
    ASSERT_TRUE(phone_on(copy, { "init", "--headless" }).end.ok());

    ProgramResult exported = phone({ "sms", "export", (m_base / "a.xml").string() });
    ASSERT_TRUE(exported.end.ok()) << exported.err;
    EXPECT_NE(exported.out.find("left out 1 delivery reports"), std::string::npos) << exported.out;
    ASSERT_TRUE(phone({ "contacts", "export", (m_base / "a.vcf").string() }).end.ok());

    ProgramResult imported = phone_on(copy, { "sms", "import", (m_base / "a.xml").string() });
    ASSERT_TRUE(imported.end.ok()) << imported.err;
    ProgramResult contacts = phone_on(copy, { "contacts", "import", (m_base / "a.vcf").string() });
    ASSERT_TRUE(contacts.end.ok()) << contacts.err;
    EXPECT_NE(contacts.out.find("imported 30 contacts: 30 new"), std::string::npos) << contacts.out;

    // Exporting the copy shows what the import lost or altered: the second pair of files must
    // equal the first, apart from the date.
    ASSERT_TRUE(phone_on(copy, { "sms", "export", (m_base / "b.xml").string() }).end.ok());
    ASSERT_TRUE(phone_on(copy, { "contacts", "export", (m_base / "b.vcf").string() }).end.ok());
    EXPECT_EQ(without_backup_date(read_text(m_base / "a.xml")), without_backup_date(read_text(m_base / "b.xml")));
    EXPECT_EQ(read_text(m_base / "a.vcf"), read_text(m_base / "b.vcf"));
    EXPECT_EQ(phone({ "contacts", "list" }).out, phone_on(copy, { "contacts", "list" }).out);

    // The two files agree even about something both exports leave out, so the stores themselves
    // are compared as well. The delivery report, which the first export said it left out, is taken
    // from the original's rows first.
    std::multiset<std::string> original = listing(m_device);
    std::erase_if(
        original, [](const std::string& row) { return row.find("\tdelivery-report\t") != std::string::npos; });
    EXPECT_EQ(listing(copy), original);

    // And importing the same again adds nothing.
    imported = phone_on(copy, { "sms", "import", (m_base / "a.xml").string() });
    EXPECT_TRUE(imported.end.ok());
    // The leading space matters: without it "10 new, " would match too.
    EXPECT_NE(imported.out.find(" 0 new, "), std::string::npos) << imported.out;
    contacts = phone_on(copy, { "contacts", "import", (m_base / "a.vcf").string() });
    EXPECT_NE(contacts.out.find("0 new, 30 already there"), std::string::npos) << contacts.out;
}

TEST_F(BackupCommandsTest, ADamagedBackupIsImportedUpToTheDamageAndTheCommandFails)
{
    ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
    fs::path file = m_base / "cut.xml";
    write(file,
        "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"3\">\n"
        "<sms address=\"+79161234567\" date=\"1709289000000\" type=\"1\" body=\"one\" read=\"1\" />\n"
        "<sms address=\"+79161234567\" date=\"1709289001000\" type=\"1\" body=\"two\" read=\"0\" />\n"
        "<mms date=\"1\"><parts><part text=\"x\"/></parts></mms>\n"
        "<sms address=\"+79161234567\" date=\"1709289002000\" type=\"1\" bo");
    ProgramResult result = phone({ "sms", "import", file.string() });
    EXPECT_TRUE(result.end.exited);
    // Status 1 although two messages were stored: a partial import counts as a failure.
    EXPECT_EQ(result.end.status, 1);
    EXPECT_NE(result.err.find(file.string() + ":6: the file ends before the backup does"), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("imported 2 SMS: 2 new"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("skipped 1 MMS"), std::string::npos) << result.out;
    std::string inbox = phone({ "sms", "list", "--folder", "Inbox" }).out;
    EXPECT_NE(inbox.find("\tone"), std::string::npos);
    EXPECT_NE(inbox.find("\ttwo"), std::string::npos);
    // One of the two messages has read="0", so the unread counter in the registry must stand at 1.
    EXPECT_EQ(phone({ "registry", "get", "HKEY_CURRENT_USER\\System\\State\\Messages\\SMS\\Unread", "Count" }).out,
        "dword 1\n");
}

TEST_F(BackupCommandsTest, TellsWhatIsWrongWithTheCommandOrItsFile)
{
    ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
    // The fourth line has no colon and so is no vCard property; the message expected below names
    // that line.
    write(m_base / "bad.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:A\nnonsense\nEND:VCARD\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 goes with a command given wrongly, such as no FILE or two, and status 1 with a
    // proper command whose file cannot be read, understood or written.
    const Case cases[] = {
        { { "sms", "import" }, 2, "sms import needs one FILE" },
        { { "sms", "import", "a.xml", "b.xml" }, 2, "sms import needs one FILE" },
        { { "sms", "export", "--json", "a.xml" }, 2, "sms export takes no options" },
        { { "contacts", "import" }, 2, "contacts import needs one FILE" },
        { { "sms", "import", (m_base / "missing.xml").string() }, 1, "cannot open" },
        { { "sms", "import", m_base.string() }, 1, "is a folder" },
        { { "contacts", "import", (m_base / "bad.vcf").string() }, 1, "bad.vcf:4: not a property of a card" },
        { { "sms", "export", (m_base / "no" / "such" / "folder.xml").string() }, 1, "cannot write" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ProgramResult result = phone(c.args);
        EXPECT_TRUE(result.end.exited);
        EXPECT_EQ(result.end.status, c.status);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // The failed export must not have made the folders leading to its file.
    EXPECT_FALSE(fs::exists(m_base / "no"));
}

TEST_F(BackupCommandsTest, AnExportReplacesTheOldFileOnlyWhenComplete)
{
    ASSERT_TRUE(phone({ "init", "--demo", "--headless" }).end.ok());
    fs::path file = m_base / "backup.xml";
    write(file, "old");
    ASSERT_TRUE(phone({ "sms", "export", file.string() }).end.ok());
    std::string text = read_text(file);
    // The count is matched by its first digit only, so the number of demo messages is not fixed
    // exactly.
    EXPECT_TRUE(text.starts_with("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"4"))
        << text.substr(0, 100);
    EXPECT_TRUE(text.ends_with("</smses>\n"));
    // A finished export leaves no file with .partial in its name beside the result.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_base))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

}
