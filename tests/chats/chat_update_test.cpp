/*
 * Runs ChatModel against a simulated device and message store, from listing the folders to moving
 * messages into the program's own ones. Tests deliver or send messages, call update_chats and
 * compare chats, events, log, registry, cache and folder contents. The listing that follows a move
 * can be stale: such an update reopens the store and returns false, so a later message may need a
 * second call. Waiting in the outbox is played out on a virtual clock, which the test moves
 * forward itself.
 */
#include "chats/types/number_key.h"
#include "chats_fixture.h"
#include "host/clock.h"
#include "store/message_operations.h"

#include <algorithm>

namespace {

// Joins the texts in the order of the messages, so one comparison checks both content and order.
std::string texts_of(const Chat& chat)
{
    std::string text;
    for (const Message& message : chat.messages)
        text += (text.empty() ? "" : "|") + host::to_utf8(message.text);
    return text;
}

class ChatUpdate : public ChatsTest { };

TEST_F(ChatUpdate, AnEmptyStoreWithoutCacheGivesNoChats)
{
    // Making the model already starts it, so the log holds one update before the test calls any.
    ChatModel& chats = model();
    std::string log = take_log();
    EXPECT_NE(
        log.find("кэш пуст - в этом случае, если есть смс-ки в наших папках, их надо взять\n"), std::string::npos);
    EXPECT_NE(log.find("update_chats false false\n"), std::string::npos);
    EXPECT_FALSE(chats.update_chats(false, true, nullptr));
    EXPECT_FALSE(chats.update_chats(true, true, nullptr));
    EXPECT_EQ(chats.chat_count(), 0);
    // With no chats there is nothing to save, and no empty file is left behind.
    EXPECT_FALSE(cache_exists());
}

TEST_F(ChatUpdate, TwoMessagesFromOneNumberMakeOneChatInTimeOrder)
{
    // The later message is delivered first and the two spellings of the number differ, so both the
    // sorting by time and the common key are put to the test.
    deliver(u"+79161234567", u"second", 20);
    deliver(u"8 916 123-45-67", u"first", 10);
    ChatModel& chats = model();
    EventRecorder events(chats);
    take_log();

    EXPECT_TRUE(chats.update_chats(true, true, nullptr));
    // Each event is shown as kind@index. Both messages are appended, at 0 and 1 within the chat,
    // before the chat itself is announced at position 0 of the list.
    EXPECT_EQ(events.text(), "4@0 4@1 1@0");
    ASSERT_EQ(chats.chat_count(), 1);
    const Chat& chat = *chats.chat(0);
    EXPECT_EQ(chat.key, u"1234567");
    EXPECT_EQ(texts_of(chat), "first|second");
    EXPECT_EQ(chat.unread, 2);
    ASSERT_NE(chats.pending_alert(), nullptr);
    // Both messages are unread; the alert is for the later one.
    EXPECT_EQ(chats.pending_alert()->text, u"second");
    EXPECT_EQ(chats.id_pool(FolderKind::Incoming).size(), 2u);
    EXPECT_EQ(registry_dword(host::RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Unread"), 2u);

    // Read in the store, and moved out of the inbox into the own folder.
    EXPECT_EQ(count_in(folder(host::StandardFolder::Inbox)), 0u);
    std::vector<host::MessageListing> moved = admin().messages(own_folder(u"Pellora/Incoming"));
    ASSERT_EQ(moved.size(), 2u);
    for (const host::MessageListing& message : moved)
        EXPECT_TRUE(message.record.flags & host::MSGFLAG_READ);
    // The record filed keeps the unread flag it arrived with.
    EXPECT_TRUE(chat.messages[0].unread());
    EXPECT_TRUE(cache_exists());

    std::string log = take_log();
    // Each search starts where the last line was found, so the order of the steps is checked too.
    // The cache is saved before the messages are moved. Lines that end in a duration are given
    // only up to the colon, as the figure varies.
    const char* const lines[]
        = { "update_chats true true\n", "scan_folder 0 true size:2\n", " find new ids id_pul_size:2 time:",
              " refresh outbox:", " read sms sms_pul_size:2 time:", " push_back:0 first\n", " push_back:0 second\n",
              " fill chat_pul time:", "save cache:1 chats\n", " modify chats time:", " move sms time:" };
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n in \n" << log;
        if (found != std::string::npos)
            at = found;
    }

    // Nothing new: no events, no change.
    events.clear();
    EXPECT_FALSE(chats.update_chats(true, true, nullptr));
    EXPECT_EQ(events.text(), "");
    // Nobody took the alert of the first update, yet it does not survive the next one.
    EXPECT_EQ(chats.pending_alert(), nullptr);
}

TEST_F(ChatUpdate, ANewMessageForTheChatAtPositionFiveMovesItToTheTop)
{
    // Times 100 to 106 put the last number on top, so key 0000001 ends up at position 5.
    for (int i = 0; i < 7; ++i)
        deliver(u"+7916000000" + std::u16string(1, char16_t(u'0' + i)), u"hello", 100 + i, true);
    ChatModel& chats = model();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    EXPECT_EQ(keys_of(chats), "0000006 0000005 0000004 0000003 0000002 0000001 0000000");

    deliver(u"+79160000001", u"again", 50, true); // older than every other, filed late
    EventRecorder events(chats);
    // The inbox's row cache still names the messages moved out: the first
    // listing after the move is stale and makes the update reopen the store.
    take_log();
    EXPECT_FALSE(chats.update_chats(true, true, nullptr));
    EXPECT_NE(take_log().find(" read again0\n"), std::string::npos);
    EXPECT_EQ(events.text(), "");
    ASSERT_TRUE(chats.update_chats(true, true, nullptr));
    // The chat leaves position 5, receives its second message and comes back at position 0. A
    // listener sees the three steps in that order.
    EXPECT_EQ(events.text(), "3@5 4@1 1@0");
    EXPECT_EQ(events.events()[1].chat, chats.chat(0));
    // The new message has time 50 against 100 and more, so the chat is on top because it was filed
    // into last and not because of its time.
    EXPECT_EQ(keys_of(chats), "0000001 0000006 0000005 0000004 0000003 0000002 0000000");
    EXPECT_EQ(chats.pending_alert(), nullptr) << "a read message raises no alert";
}

TEST_F(ChatUpdate, AMessageSentToThreeNumbersIsFiledInThreeChatsAndMovedOnce)
{
    sent({ u"+79161111111", u"+79162222222", u"+79163333333" }, u"party", 10);
    ChatModel& chats = model();
    take_log();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    EXPECT_NE(take_log().find(" recipients:3\n"), std::string::npos);
    ASSERT_EQ(chats.chat_count(), 3);
    for (const auto& chat : chats.chats()) {
        ASSERT_EQ(chat->messages.size(), 1u);
        const Message& message = chat->messages[0];
        // Each chat gets a copy of the message cut down to its own recipient.
        ASSERT_EQ(message.recipients.size(), 1u);
        EXPECT_EQ(number_key(message.recipients[0].number), chat->key);
        EXPECT_EQ(chat->unread, 0);
    }
    // The three copies stand for one entry in the store, so there is one identifier to remember
    // and one message to move.
    EXPECT_EQ(chats.id_pool(FolderKind::Sent).size(), 1u);
    EXPECT_EQ(count_in(folder(host::StandardFolder::SentItems)), 0u);
    EXPECT_EQ(count_in(own_folder(u"Pellora/Sent")), 1u);
}

TEST_F(ChatUpdate, ADeliveryReportGoesToTheChatOfTheNumberItNames)
{
    deliver(u"+79161234567", u"hi", 10, true);
    // The message class at the end marks this as a delivery report; the sender is only the message
    // centre.
    deliver(u"SMSC", u"Message to +7 916 123-45-67 delivered", 20, false, u"", u"REPORT.IPM.SMStext.DR");
    ChatModel& chats = model();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    ASSERT_EQ(chats.chat_count(), 1);
    EXPECT_EQ(chats.chat(0)->key, u"1234567");
    ASSERT_EQ(chats.chat(0)->messages.size(), 2u);
    EXPECT_EQ(chats.chat(0)->messages[1].report, 1);
    // The first message arrived read, so the report alone is counted.
    EXPECT_EQ(chats.chat(0)->unread, 1);
    ASSERT_NE(chats.pending_alert(), nullptr);
    EXPECT_EQ(chats.pending_alert()->report, 1);
}

TEST_F(ChatUpdate, AnOutboxMessageWaitsThenComesBackAsSent)
{
    // The delay belongs to the configuration of the device, so the device is made anew before the
    // model opens its store.
    make_device([](host::DeviceConfig& config) { config.transport_delay = 60; });
    host::use_virtual_clock(true);
    ChatModel& chats = model();
    ASSERT_NE(chats.standard_folder(FolderKind::Drafts), nullptr);
    // The message is created in the Drafts folder and handed over from there, which is why that
    // folder must exist.
    ASSERT_TRUE(send_sms(*chats.standard_folder(FolderKind::Drafts), { u"+79161234567" }, u"on my way"));
    EventRecorder events(chats);

    ASSERT_TRUE(chats.update_chats(true, true, nullptr));
    ASSERT_EQ(chats.chat_count(), 1);
    ASSERT_EQ(chats.chat(0)->messages.size(), 1u);
    EXPECT_EQ(chats.chat(0)->messages[0].kind, FolderKind::Outbox);
    EXPECT_EQ(chats.id_pool(FolderKind::Outbox).size(), 1u);
    take_log();

    // Two rounds show that waiting changes nothing however often the update runs: no events and no
    // second copy of the message.
    for (int round = 0; round < 2; ++round) {
        events.clear();
        EXPECT_FALSE(chats.update_chats(true, true, nullptr));
        std::string log = take_log();
        // The number is the folder kind, 3 for Outbox; the inbox gives 0 in the same line.
        EXPECT_NE(log.find(" read again3\n"), std::string::npos) << log;
        EXPECT_NE(log.find("create folder Pellora\n"), std::string::npos) << "the store is opened again";
        EXPECT_EQ(events.text(), "");
        EXPECT_EQ(chats.chat(0)->messages.size(), 1u);
    }

    // The clock moves in milliseconds and the delay is in seconds: 61000 against 60 takes the
    // message just past its wait.
    host::advance_clock(61000);
    events.clear();
    ASSERT_TRUE(chats.update_chats(true, true, nullptr));
    host::use_virtual_clock(false);
    ASSERT_GE(events.events().size(), 1u);
    // The outbox copy goes first, ahead of any event about the message filed as sent.
    EXPECT_EQ(events.events()[0].kind, ChatEventKind::MessageRemoved);
    EXPECT_EQ(events.events()[0].index, 0);
    EXPECT_TRUE(chats.id_pool(FolderKind::Outbox).empty());
    // Searched for by key and not taken from the old position: the outbox message was the only one
    // in the chat, so neither place nor object is assumed to have survived.
    int chat = chats.find_chat(u"1234567");
    ASSERT_GE(chat, 0);
    const std::vector<Message>& messages = chats.chat(chat)->messages;
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
        [](const Message& m) { return m.kind == FolderKind::Sent && m.text == u"on my way"; }));
    EXPECT_TRUE(
        std::none_of(messages.begin(), messages.end(), [](const Message& m) { return m.kind == FolderKind::Outbox; }));
}

