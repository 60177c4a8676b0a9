// A user's own messages and contacts, brought onto a fresh device from an SMS
// backup and a vCard file, and Pellora's first start on it: the imported
// conversations are the chats of its main screen (and of the cache, the
// unread total and the log), as on the demo device, and importing the same
// files again afterwards adds nothing, though the program moved the messages
// into its own folders.
#include "chats/chat_cache.h"
#include "chats/types/chat.h"
#include "chats/types/shared_bytes.h"
#include "host/text.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/phone_tool_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const char* const s_backup
    = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n"
      "<smses count=\"7\" backup_set=\"e2e\" backup_date=\"1709290000000\" type=\"full\">\n"
      "  <sms protocol=\"0\" address=\"+79161234567\" date=\"1709280000000\" type=\"1\" subject=\"null\" "
      "body=\"Привет! Как дела?\" read=\"1\" contact_name=\"Анна\" />\n"
      "  <sms protocol=\"0\" address=\"+79161234567\" date=\"1709280060000\" type=\"2\" subject=\"null\" "
      "body=\"Отлично &#55357;&#56832;\" read=\"1\" contact_name=\"Анна\" />\n"
      "  <sms protocol=\"0\" address=\"+79161234567\" date=\"1709280120000\" type=\"1\" subject=\"null\" "
      "body=\"Увидимся в шесть\" read=\"0\" contact_name=\"Анна\" />\n"
      "  <sms protocol=\"0\" address=\"+79031112233\" date=\"1709270000000\" type=\"1\" subject=\"null\" "
      "body=\"Call me\" read=\"1\" contact_name=\"(Unknown)\" />\n"
      "  <sms protocol=\"0\" address=\"+79031112233~+79161234567\" date=\"1709275000000\" type=\"2\" "
      "subject=\"null\" body=\"Party on Saturday\" read=\"1\" contact_name=\"Bob, Анна\" />\n"
      "  <sms protocol=\"0\" address=\"MTS\" date=\"1709260000000\" type=\"1\" subject=\"null\" "
      "body=\"Баланс: 254,30 р.\" read=\"0\" />\n"
      "  <mms date=\"1709250000000\" msg_box=\"1\" address=\"+79031112233\"><parts>"
      "<part seq=\"0\" ct=\"text/plain\" text=\"a picture\" /></parts></mms>\n"
      "</smses>\n";

const char* const s_cards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Смирнова;Анна;;;\r\nFN:Анна Смирнова\r\n"
                            "TEL;TYPE=CELL:+7 916 123-45-67\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Miller;Bob\r\nTEL;WORK;VOICE:8 903 111-22-33\r\n"
                            "END:VCARD\r\n";

class ImportedDeviceTest : public PhoneToolTest {
protected:
    ImportedDeviceTest()
        : PhoneToolTest("pellora-imported")
    {
    }

