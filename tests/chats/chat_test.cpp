/*
 * Checks how a chat gets its identity and its place in the list. chat_for_message and
 * chat_for_entry derive name, number and key from a message or a contact entry, and chat_before
 * orders two chats by their last messages, then by key. Neither a store nor a model is needed, so
 * messages are filled in by hand. Messages come together in one chat through the key alone, hence
 * chat_key_for_message has to agree with the key of the chat made for the same message.
 */
#include "chats/types/chat.h"
#include "chats/types/chat_for_message.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

EntryId id(std::string_view text)
{
    return EntryId(text.data(), text.size());
}

// Leaves the flags alone, so the message is not from the owner of the device and the address is
// its sender.
Message received(std::u16string name, std::u16string number, std::u16string text = u"")
{
    Message m;
    m.address = { std::move(name), std::move(number) };
    m.text = std::move(text);
    return m;
}

TEST(ChatForMessage, KeysTheChatByTheOtherEnd)
{
    Message sent;
    sent.flags = Message::flag_from_me | Message::flag_read;
    // Only the first recipient decides here; the second is present to show that it is ignored.
    sent.recipients = { { u"Olga", u"8-903-555-66-77" }, { u"", u"+79161234567" } };

    // A report comes from the message centre, whose number must not become the key: the chat
    // belongs to the number named in the text.
    Message report = received(u"SMSC", u"+70000000000", u"Message to +7 916 123-45-67 delivered");
    report.report = 1;
    Message failed = received(u"SMSC", u"+70000000000", u"Message to +7 916 123-45-67 not delivered");
    failed.report = 2;
    // The text names no number, so the sender is all that is left to key the chat by.
    Message report_without_number = received(u"Network", u"MTS", u"delivered");
    report_without_number.report = 1;
    Message sent_to_nobody;
    sent_to_nobody.flags = Message::flag_from_me;

    struct Case {
        const char* what;
        Message message;
        const char16_t* name;
        const char16_t* number;
        const char16_t* key;
    };
    // A number of more than seven digits is keyed by its last seven, with punctuation dropped:
    // 8-903-555-66-77 gives 5556677. A shorter one such as 0611 and a sender in letters stay
    // whole, and the name serves only where there is no number. The chat keeps a sender's number
    // as it was written, while a number found in a report text loses its spaces and hyphens.
    const Case cases[] = {
        { "received", received(u"Ivan", u"+7 (916) 123-45-67"), u"Ivan", u"+7 (916) 123-45-67", u"1234567" },
        { "sent: the first recipient", sent, u"Olga", u"8-903-555-66-77", u"5556677" },
        { "delivery report: the number in its text", report, u"", u"+79161234567", u"1234567" },
        { "non-delivery report", failed, u"", u"+79161234567", u"1234567" },
        { "report without a number: its sender", report_without_number, u"Network", u"MTS", u"MTS" },
        { "alphanumeric sender", received(u"", u"MTS"), u"", u"MTS", u"MTS" },
        { "name only", received(u"Beeline", u""), u"Beeline", u"", u"Beeline" },
        { "short number", received(u"", u"0611"), u"", u"0611", u"0611" },
        { "sent without recipients", sent_to_nobody, u"", u"", u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chat chat = chat_for_message(c.message);
        EXPECT_EQ(chat.name, c.name);
        EXPECT_EQ(chat.number, c.number);
        EXPECT_EQ(chat.key, c.key);
        EXPECT_EQ(chat_key_for_message(c.message), c.key);
        EXPECT_TRUE(chat.messages.empty());
        EXPECT_EQ(chat.contact_id, -1);
        EXPECT_EQ(chat.unread, 0);
    }
}

TEST(ChatForEntry, CopiesTheEntryAndKeysAKeylessOneByName)
{
    // The key is the fourth field and the contact the fifth; both are copied from the entry.
    NumberEntry contact { u"Ivan Petrov", u"+79161234567", u"mobile", u"1234567", 42, 1 };
    Chat chat = chat_for_entry(contact);
    EXPECT_EQ(chat.name, u"Ivan Petrov");
    EXPECT_EQ(chat.number, u"+79161234567");
    EXPECT_EQ(chat.key, u"1234567");
    EXPECT_EQ(chat.contact_id, 42);
    EXPECT_EQ(chat.unread, 0);
    EXPECT_TRUE(chat.unsent_text.empty());

    // An entry typed by hand may have neither number nor key; without the fallback to the name all
    // such chats would share the empty key.
    NumberEntry typed { u"Ivan", u"", u"", u"", -1, 0 };
    EXPECT_EQ(chat_for_entry(typed).key, u"Ivan");
}

TEST(Chat, DisplayNameFallsBackToTheNumber)
{
    Chat chat;
    chat.number = u"+79161234567";
    EXPECT_EQ(chat.display_name(), u"+79161234567");
    chat.name = u"Ivan";
    EXPECT_EQ(chat.display_name(), u"Ivan");
}

class ChatOrder : public ::testing::Test {
protected:
    static Chat chat(std::u16string key, std::string_view last_id = {}, uint64_t last_time = 0)
    {
        Chat c;
        c.key = std::move(key);
        // Without an identifier the chat gets no message at all, which is how the tests make an
        // empty chat.
        if (!last_id.empty()) {
            Message m;
            m.id = id(last_id);
            m.time = MessageTime::from_file_time(last_time);
            c.messages.push_back(m);
        }
        return c;
    }
};

TEST_F(ChatOrder, TheLaterLastMessageComesFirst)
{
    Chat older = chat(u"9999999", "a", 100);
    Chat newer = chat(u"1111111", "b", 200);
    EXPECT_TRUE(chat_before(newer, older));
    EXPECT_FALSE(chat_before(older, newer));

    // An empty chat compares as a default message: oldest of all.
    Chat empty = chat(u"5555555");
    EXPECT_TRUE(chat_before(older, empty));
    EXPECT_FALSE(chat_before(empty, older));
}

TEST_F(ChatOrder, EqualTimesPutTheGreaterKeyFirst)
{
    // Equal times, different identifiers: the identifiers decide first.
    Chat a = chat(u"2222222", "x", 100);
    Chat b = chat(u"3333333", "yy", 100);
    EXPECT_TRUE(chat_before(b, a));

    // The same last message (one SMS to both) and two empty chats: the key decides.
    Chat first = chat(u"2222222", "same", 100);
    Chat second = chat(u"3333333", "same", 100);
    EXPECT_TRUE(chat_before(second, first));
    EXPECT_FALSE(chat_before(first, second));
    EXPECT_TRUE(chat_before(chat(u"MTS"), chat(u"Beeline")));

    // Chats with equal keys count as equal even though this last message is far later. The key is
    // therefore compared before any time, and neither chat comes before the other.
    Chat twin = chat(u"2222222", "other", 999);
    EXPECT_FALSE(chat_before(first, twin));
    EXPECT_FALSE(chat_before(twin, first));
}

TEST_F(ChatOrder, SortsAListNewestFirst)
{
    std::vector<Chat> chats
        = { chat(u"1", "a", 10), chat(u"2", "s", 30), chat(u"3", "s", 30), chat(u"4", "b", 20), chat(u"5") };
    // Sorting needs a strict order. Chats 2 and 3 share the message of time 30 and the greater key
    // goes first, then come 4 with time 20, 1 with time 10 and the empty 5.
    std::sort(chats.begin(), chats.end(), chat_before);
    std::u16string keys;
    for (const Chat& c : chats)
        keys += c.key;
    EXPECT_EQ(keys, u"32415");
}

}
