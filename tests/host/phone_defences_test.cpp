// The phone tool against what a careless or hostile party leaves on the
// device or sends to it: its listings, its installs, its refusals.
#include "support/phone_tool_test.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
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
};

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
