// Picking recipients as a user does it: Pellora started on a demo phone the
// way `pellora --script` runs it, with the screens' test skins; a new
// message to a contact found by the filter, and a reply that goes to two
// copies as well, checked through the scenario's element checks and in the
// phone's store.
#include "host/text.h"
#include "support/child_process.h"
#include "support/phone_tool_test.h"
#include "support/test_skins.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Plays scripts against a demo phone made anew for each test, then reads the phone's message store
// back to confirm what the screens showed. SetUp creates the device first and then puts the test
// skins into its program directory, so both are in place before a script starts. A test passes its
// script to run_script, asserts that the run ended well, and only then looks for the sent text
// with messages_with, which goes through the phone tool.
class ContactsScenario : public PhoneToolTest {
protected:
    ContactsScenario()
        : PhoneToolTest("pellora-contacts")
    {
    }
    void SetUp() override
    {
        run_phone({ "init", "--demo", "--headless" });
        std::string error;
        ASSERT_TRUE(install_test_skins(m_device / "files" / "Program Files" / "Pellora", m_base / "sources", error))
            << error;
    }

    // The phone tool with the program it installs.
    std::string run_phone(std::vector<std::string> args)
    {
        // The insertion takes places 0 to 2, so args[3] below is the caller's first word, such as
        // "init" or "sms". Callers must pass at least one argument.
        args.insert(args.begin(), { PELLORA_BINARY_DIR "/tools/phone/phone", "--device", m_device.string() });
        ProgramResult result = run_program(args);
        // A non-fatal check, since ASSERT_TRUE cannot be used in a function that returns a value.
        // After a failure the output is still returned.
        EXPECT_TRUE(result.end.ok()) << args[3] << ": " << result.err;
        return result.out;
    }
    ProgramResult run_script(const std::string& script)
    {
        fs::path file = m_base / "scenario.txt";
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before Pellora opens it.
        std::ofstream(file, std::ios::binary) << script;
        return run_program({ PELLORA_BINARY_DIR "/src/pellora", "--device", m_device.string(), "--headless", "--script",
            file.string() });
    }
    // The lines of `phone sms list` that hold the text.
    std::vector<std::string> messages_with(const std::string& text)
    {
        std::istringstream listing(run_phone({ "sms", "list" }));
        std::vector<std::string> found;
        for (std::string line; std::getline(listing, line);) {
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }
};

TEST_F(ContactsScenario, ANewMessageToAContactPickedByTheFilterHeadsTheChatList)
{
    // The list grows from 14 rows to 15, so the message started a new chat instead of joining an
    // existing one.
    ProgramResult run = run_script(R"(wait 1.5
check top FormMain
check rows FormMain/list 14
tap FormMain/btnNew
wait 0.5
check top FormContacts
check hidden FormContacts/btnWrite
check hidden FormContacts/btnAdd
tap FormContacts/edit
type an
wait 0.3
check rows FormContacts/list 1
check text FormContacts/list[0]/title Anna Schmidt
check text FormContacts/list[0]/number +7 916 200-16-16
check text FormContacts/list[0]/type mobile
check hidden FormContacts/list[0]/checkbox_place
tap FormContacts/list[0]
wait 0.5
check top FormChat
check text FormChat/title Anna Schmidt
tap FormChat/edit
type Hello Anna
tap FormChat/btnSend
wait 1
check text FormChat/edit
tap FormChat/btnClose
wait 0.5
check top FormMain
check rows FormMain/list 15
check text FormMain/list[0]/title Anna Schmidt
check text FormMain/list[0]/body Hello Anna
quit
)");
    ASSERT_TRUE(run.end.ok()) << "status " << run.end.status << ": " << run.err;
    std::vector<std::string> sent = messages_with("Hello Anna");
    // Fatal, because sent[0] below needs a match.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("outgoing"), std::string::npos) << sent[0];
    // The tabs on both sides make the number fill its whole field, so a longer number or a second
    // recipient there would not match.
    EXPECT_NE(sent[0].find("\t+7 916 200-16-16\t"), std::string::npos) << sent[0];
}

TEST_F(ContactsScenario, TwoCopiesAddedToAChatReceiveTheReplyWithIt)
{
    // Three Backspaces clear "tom" before the number is typed. "+49 170 555" already shows btnAdd,
    // an "x" hides it, and after its removal "0000" completes +49 170 5550000.
    ProgramResult run = run_script(R"(wait 1.5
check text FormMain/list[1]/title Dmitry Volkov
tap FormMain/list[1]
wait 0.5
check top FormChat
check hidden FormChat/btnCopy
tap FormChat/btnMenu
wait 0.5
check top Menu
tap Menu/vlist[0]
wait 0.5
check top FormContacts
check visible FormContacts/list[0]/checkbox_place
check visible FormContacts/list[0]/active
check text FormContacts/list[0]/title Dmitry Volkov
tap FormContacts/list[0]
wait 0.2
check visible FormContacts/list[0]/active
tap FormContacts/edit
type tom
wait 0.3
check rows FormContacts/list 2
check text FormContacts/list[0]/type business
check hidden FormContacts/list[0]/checkbox
tap FormContacts/list[0]
wait 0.2
check visible FormContacts/list[0]/checkbox
key Backspace
key Backspace
key Backspace
type +49 170 555
check visible FormContacts/btnAdd
type x
check hidden FormContacts/btnAdd
key Backspace
type 0000
wait 0.3
tap FormContacts/btnAdd
wait 0.3
check text FormContacts/edit
tap FormContacts/btnClose
wait 0.5
check top FormChat
check visible FormChat/btnCopy
check text FormChat/copy_list Tom Becker business; +49 170 5550000
tap FormChat/edit
type Meeting at five
tap FormChat/btnSend
wait 2
quit
)");
    ASSERT_TRUE(run.end.ok()) << "status " << run.end.status << ": " << run.err;
    std::vector<std::string> sent = messages_with("Meeting at five");
    ASSERT_EQ(sent.size(), 1u);
    // With exactly one stored line, all three numbers must stand in it: one message with three
    // recipients, not three messages.
    for (const char* number : { "8-903-555-12-34", "+49 30 8812345", "+49 170 5550000" })
        EXPECT_NE(sent[0].find(number), std::string::npos) << number << " in " << sent[0];
}

}
