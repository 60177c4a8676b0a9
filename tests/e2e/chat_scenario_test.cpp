// A conversation as a user has it, on a demo phone made by the phone tool:
// the chat opened from the list, a reply typed and sent, the transport
// turning it from an outbox message into a sent one, a number that cannot
// be reached answering with a non-delivery report, and a message and then
// the whole chat deleted, with the store and the chat list of the next start
// following. Pellora runs headless with scenario scripts that name what they
// touch and check what the screen shows.
#include "host/text.h"
#include "support/phone_tool_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";
const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A number as the cache file writes it: UTF-16LE code units.
std::string utf16_bytes(const std::string& text)
{
    std::string bytes;
    for (char16_t unit : host::to_utf16(text)) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

// A demo phone with the built program installed, as `phone init --demo`
// makes it.
class ChatScenario : public PhoneToolTest {
protected:
    ChatScenario()
        : PhoneToolTest("pellora-chat-e2e")
    {
    }
    void SetUp() override
    {
        ProgramResult made = run_program({ s_phone, "--device", m_device.string(), "init", "--demo", "--headless" });
        ASSERT_TRUE(made.end.ok()) << made.err;
    }

    // Pellora on the device until the script ends; a failed check is the
    // test's failure, with the line and what the screen showed instead.
    void play(const std::string& name, const std::string& script, std::vector<std::string> environment = {})
    {
        fs::path file = m_base / (name + ".txt");
        std::ofstream(file) << script;
        ProgramResult run = run_program(
            { s_pellora, "--device", m_device.string(), "--headless", "--script", file.string() }, environment);
        EXPECT_TRUE(run.end.ok()) << name << ": " << run.err;
    }

    // A device.ini setting changed as a user edits the file.
    void set_config(const std::string& key, const std::string& value)
    {
        std::string ini = read_text(m_device / "device.ini");
        size_t at = ini.find("\n" + key + " =");
        ASSERT_NE(at, std::string::npos) << key;
        size_t end = ini.find('\n', at + 1);
        ini.replace(at + 1, end - at - 1, key + " = " + value);
        std::ofstream(m_device / "device.ini") << ini;
    }

    std::string sms_list()
    {
        ProgramResult listed = phone({ "sms", "list" });
        EXPECT_TRUE(listed.end.ok()) << listed.err;
        return listed.out;
    }
};

TEST_F(ChatScenario, AReplyGoesOutThroughTheOutboxAndShowsAsSent)
{
    play("send",
        "wait 2\n"
        "sms +79165550123 Are you coming tonight?\n"
        "wait 3\n"
        "check top FormMain\n"
        "check text FormMain/list[0]/body Are you coming tonight?\n"
        "tap FormMain/list[0]\n"
        "wait 1\n"
        "check top FormChat\n"
        "check text FormChat/title +79165550123\n"
        "check rows FormChat/list 1\n"
        "check visible FormChat/list[0]/incoming\n"
        "check text FormChat/symbols 0/160\n"
        "tap FormChat/edit\n"
        "type On my way\n"
        "check text FormChat/symbols 9/160\n"
        "type , \xD0\xB1\xD1\x83\xD0\xB4\xD1\x83\n"
        "check text FormChat/symbols 15/70\n"
        "tap FormChat/btnSend\n"
        "check text FormChat/edit \n"
        "check text FormChat/symbols 0/160\n"
        // The next update finds it in the outbox; the transport sends it
        // after two seconds and the update after that finds it sent.
        "wait 1.5\n"
        "check rows FormChat/list 2\n"
        "check text FormChat/list[1]/body On my way, \xD0\xB1\xD1\x83\xD0\xB4\xD1\x83\n"
        "check visible FormChat/list[1]/outbox\n"
        "wait 4\n"
        "check text FormChat/list[1]/body On my way, \xD0\xB1\xD1\x83\xD0\xB4\xD1\x83\n"
        "check visible FormChat/list[1]/sent\n"
        "check hidden FormChat/list[1]/outbox\n"
        "tap FormChat/btnClose\n"
        "wait 1\n"
        "check top FormMain\n"
        "check text FormMain/list[0]/title +79165550123\n"
        "quit\n");
    std::string listing = sms_list();
    size_t line = listing.find("On my way, буду");
    ASSERT_NE(line, std::string::npos) << listing;
    std::string row
        = listing.substr(listing.rfind('\n', line) + 1, listing.find('\n', line) - listing.rfind('\n', line));
    EXPECT_NE(row.find("Sent"), std::string::npos) << row;
    EXPECT_NE(row.find("+79165550123"), std::string::npos) << row;
}

TEST_F(ChatScenario, AFailedSendKeepsTheTextAndANumberThatCannotBeReachedReports)
{
    set_config("fail_numbers", "+79160000999");
    play("fail",
        "wait 2\n"
        "sms +79160000999 Write me back\n"
        "wait 3\n"
        "tap FormMain/list[0]\n"
        "wait 1\n"
        "check top FormChat\n"
        "tap FormChat/edit\n"
        "type Here I am\n"
        // The phone refuses the first submission: the text stays.
        "tap FormChat/btnSend\n"
        "check text FormChat/edit Here I am\n"
        "check text FormChat/symbols 9/160\n"
        "wait 1\n"
        "check rows FormChat/list 1\n"
        // Accepted the second time, sent, and reported as not delivered.
        "tap FormChat/btnSend\n"
        "check text FormChat/edit \n"
        "wait 6\n"
        "check rows FormChat/list 3\n"
        "check visible FormChat/list[1]/sent\n"
        "check text FormChat/list[2]/body Message to +79160000999 not delivered\n"
        "check visible FormChat/list[2]/incoming\n"
        "quit\n",
        { "PELLORA_FAULTS=store.submit_message:1" });
    std::string listing = sms_list();
    EXPECT_EQ(count_of(listing, "Here I am"), 1u) << listing;
    EXPECT_NE(listing.find("Message to +79160000999 not delivered"), std::string::npos) << listing;
}

TEST_F(ChatScenario, DeletedMessagesAndChatsStayDeletedAfterARestart)
{
    play("delete",
        "wait 2\n"
        // Each arrives in an update of its own: two new chats filed at once
        // would leave the list at the second.
        "sms +79167770001 first of three\n"
        "wait 3\n"
        "sms +79167770001 second of three\n"
        "wait 3\n"
        "sms +79167770001 third of three\n"
        "wait 3\n"
        "sms +79168880002 a chat to delete\n"
        "wait 3\n"
        "check text FormMain/list[1]/body third of three\n"
        "tap FormMain/list[1]\n"
        "wait 1\n"
        "check rows FormChat/list 3\n"
        // The middle message, through the message's menu.
        "tap FormChat/list[1]\n"
        "wait 0.5\n"
        "check top Menu\n"
        "check rows Menu/vlist 4\n"
        "tap Menu/vlist[0]\n"
        "wait 1\n"
        "check top FormChat\n"
        "check rows FormChat/list 2\n"
        "check text FormChat/list[0]/body first of three\n"
        "check text FormChat/list[1]/body third of three\n"
        "tap FormChat/btnClose\n"
        "wait 1\n"
        // The other chat, through the chat's menu and its second level.
        "check text FormMain/list[0]/body a chat to delete\n"
        "tap FormMain/list[0]\n"
        "wait 1\n"
        "tap FormChat/btnMenu\n"
        "wait 0.5\n"
        "check top Menu\n"
        "tap Menu/vlist[2]\n"
        "wait 0.5\n"
        "check rows Menu/vlist 2\n"
        "tap Menu/vlist[0]\n"
        "wait 1\n"
        "check top FormMain\n"
        "check text FormMain/list[0]/body third of three\n"
        "quit\n");
    std::string listing = sms_list();
    EXPECT_NE(listing.find("first of three"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("second of three"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("a chat to delete"), std::string::npos) << listing;

    // The cache keeps the chat that is left and not the deleted one.
    std::string cache = read_text(m_device / "files/Program Files/Pellora/cache");
    EXPECT_NE(cache.find(utf16_bytes("+79167770001")), std::string::npos);
    EXPECT_EQ(cache.find(utf16_bytes("+79168880002")), std::string::npos);

    // The next start knows the chats from the cache alone.
    play("after",
        "wait 2\n"
        "check top FormMain\n"
        "check text FormMain/list[0]/title +79167770001\n"
        "check text FormMain/list[0]/body third of three\n"
        "tap FormMain/list[0]\n"
        "wait 1\n"
        "check rows FormChat/list 2\n"
        "check text FormChat/list[0]/body first of three\n"
        "check text FormChat/list[1]/body third of three\n"
        "quit\n");
}

}