    void SetUp() override
    {
        // init installs the skins, languages and help; the program runs from the build.
        ASSERT_TRUE(phone({ "init", "--headless" }).end.ok());
        ASSERT_TRUE(phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" }).end.ok());
        std::ofstream(m_base / "backup.xml", std::ios::binary) << s_backup;
        std::ofstream(m_base / "contacts.vcf", std::ios::binary) << s_cards;
        // What the user sees once the start is over: the main screen with a
        // row per conversation, newest first, named after the contacts.
        std::ofstream(m_base / "start.txt") << "wait 3\n"
                                               "check top FormMain\n"
                                               "check rows FormMain/list 3\n"
                                               "check text FormMain/list[0]/title Анна Смирнова\n"
                                               "check text FormMain/list[0]/body Увидимся в шесть\n"
                                               "check text FormMain/list[1]/title Bob Miller\n"
                                               "check text FormMain/list[1]/body Party on Saturday\n"
                                               "check text FormMain/list[2]/title MTS\n"
                                               "quit\n";
    }

    // A normal start, as when the user taps the program's icon.
    ProgramResult first_start()
    {
        fs::remove(log_file());
        return run_program({ PELLORA_BINARY_DIR "/src/pellora", "--device", m_device.string(), "--headless", "--script",
            (m_base / "start.txt").string() });
    }

    fs::path log_file() const { return m_device / "files" / "Temp" / "Pellora.exe.txt"; }
    std::string log_text() const { return host::to_utf8(log_units(read_text(log_file()))); }

    std::vector<std::unique_ptr<Chat>> cached_chats() const
    {
        std::string bytes = read_text(m_device / "files" / "Program Files" / "Pellora" / "cache");
        std::vector<std::unique_ptr<Chat>> chats;
        EXPECT_TRUE(parse_cache(SharedBytes(bytes.data(), bytes.size()), chats));
        return chats;
    }

    void expect_the_imported_chats()
    {
        struct Expected {
            const char16_t* number;
            int32_t unread;
            std::vector<FolderKind> kinds;
        };
        // Newest conversation first; the message to two people is in both.
        const Expected expected[] = {
            { u"+79161234567", 1, { FolderKind::Sent, FolderKind::Incoming, FolderKind::Sent, FolderKind::Incoming } },
            { u"+79031112233", 0, { FolderKind::Incoming, FolderKind::Sent } },
            { u"MTS", 1, { FolderKind::Incoming } },
        };
        std::vector<std::unique_ptr<Chat>> chats = cached_chats();
        ASSERT_EQ(chats.size(), std::size(expected));
        for (size_t i = 0; i < chats.size(); ++i) {
            SCOPED_TRACE(host::to_utf8(expected[i].number));
            EXPECT_EQ(chats[i]->number, expected[i].number);
            EXPECT_EQ(chats[i]->unread, expected[i].unread);
            std::vector<FolderKind> kinds;
            for (const Message& message : chats[i]->messages)
                kinds.push_back(message.kind);
            EXPECT_EQ(kinds, expected[i].kinds);
        }
        EXPECT_EQ(
            phone({ "registry", "get", "HKEY_CURRENT_USER\\Software\\Korvane\\Pellora", "Unread" }).out, "dword 2\n");
    }
};

TEST_F(ImportedDeviceTest, TheFirstStartShowsTheImportedConversationsAsChats)
{
    ProgramResult contacts = phone({ "contacts", "import", (m_base / "contacts.vcf").string() });
    ASSERT_TRUE(contacts.end.ok()) << contacts.err;
    ProgramResult messages = phone({ "sms", "import", (m_base / "backup.xml").string() });
    ASSERT_TRUE(messages.end.ok()) << messages.err;
    EXPECT_NE(messages.out.find("imported 6 SMS: 6 new"), std::string::npos) << messages.out;

    ProgramResult start = first_start();
    ASSERT_TRUE(start.end.ok()) << start.err;
    std::string log = log_text();
    for (const char* line :
        { "create folder Pellora\n", "update_chats true false\n", " push_back:0 Привет! Как дела?\n",
            " push_back:1 Отлично \xF0\x9F\x98\x80\n", " push_back:0 Увидимся в шесть\n", " push_back:0 Call me\n",
            " push_back:0 Баланс: 254,30 р.\n", " recipients:2\n", "save cache:3 chats\n" }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("a picture"), std::string::npos);
    expect_the_imported_chats();

    // The program moved what it read into its own folders; the same files
    // again find every message and contact there.
    std::string store = phone({ "store" }).out;
    EXPECT_NE(store.find("  Inbox  0\n"), std::string::npos) << store;
    EXPECT_NE(store.find("    Incoming  4\n"), std::string::npos) << store;
    messages = phone({ "sms", "import", (m_base / "backup.xml").string() });
    EXPECT_NE(messages.out.find("imported 6 SMS: 0 new, 6 already in the store"), std::string::npos) << messages.out;
    contacts = phone({ "contacts", "import", (m_base / "contacts.vcf").string() });
    EXPECT_NE(contacts.out.find("0 new, 2 already there"), std::string::npos) << contacts.out;

    start = first_start();
    ASSERT_TRUE(start.end.ok()) << start.err;
    EXPECT_EQ(log_text().find("push_back:"), std::string::npos) << "nothing new to file";
    expect_the_imported_chats();
}

}