// What a screen sees of the chat when it hears that a message left it: the
// row it binds again at that index must show the next message, not the one
// that went.
class RemovalWitness : public ChatListener {
public:
    explicit RemovalWitness(ChatModel& model)
        : m_model(model)
    {
        model.add_listener(this);
    }
    // The model keeps a bare pointer to its listener, so the witness has to be destroyed before
    // the model.
    ~RemovalWitness() override { m_model.remove_listener(this); }

    void on_chat_event(const ChatEvent& event) override
    {
        if (event.kind != ChatEventKind::MessageRemoved)
            return;
        const std::vector<Message>& messages = event.chat->messages;
        // When the last message went, the index equals the new size and there is no row to show.
        seen.push_back(
            size_t(event.index) < messages.size() ? host::to_utf8(messages[size_t(event.index)].text) : "(end)");
    }

    std::vector<std::string> seen;

private:
    ChatModel& m_model;
};

TEST_F(ChatUpdate, AMessageThatLeftTheOutboxIsGoneWhenTheListenersHearOfIt)
{
    make_device([](host::DeviceConfig& config) { config.transport_delay = 60; });
    host::use_virtual_clock(true);
    deliver(u"+79161234567", u"see you", 10, true);
    ChatModel& chats = model();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    ASSERT_TRUE(send_sms(*chats.standard_folder(FolderKind::Drafts), { u"+79161234567" }, u"on my way"));
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    // The outbox message is the newest; a later one from the network comes
    // after it, so the outbox one is not the last row.
    deliver(u"+79161234567", u"hurry", 2000000000, true);
    // Called twice with the results ignored, because the first call may only find a stale listing
    // and reopen the store.
    chats.update_chats(true, false, nullptr);
    chats.update_chats(true, false, nullptr);
    ASSERT_EQ(texts_of(*chats.chat(0)), "see you|on my way|hurry");

    RemovalWitness witness(chats);
    host::advance_clock(61000);
    ASSERT_TRUE(chats.update_chats(true, true, nullptr));
    host::use_virtual_clock(false);
    // The outbox message stood at index 1, and after its removal that index holds the next text.
    // An event sent before the removal would have shown the outbox message itself.
    EXPECT_EQ(witness.seen, (std::vector<std::string> { "hurry" }));
}

