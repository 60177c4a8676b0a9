// The phone tool against what a careless or hostile party leaves on the
// device or sends to it: its listings, its installs, its refusals.
#include "host/device.h"
#include "host/notification.h"
#include "support/phone_tool_test.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PhoneDefences : public PhoneToolTest {
protected:
    PhoneDefences()
        : PhoneToolTest("pellora-phone-defences")
    {
    }

    void init() { ASSERT_TRUE(phone({ "init", "--headless" }).end.ok()); }

    fs::path program() const { return m_device / "files" / "Program Files" / "Pellora" / "Pellora.exe"; }

    // Pellora.exe as a shell script, registered for the unread SMS count as
    // the program registers itself.
    void install_registered_script(const std::string& body)
    {
        {
            std::ofstream script(program());
            script << "#!/bin/sh\n" << body;
        }
        fs::permissions(program(), fs::perms::owner_all);
        std::string error;
        ASSERT_TRUE(host::Device::open(m_device, error)) << error;
        host::NotificationCondition condition { host::RegComparison::Greater, 0xFFFFFFFF, 0 };
        EXPECT_EQ(host::registry_notify_app(host::RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread",
                      u"Count", u"Korvane.Pellora.message", u"\"\\Program Files\\Pellora\\Pellora.exe\" message", u"",
                      0, 0, host::RNAF_NONAMEONCMDLINE, condition),
            host::S_OK);
        host::Device::close();
    }
};

// Waits (with a generous bound) until `file` exists and answers its text.
std::string wait_for_file(const fs::path& file)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return read_text(file);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool has_raw_controls(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F;
    });
}

}

// A sender chooses the text and the name of an SMS; shown raw, an escape
// sequence in them would rewrite the terminal of whoever lists the messages.
TEST_F(PhoneDefences, ListingsShowControlCharactersAsEscapes)
{
    init();
    ProgramResult received = phone(
        { "sms", "receive", "--from", "+79161234567", "--name", "Eve\x1b]0;owned\x07", "hi\x1b[2J\x07there\nnext" });
    ASSERT_TRUE(received.end.ok()) << received.err;
    ProgramResult added = phone({ "contacts", "add", "--first", "Mal\x1b[31m\xc2\x9b", "--mobile", "+79160000000" });
    ASSERT_TRUE(added.end.ok()) << added.err;

    ProgramResult sms = phone({ "sms", "list" });
    ASSERT_TRUE(sms.end.ok()) << sms.err;
    EXPECT_FALSE(has_raw_controls(sms.out)) << sms.out;
    EXPECT_NE(sms.out.find("\tEve\\x1b]0;owned\\x07\thi\\x1b[2J\\x07there\\nnext\n"), std::string::npos) << sms.out;

    ProgramResult contacts = phone({ "contacts", "list" });
    ASSERT_TRUE(contacts.end.ok()) << contacts.err;
    EXPECT_FALSE(has_raw_controls(contacts.out)) << contacts.out;
    EXPECT_NE(contacts.out.find("\tMal\\x1b[31m\\x9b\t"), std::string::npos) << contacts.out;

    // JSON has its own escapes and keeps them.
    ProgramResult json = phone({ "sms", "list", "--json" });
    ASSERT_TRUE(json.end.ok()) << json.err;
    EXPECT_NE(json.out.find("\"text\": \"hi\\u001b[2J\\u0007there\\nnext\""), std::string::npos) << json.out;
}

// The program the unread notification starts lives on after the command: if
// it kept the command's output, `out=$(phone sms receive ...)` would not
// return until that program ended.
TEST_F(PhoneDefences, AProgramTheDeviceStartsHoldsNoneOfTheCommandsStreams)
{
    init();
    fs::path seen = m_base / "seen.txt";
    // The script reads its own descriptors before it redirects anything.
    install_registered_script("in=$(readlink /proc/$$/fd/0)\nout=$(readlink /proc/$$/fd/1)\n"
                              "err=$(readlink /proc/$$/fd/2)\nsession=$(cut -d' ' -f6 /proc/$$/stat)\n"
                              "printf '%s\\n' \"$in\" \"$out\" \"$err\" \"$session\" $$ > "
        + seen.string() + ".part\nmv " + seen.string() + ".part " + seen.string() + "\nexec sleep 20\n");

    ProgramResult received = phone({ "sms", "receive", "--from", "+79161234567", "hello" });
    ASSERT_TRUE(received.end.ok()) << received.err;
    std::vector<std::string> lines = lines_of(wait_for_file(seen));
    ASSERT_EQ(lines.size(), 5u) << read_text(seen);
    ::kill(std::stoi(lines[4]), SIGKILL);
    for (int fd = 0; fd < 3; ++fd)
        EXPECT_EQ(lines[size_t(fd)], "/dev/null") << "descriptor " << fd;
    EXPECT_NE(lines[3], std::to_string(::getsid(0))) << "the program runs in a session of its own";
}
