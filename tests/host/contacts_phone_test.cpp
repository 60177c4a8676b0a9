// The phone tool's contacts and notifications, as a user and the phone's
// notification system would see them.
#include "host/device.h"
#include "host/notification.h"
#include "support/phone_tool_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PhoneContacts : public PhoneToolTest {
protected:
    PhoneContacts()
        : PhoneToolTest("pellora-contacts")
    {
    }
    // The open device is shared by the whole process. A check that fails between open and close
    // leaves its test early, and this keeps the device from staying open for the next one.
    ~PhoneContacts() override { host::Device::close(); }
};

// The plain listing ends each contact with a newline, so this counts contacts.
size_t lines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(PhoneContacts, TheDemoHasAboutThirtyContacts)
{
    ASSERT_TRUE(phone({ "init", "--headless", "--demo" }).end.ok());
    ProgramResult list = phone({ "contacts", "list" });
    ASSERT_TRUE(list.end.ok()) << list.err;
    EXPECT_EQ(lines(list.out), 30u);
    // The columns are id, shown name, first, last and other name, then the phones, with a tab
    // between them and a dash for a name that is not set.
    EXPECT_NE(list.out.find("\tАнна Смирнова\tАнна\tСмирнова\t-\tmobile=+7 916 123-45-67\thome="), std::string::npos);
    EXPECT_NE(list.out.find("\tKorvane Support\t-\t-\tKorvane Support\t"), std::string::npos) << "only the other name";
    // With no name at all the shown name is empty, not a dash, hence the two tabs in a row.
    EXPECT_NE(list.out.find("\t\t-\t-\t-\tmobile="), std::string::npos) << "no name at all";
    ProgramResult json = phone({ "contacts", "list", "--json" });
    ASSERT_TRUE(json.end.ok());
    EXPECT_EQ(json.out.substr(0, 2), "[\n");
    EXPECT_NE(json.out.find("{\"id\": 3, \"name\": \"Мама\", \"first\": \"Мама\", \"last\": null"), std::string::npos);
}

TEST_F(PhoneContacts, AddChangeRemove)
{
    ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
    ProgramResult added = phone({ "contacts", "add", "--first", "Анна", "--mobile", "+79161234567", "--car", "+1" });
    ASSERT_TRUE(added.end.ok()) << added.err;
    EXPECT_EQ(added.out, "added 1\n");
    // Sets one field and clears two in one call. The mobile number is not mentioned and must stay;
    // the shown name then comes from the last name alone.
    ProgramResult changed = phone({ "contacts", "change", "1", "--last", "Smith", "--unset", "car,first" });
    ASSERT_TRUE(changed.end.ok()) << changed.err;
    EXPECT_EQ(phone({ "contacts", "list" }).out, "1\tSmith\t-\tSmith\t-\tmobile=+79161234567\n");
    ASSERT_TRUE(phone({ "contacts", "remove", "1" }).end.ok());
    EXPECT_EQ(phone({ "contacts", "list" }).out, "");
    // An empty list is still valid JSON, while the plain listing prints nothing.
    EXPECT_EQ(phone({ "contacts", "list", "--json" }).out, "[]\n");

    // Status 2 is for a command line that makes no sense, 1 for a proper command that cannot be
    // carried out.
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Contact 1 was removed above, so removing it again gives 1. Unsetting an unknown field of
    // that same missing contact gives 2: the words are checked before the contact is looked up.
    const Case cases[] = {
        { { "contacts" }, 2 },
        { { "contacts", "rename" }, 2 },
        { { "contacts", "remove", "x" }, 2 },
        { { "contacts", "remove", "1" }, 1 },
        { { "contacts", "change", "7", "--first", "a" }, 1 },
        { { "contacts", "change", "1", "--unset", "nickname" }, 2 },
        { { "contacts", "add", "--fax", "1" }, 2 },
        { { "contacts", "add", "--mobile", "" }, 2 },
        { { "contacts", "list", "extra" }, 2 },
    };
    for (const Case& c : cases) {
        ProgramResult result = phone(c.args);
        EXPECT_EQ(result.end.status, c.status) << c.args.back() << ": " << result.err;
        EXPECT_EQ(result.err.rfind("phone: ", 0), 0u) << result.err;
    }
}

TEST_F(PhoneContacts, AReceivedSmsStartsTheRegisteredProgram)
{
    ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
    // A shell script takes the place of the program here and writes down the arguments of each
    // start.
    fs::path program = m_device / "files" / "Program Files" / "Pellora" / "Pellora.exe";
    fs::path starts = m_base / "starts.txt";
    // Each start notes the phase of the test it happened in, so a start by
    // the listing cannot pass for the one the delivery makes.
    fs::path phase = m_base / "phase.txt";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\necho \"$@ $(cat " << phase.string() << ")\" >> " << starts.string() << "\n";
    }
    // A file just written is not executable, and the delivery could not start it.
    fs::permissions(program, fs::perms::owner_all);
    std::string error;
    ASSERT_TRUE(host::Device::open(m_device, error)) << error;
    // Met while the unread count is greater than 0, which the first received message brings about.
    host::NotificationCondition condition { host::RegComparison::Greater, 0xFFFFFFFF, 0 };
    ASSERT_EQ(host::registry_notify_app(host::RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread", u"Count",
                  u"Korvane.Pellora.message", u"\"\\Program Files\\Pellora\\Pellora.exe\" message", u"", 0, 0,
                  host::RNAF_NONAMEONCMDLINE, condition),
        host::S_OK);
    // The phone tool opens the device in processes of its own, so the registration is finished and
    // the device closed before the first of them runs.
    host::Device::close();

    // The stream is a temporary that closes at the end of the statement, so the phase is in the
    // file before the tool starts.
    std::ofstream(phase) << "list";
    ASSERT_TRUE(phone({ "contacts", "list" }).end.ok());
    std::ofstream(phase) << "receive";
    ProgramResult received = phone({ "sms", "receive", "--from", "+79161234567", "hello" });
    ASSERT_TRUE(received.end.ok()) << received.err;
    // 20 s at most, which a loaded machine meets with room to spare.
    for (int i = 0; i < 2000 && read_text(starts).find("receive") == std::string::npos; ++i)
        ::usleep(10000);
    // Comparing the whole text also rules out a second start. The registration's name is not among
    // the arguments, as the flag above asks.
    EXPECT_EQ(read_text(starts), "message receive\n") << "the listing changed nothing and started nothing";
}

}