TEST_F(ChatUpdate, ProgressRunsThroughReadingFilingAndMoving)
{
    for (int i = 0; i < 120; ++i)
        deliver(u"+7916555000" + std::u16string(1, char16_t(u'0' + i % 10)), u"m", i, true);
    ChatModel& chats = model();
    ProgressRecorder progress;
    ASSERT_TRUE(chats.update_chats(true, false, &progress));
    const std::vector<double>& values = progress.values;
    // One value for each message read, one for each message filed and one for each batch moved:
    // 243 in all.
    ASSERT_EQ(values.size(), 120u + 120u + 3u);
    EXPECT_DOUBLE_EQ(values.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // Reading covers 0 to 0.1 and reports before each message, so its last value stays just below
    // 0.1 and filing begins exactly there.
    EXPECT_DOUBLE_EQ(values[119], 0.1 * 119 / 120);
    EXPECT_DOUBLE_EQ(values[120], 0.1);
    EXPECT_DOUBLE_EQ(values[239], 0.1 * 119 / 120 + 0.1);
    // Moved in batches of 50, 50 and 20.
    EXPECT_DOUBLE_EQ(values[240], 0.8 * 50 / 120 + 0.2);
    EXPECT_DOUBLE_EQ(values[241], 0.8 * 100 / 120 + 0.2);
    EXPECT_DOUBLE_EQ(values[242], 1.0);
    EXPECT_EQ(count_in(own_folder(u"Pellora/Incoming")), 120u);
}

TEST_F(ChatUpdate, ProgressEndsBelowOneWhileAMessageWaitsInTheOutbox)
{
    make_device([](host::DeviceConfig& config) { config.transport_delay = 600; });
    host::use_virtual_clock(true);
    deliver(u"+79161234567", u"hi", 10, true);
    ChatModel& chats = model();
    ASSERT_TRUE(send_sms(*chats.standard_folder(FolderKind::Drafts), { u"+79035551234" }, u"later"));
    ProgressRecorder progress;
    ASSERT_TRUE(chats.update_chats(true, false, &progress));
    host::use_virtual_clock(false);
    ASSERT_FALSE(progress.values.empty());
    // Two messages are new but the one in the outbox stays where it is, so one of two is moved:
    // 0.8 * 1 / 2 + 0.2 = 0.6. A caller must not wait for 1.0 as the sign of the end.
    EXPECT_DOUBLE_EQ(progress.values.back(), 0.8 * 1 / 2 + 0.2);
}

TEST_F(ChatUpdate, AnUnreadableMessageIsNotFiledButMovedWithTheOthers)
{
    deliver(u"+79161234567", u"fine", 10, true);
    // Has no sender, so no chat could be found for it. It enters neither a chat nor the pool, but
    // it leaves the inbox with the rest and is not met there again.
    host::NewMessage broken;
    broken.record.subject = u"no sender";
    broken.record.modified = at(11);
    file_in(folder(host::StandardFolder::Inbox), broken);
    ChatModel& chats = model();
    take_log();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    EXPECT_NE(take_log().find(" can't read0\n"), std::string::npos);
    EXPECT_EQ(chats.chat_count(), 1);
    EXPECT_EQ(chats.id_pool(FolderKind::Incoming).size(), 1u);
    EXPECT_EQ(count_in(folder(host::StandardFolder::Inbox)), 0u);
}

TEST_F(ChatUpdate, AModelWithoutCacheRebuildsTheChatsFromTheOwnFolders)
{
    deliver(u"+79161234567", u"one", 10, true);
    deliver(u"MTS", u"balance", 20, true);
    model().update_chats(true, false, nullptr);
    drop_model();
    // Removed only after the model is gone, so that the next one starts without a cache and has to
    // read the own folders.
    std::filesystem::remove(cache_file());
    ChatModel& chats = model();
    EXPECT_EQ(keys_of(chats), "MTS 1234567");
}

TEST_F(ChatUpdate, StartDropsCachedMessagesTheStoreNoLongerHas)
{
    deliver(u"+79161111111", u"old", 10, true);
    deliver(u"+79161111111", u"new", 30, true);
    deliver(u"+79162222222", u"gone", 20, true);
    ChatModel& chats = model();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    ASSERT_EQ(keys_of(chats), "1111111 2222222");
    // Deleted in the store without the cache knowing.
    chats.delete_message(chats.chat(0)->messages[1]);
    chats.delete_message(chats.chat(1)->messages[0]);

    {
        // The recorder must leave before the restart below drops this model.
        ChatModel& again = restart();
        ASSERT_EQ(keys_of(again), "1111111 2222222");
        // The cache holds kinds and identifiers without texts, so a message loaded from it is not
        // read yet.
        EXPECT_FALSE(again.chat(0)->messages[1].loaded());
        EventRecorder events(again);
        take_log();
        // Compares the cached messages with the store: the first chat loses one of two, the second
        // loses its only one and disappears.
        again.start(nullptr);
        EXPECT_EQ(events.text(), "") << "the start sends no events";
        EXPECT_EQ(keys_of(again), "1111111");
        ASSERT_EQ(again.chat(0)->messages.size(), 1u);
        EXPECT_EQ(again.chat(0)->messages[0].text, u"old");
        // The last message of a chat is read from the store at the start, so the list has a text
        // and a time to show.
        EXPECT_FALSE(again.chat(0)->messages[0].time_text.empty());
        std::string log = take_log();
        // The corrected list is saved at once, which the third model below confirms by loading it.
        EXPECT_NE(log.find("save cache:1 chats\n"), std::string::npos);
        EXPECT_NE(log.find("сохранность чатов:"), std::string::npos);
        EXPECT_NE(log.find("update_chats:"), std::string::npos);
        EXPECT_NE(log.find("load_contacts:"), std::string::npos);
    }

    ChatModel& third = restart();
    EXPECT_EQ(keys_of(third), "1111111");
}

TEST_F(ChatUpdate, DeleteMessageRemovesItFromTheStoreAndThePool)
{
    deliver(u"+79161234567", u"one", 10, true);
    deliver(u"+79161234567", u"two", 20, true);
    ChatModel& chats = model();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    // A copy, so that the identifier is at hand for the checks after the deletion.
    Message doomed = chats.chat(0)->messages[0];
    chats.delete_message(doomed);
    EXPECT_FALSE(chats.pool_contains(FolderKind::Incoming, doomed.id));
    EXPECT_EQ(chats.id_pool(FolderKind::Incoming).size(), 1u);
    EXPECT_EQ(count_in(own_folder(u"Pellora/Incoming")), 1u);
    EXPECT_EQ(chats.chat(0)->messages.size(), 2u) << "the chats are the caller's";
}

TEST_F(ChatUpdate, EnsureLoadedReadsOnceAndGivesTheTexts)
{
    deliver(u"+79161234567", u"one", 10, true);
    ChatModel& chats = model();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    Message known;
    // The identifier alone is enough: the text and the date come from the store.
    known.id = chats.chat(0)->messages[0].id;
    EXPECT_TRUE(chats.ensure_loaded(known));
    EXPECT_EQ(known.text, u"one");
    EXPECT_FALSE(known.date_text.empty());
    Message empty;
    EXPECT_FALSE(chats.ensure_loaded(empty));
    Message unknown;
    // An identifier the store does not know is reported by false, the same as an empty one.
    unknown.id = EntryId("nothing", 7);
    EXPECT_FALSE(chats.ensure_loaded(unknown));
}

TEST_F(ChatUpdate, TheUnreadTotalIsTheSumOfTheChats)
{
    deliver(u"+79161111111", u"a", 10);
    deliver(u"+79162222222", u"b", 20);
    deliver(u"+79162222222", u"c", 30);
    ChatModel& chats = model();
    ASSERT_TRUE(chats.update_chats(true, false, nullptr));
    EXPECT_EQ(registry_dword(host::RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Unread"), 3u);
    // Chat 0 is 2222222 with two unread messages, so 1 of the 3 remains. Changing the field does
    // not touch the registry; the total is written only on request.
    chats.chat(0)->unread = 0;
    chats.write_unread_total();
    EXPECT_EQ(registry_dword(host::RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Unread"), 1u);
}

// A chat made while nobody listens takes the messages read for it whole;
// with listeners every message is appended and told. Both must file alike:
// the same chats in the same order with the same messages, unread counts,
// alert and log, also for messages of equal times and a message sent twice
// to one number.
TEST_F(ChatUpdate, FilingWithAndWithoutListenersGivesTheSameChats)
{
    // Makes 10 filed messages in 5 chats: three each for 1111111 and 2222222, two for 3333333,
    // which is named twice in different spellings, and one each for MTS and 4444444.
    auto fill = [this] {
        deliver(u"+79161111111", u"a1", 10);
        deliver(u"+79162222222", u"b1", 10, true);
        deliver(u"+79161111111", u"a2", 10, true);
        sent({ u"+79163333333", u"+79161111111", u"8 916 333-33-33" }, u"c1", 10);
        deliver(u"+79162222222", u"b2", 5);
        deliver(u"SMSC", u"Message to +7 916 222-22-22 delivered", 12, false, u"SMSC", u"REPORT.IPM.SMStext.DR");
        deliver(u"MTS", u"m1", 1, true);
        sent({ u"+79164444444" }, u"d1", 10);
    };
    // Puts everything that must be alike into one text, including the push_back lines, which show
    // the order of filing. It takes the log, so it can be called only once for each run.
    auto describe = [this](ChatModel& chats) {
        std::string text;
        for (const auto& chat : chats.chats()) {
            text += host::to_utf8(chat->key) + " " + std::to_string(chat->unread) + ":";
            for (const Message& message : chat->messages)
                text += " " + host::to_utf8(message.text) + "/" + std::to_string(message.recipients.size());
            text += "\n";
        }
        text += "alert " + (chats.pending_alert() ? host::to_utf8(chats.pending_alert()->text) : std::string("none"));
        std::string log = take_log();
        for (size_t at = log.find(" push_back:"); at != std::string::npos; at = log.find(" push_back:", at + 1))
            text += "\n" + log.substr(at, log.find('\n', at) - at);
        return text;
    };

    fill();
    ChatModel& quiet = model();
    take_log();
    ASSERT_TRUE(quiet.update_chats(true, false, nullptr));
    std::string without_listeners = describe(quiet);

    // The second run needs the same empty store as the first. Only one model can live at a time,
    // so quiet must not be used from here on.
    make_device({});
    fill();
    ChatModel& told = model();
    EventRecorder events(told);
    take_log();
    ASSERT_TRUE(told.update_chats(true, true, nullptr));
    EXPECT_EQ(describe(told), without_listeners);
    // One event for each filed message and one for each new chat. No chat existed before, so none
    // has to be taken out and put back on top.
    EXPECT_EQ(std::count(events.text().begin(), events.text().end(), '@'), 10 + 5) << events.text();
}

}
