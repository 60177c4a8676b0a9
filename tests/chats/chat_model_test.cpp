/*
 * Exercises ChatModel by itself, with no messages in a store: the rule of a single instance, edits
 * by position, lookup by key, broadcasts, the pending alert and the identifier pools. Each test
 * makes its model on the stack and lets it die at the end, which matters because a second living
 * model ends the program; the test of that rule therefore runs in a child process.
 */
#include "chats/chat_model.h"
#include "core/registry_access.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<Chat> chat(std::u16string key)
{
    auto c = std::make_unique<Chat>();
    c->key = std::move(key);
    return c;
}

// Puts a space after each key, the last included, so the expected strings end in one too.
std::u16string keys(const ChatModel& model)
{
    std::u16string text;
    for (const auto& c : model.chats())
        text += c->key + u" ";
    return text;
}

TEST(ChatModel, IsReachableWhileItLives)
{
    EXPECT_EQ(ChatModel::instance(), nullptr);
    {
        ChatModel model;
        EXPECT_EQ(ChatModel::instance(), &model);
    }
    // The destructor must withdraw the pointer, or the model of the next test would count as a
    // second one.
    EXPECT_EQ(ChatModel::instance(), nullptr);
}

TEST(ChatModel, ASecondModelEndsTheProgram)
{
    TempDevice device;
    // The log is off unless this value is set, and it has to be there before the child makes its
    // first model.
    ASSERT_TRUE(reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 1));
    ChildResult result = run_in_child([] {
        ChatModel first;
        ChatModel second;
        return 0;
    });
    // The child must leave through an exit and not a signal. Had the second constructor returned,
    // the status would be 0.
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
    // The first model logged its construction; the second one's last words
    // end the log.
    std::string bytes = device.read_file("files/Temp/Pellora.exe.txt");
    std::string expected;
    // The log is UTF-16 with the low byte first, so each ASCII character is followed by a zero
    // byte.
    for (char c : std::string_view("Gluck: Singleton is already instantiated @ Singleton::Singleton()\n")) {
        expected.push_back(c);
        expected.push_back('\0');
    }
    // The 2 is the byte order mark FF FE. The check also keeps the subtraction below from wrapping
    // round on a short log.
    ASSERT_GE(bytes.size(), expected.size() + 2);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected);
}

TEST(ChatModel, EditsTheListAtPositions)
{
    ChatModel model;
    model.insert_chat(0, chat(u"1111111"));
    model.insert_chat(0, chat(u"2222222"));
    // Position 2 equals the size of the list at this point, so this insert appends.
    model.insert_chat(2, chat(u"3333333"));
    model.insert_chat(1, chat(u"MTS"));
    EXPECT_EQ(keys(model), u"2222222 MTS 1111111 3333333 ");

    Chat* mts = model.chat(1);
    std::unique_ptr<Chat> removed = model.remove_chat(1);
    // The caller receives the very object that was in the list and now owns it; pointers taken
    // earlier stay valid as long as the caller keeps it.
    EXPECT_EQ(removed.get(), mts);
    EXPECT_EQ(keys(model), u"2222222 1111111 3333333 ");
    // Three chats are left at 0 to 2, so position 3 is already outside; that gives null and leaves
    // the list alone.
    EXPECT_EQ(model.remove_chat(3), nullptr);
    EXPECT_EQ(model.chat(-1), nullptr);
    EXPECT_EQ(model.chat(3), nullptr);
}

TEST(ChatModel, FindsTheFirstChatWithExactlyTheKey)
{
    ChatModel model;
    model.insert_chat(0, chat(u"mts"));
    model.insert_chat(1, chat(u"MTS"));
    model.insert_chat(2, chat(u"1234567"));
    model.insert_chat(3, chat(u"MTS"));
    // The key stands at 1 and at 3, and the lower position wins. The lower-case one at 0 does not
    // match, and neither does the tail of a number further down.
    EXPECT_EQ(model.find_chat(u"MTS"), 1);
    EXPECT_EQ(model.find_chat(u"1234567"), 2);
    EXPECT_EQ(model.find_chat(u"234567"), -1);
    EXPECT_EQ(model.find_chat(u""), -1);
}

// Several recorders share one list of calls, so the list shows the order between listeners and not
// just what each one heard.
class RecordingListener final : public ChatListener {
public:
    RecordingListener(int name, std::vector<std::pair<int, ChatEvent>>& calls)
        : m_name(name)
        , m_calls(calls)
    {
    }
    void on_chat_event(const ChatEvent& event) override { m_calls.emplace_back(m_name, event); }

private:
    int m_name;
    std::vector<std::pair<int, ChatEvent>>& m_calls;
};

TEST(ChatModel, BroadcastTellsEveryListenerInRegistrationOrder)
{
    ChatModel model;
    std::vector<std::pair<int, ChatEvent>> calls;
    RecordingListener first(1, calls), second(2, calls), third(3, calls);
    // Registered as 2, 1, 3, so that neither the names nor the order of construction could produce
    // the expected sequence.
    model.add_listener(&second);
    model.add_listener(&first);
    model.add_listener(&third);

    Chat target;
    ChatEvent appended { ChatEventKind::MessageAppended, 4, &target };
    model.broadcast(appended);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_EQ(calls[1].first, 1);
    EXPECT_EQ(calls[2].first, 3);
    for (const auto& call : calls)
        EXPECT_EQ(call.second, appended);

    calls.clear();
    model.remove_listener(&first);
    model.broadcast({ ChatEventKind::ChatRemoved, 5 });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_EQ(calls[1].first, 3);
    // An event built without a chat carries null, so a listener must look at the kind before using
    // the pointer.
    EXPECT_EQ(calls[1].second.chat, nullptr);
    // Pins the number of ChatRemoved, since the event texts of other tests show kinds as numbers.
    EXPECT_EQ(int(calls[1].second.kind), 3);
}

TEST(ChatModel, KeepsThePendingAlertUntilTaken)
{
    ChatModel model;
    EXPECT_EQ(model.pending_alert(), nullptr);
    Message m;
    m.text = u"hello";
    model.set_pending_alert(m);
    ASSERT_NE(model.pending_alert(), nullptr);
    EXPECT_EQ(model.pending_alert()->text, u"hello");

    // Ownership passes to the caller and the slot is emptied, so an alert can be taken once only.
    std::unique_ptr<Message> taken = model.take_pending_alert();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->text, u"hello");
    EXPECT_EQ(model.pending_alert(), nullptr);
    EXPECT_EQ(model.take_pending_alert(), nullptr);
}

TEST(ChatModel, PoolsArePerKind)
{
    ChatModel model;
    EntryId a("a", 1), b("bb", 2);
    // Filling the pool of one kind must leave the others as they are: the same identifier is then
    // found under Sent and not under Incoming.
    model.id_pool(FolderKind::Sent) = { a, b };
    EXPECT_TRUE(model.pool_contains(FolderKind::Sent, b));
    EXPECT_FALSE(model.pool_contains(FolderKind::Incoming, b));
    EXPECT_FALSE(model.pool_contains(FolderKind::Sent, EntryId("c", 1)));
    EXPECT_TRUE(model.id_pool(FolderKind::Outbox).empty());
}

}
