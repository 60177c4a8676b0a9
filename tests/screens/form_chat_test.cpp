/*
 * Drives the chat screen together with the chat model and the message store. A test delivers or
 * sends messages, calls update to file them into chats, opens a chat, then types, clicks or
 * performs a menu command. It compares what the screen shows with the model, the store's folders,
 * the log and the broadcast events. Log and events pile up, so they are emptied right before the
 * step under test. The model changes at once but rows follow as frames run, which is why run often
 * comes before the rows are read. After restart_program chats are looked up afresh.
 */
#include "host/faults.h"
#include "screens/chat_screen_fixture.h"
#include "skin/skin_errors.h"
#include "store/message_operations.h"

#include <cstring>

namespace {

// Text that fits the GSM alphabet is counted against 160 characters and other text against 70. The
// euro sign and the bracket count as one character each and keep the limit at 160.
TEST_F(ChatScreen, TheCounterShowsCharactersAgainstTheLimitOfTheirAlphabet)
{
    deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    EXPECT_EQ(form().symbols().text(), u"0/160");

    struct Case {
        const char16_t* typed;
        const char16_t* counter;
    };
    const Case cases[] = {
        { u"Hello", u"5/160" },
        { u"\u043F\u0440\u0438\u0432\u0435\u0442", u"6/70" },
        { u"\u20AC", u"1/160" },
        { u"[", u"1/160" },
        { u"twelve chars", u"12/160" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.typed));
        // The box is emptied first, or the typed text would be added to that of the case before.
        form().edit().set_text(u"");
        type(c.typed);
        EXPECT_EQ(form().symbols().text(), c.counter);
        // The chat's unsent text follows the box as it is typed, with no closing or sending
        // needed.
        EXPECT_EQ(chat_for(u"+79161234567").unsent_text, c.typed);
    }

    // One Cyrillic letter more turns 5/160 into 6/70.
    form().edit().set_text(u"");
    type(u"Hello");
    EXPECT_EQ(form().symbols().text(), u"5/160");
    type(u"\u044F");
    EXPECT_EQ(form().symbols().text(), u"6/70");
    // Taking the Cyrillic letter away must bring back 160, so the limit has to be worked out from
    // the whole text after each change and not kept from the worst case.
    KeyEvent backspace { int(KeyCode::Backspace), true, true };
    application().on_key(backspace);
    EXPECT_EQ(form().symbols().text(), u"5/160");
}

// The messages are delivered out of order on purpose: the list follows their times, not their
// arrival. In the markers "i" stands for an incoming message and "s" for a sent one.
TEST_F(ChatScreen, MessagesShowInTimeOrderWithASeparatorBeforeEachNewDay)
{
    deliver(u"+79161234567", u"third", may_2025(4, 9, 0), true);
    deliver(u"+79161234567", u"first", may_2025(3, 10, 0), true);
    sent({ u"+79161234567" }, u"second", may_2025(3, 11, 0));
    update();
    open(chat_for(u"+79161234567"));

    ASSERT_EQ(form().list().count(), 3);
    EXPECT_EQ(bodies(), "first|second|third");
    EXPECT_EQ(markers(), "isi");
    std::vector<bool> separators;
    for (int32_t index = 0; index < 3; ++index)
        separators.push_back(row(index)->day_node().visible());
    // The first row has a separator because no row comes before it, the second shares its day, and
    // the third starts 4 May.
    EXPECT_EQ(separators, (std::vector<bool> { true, false, true }));
    EXPECT_EQ(row(0)->day().text(), u"03.05.2025");
    EXPECT_EQ(row(2)->day().text(), u"04.05.2025");
    EXPECT_EQ(row(0)->time().text(), u"10:00");
    EXPECT_EQ(row(1)->time().text(), u"11:00");
    EXPECT_EQ(form().title().text(), u"+79161234567");
}

// 23:59 and 0:01 are two minutes apart, so the separator must come from comparing calendar days. A
// rule based on the time between messages would leave it out.
TEST_F(ChatScreen, MessagesAMinuteApartAcrossMidnightAreSeparated)
{
    deliver(u"+79161234567", u"late", may_2025(3, 23, 59), true);
    deliver(u"+79161234567", u"early", may_2025(4, 0, 1), true);
    update();
    open(chat_for(u"+79161234567"));
    ASSERT_NE(row(1), nullptr);
    EXPECT_TRUE(row(1)->day_node().visible());
    EXPECT_EQ(row(1)->day().text(), u"04.05.2025");
}

TEST_F(ChatScreen, TheListOpensAtTheNewestMessageOfALongChat)
{
    // The times are a minute apart, so the order is fixed and message 199 is the newest.
    for (int i = 0; i < 200; ++i)
        deliver(u"+79161234567", u"message " + host::to_utf16(std::to_string(i)), may_2025(3, 10, 0) + i * 60, true);
    update();
    open(chat_for(u"+79161234567"));
    EXPECT_EQ(form().list().count(), 200);
    ASSERT_NE(row(199), nullptr);
    EXPECT_EQ(row(199)->body().text(), u"message 199");
    EXPECT_EQ(row(0), nullptr) << "only the rows on screen exist";
    // The newest row must end within the list's lower edge, so it is shown whole and not just
    // begun.
    int32_t bottom = form().list().item_top(form().list().item_count() - 1) + row(199)->height();
    EXPECT_LE(bottom, form().list().y() + form().list().height());
}

// The chat's own number is a recipient already, so it is left out of the line. A copy shows its
// name and label, or its number when it has no name, with "; " between entries: "Anna mobile;
// 555".
TEST_F(ChatScreen, TheCopyLineNamesEverySelectedNumberButTheChatsOwn)
{
    deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
    update();
    // A one-word translation table shows that the label is the translated "Copy" with a colon
    // added by the screen.
    Properties::TranslationTable table { { u"Copy", u"\u041A\u043E\u043F\u0438\u044F" } };
    properties().replace_translations(table, u"\\Program Files\\Pellora\\russian.lng");
    open(chat_for(u"+79161234567"));
    EXPECT_FALSE(form().copy_button().visible()) << "no copies";
    EXPECT_EQ(form().copy_list().text(), u"");
    EXPECT_EQ(commands(menu(u"Chat")), "AddRecipients AddContact DeleteChat Cancel");

    add_copy(u"Anna", u"+79165550001", u"mobile");
    add_copy(u"", u"555");
    form().refill();
    run(0.1);
    EXPECT_TRUE(form().copy_button().visible());
    EXPECT_EQ(form().copy_list().text(), u"Anna mobile; 555");
    EXPECT_EQ(form().copy_label().text(), u"\u041A\u043E\u043F\u0438\u044F:");
    // With copies selected, the first entry changes from AddRecipients to ModifyRecipients.
    EXPECT_EQ(commands(menu(u"Chat")), "ModifyRecipients AddContact DeleteChat Cancel");

    click(form().copy_button());
    form().perform(u"ModifyRecipients");
    // The copy button and the menu command each ask the picker once, both with true; Forward asks
    // with false.
    EXPECT_EQ(m_picker.picks, (std::vector<bool> { true, true }));
}

TEST_F(SlowTransport, SendingGoesToEveryRecipientAndComesBackAsSent)
{
    deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    add_copy(u"Anna", u"+79165550001", u"mobile");
    form().refill();
    type(u"On my way");
    take_log();

    click(form().send_button());
    // The log gives the number of recipients, then each number closed by a semicolon, then the
    // text. The chat's own number comes before the copy.
    EXPECT_EQ(take_log(), "send sms: 2:+79161234567;+79165550001;body:On my way\nafter send\n");
    EXPECT_EQ(form().edit().text(), u"");
    EXPECT_EQ(form().symbols().text(), u"0/160");
    EXPECT_EQ(chat_for(u"+79161234567").unsent_text, u"");

    // The update files it from the outbox; the transport sends it later.
    update();
    run(2);
    EXPECT_EQ(form().list().count(), 2);
    EXPECT_EQ(markers(), "io");
    EXPECT_EQ(bodies(), "hi|On my way");
    // The clock has to move on before the transport sends; until then the message keeps its outbox
    // marker "o".
    host::advance_clock(31000);
    update();
    run(2);
    // Sent, and its delivery report arrived after it (the program asks the
    // phone for delivery reports).
    EXPECT_EQ(markers(), "isi");
    EXPECT_EQ(bodies(), "hi|On my way|Message to +79161234567 delivered");
    // The copy's recipient gets a chat of its own, found by the key of its number, and the sent
    // message must be filed there as well as in the open chat.
    int copy = model().find_chat(number_key(u"+79165550001"));
    ASSERT_GE(copy, 0);
    const std::vector<Message>& copies = model().chat(copy)->messages;
    EXPECT_TRUE(std::any_of(copies.begin(), copies.end(),
        [](const Message& m) { return m.kind == FolderKind::Sent && m.text == u"On my way"; }));
}

// The click must stop before the send begins: not even the "send sms" and "after send" lines are
// logged, and neither the outbox nor the drafts gain a message.
TEST_F(ChatScreen, AnEmptyReplyBoxSendsAndLogsNothing)
{
    deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    take_log();
    click(form().send_button());
    EXPECT_EQ(take_log(), "");
    EXPECT_EQ(count_in(folder(host::StandardFolder::Outbox)), 0u);
    EXPECT_EQ(count_in(folder(host::StandardFolder::Drafts)), 0u);
}

// A failed send must leave the box as it was, so the user can try again without typing the text
// anew.
TEST_F(ChatScreen, AFailedSendKeepsTheText)
{
    deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    type(u"try again");
    take_log();
    host::inject_fault("store.submit_message");
    click(form().send_button());
    // The fault is lifted before the second click, so that one fails for lack of a recipient and
    // nothing else.
    host::clear_faults();
    EXPECT_EQ(take_log(), "send sms: 1:+79161234567;body:try again\nSubmitMessage failed\nafter send\n");
    EXPECT_EQ(form().edit().text(), u"try again");
    EXPECT_EQ(form().symbols().text(), u"9/160");

    // With no recipient at all nothing reaches the store either.
    model().select_by_key(u"");
    take_log();
    // The drafts are compared with their number just before the click and not with zero, so
    // anything the first failed send left there makes no difference.
    size_t drafts = count_in(folder(host::StandardFolder::Drafts));
    click(form().send_button());
    EXPECT_EQ(take_log(), "send sms: 0:body:try again\nafter send\n");
    EXPECT_EQ(form().edit().text(), u"try again");
    EXPECT_EQ(count_in(folder(host::StandardFolder::Drafts)), drafts);
    EXPECT_EQ(count_in(folder(host::StandardFolder::Outbox)), 0u);
}

// The text belongs to the chat and not to the box: opening another chat swaps the box's content,
// and coming back restores it. The counter follows, with 13/160 for "draft for one" and 8/70 for
// the eight Cyrillic letters.
TEST_F(ChatScreen, EachChatKeepsItsUnsentTextInMemoryOnly)
{
    deliver(u"+79161111111", u"one", may_2025(3, 10, 0), true);
    deliver(u"+79162222222", u"two", may_2025(3, 11, 0), true);
    update();
    open(chat_for(u"+79161111111"));
    type(u"draft for one");
    open(chat_for(u"+79162222222"));
    EXPECT_EQ(form().edit().text(), u"");
    type(u"\u0447\u0435\u0440\u043D\u043E\u0432\u0438\u043A");
    open(chat_for(u"+79161111111"));
    EXPECT_EQ(form().edit().text(), u"draft for one");
    EXPECT_EQ(form().symbols().text(), u"13/160");
    click(form().close_button());
    EXPECT_EQ(model().selection_key(), u"");
    EXPECT_EQ(application().top_form(), &m_main);

    // A new screen (after a language change) finds the texts in the chats.
    m_form.reset();
    open(chat_for(u"+79162222222"));
    EXPECT_EQ(form().edit().text(), u"\u0447\u0435\u0440\u043D\u043E\u0432\u0438\u043A");
    EXPECT_EQ(form().symbols().text(), u"8/70");

    // Not in the cache, so a restart forgets them.
    model().save_cache();
    std::string cache = cache_bytes();
    // These are the bytes of "draft" as UTF-16, low byte first. The length of 10 is given because
    // the zero bytes would otherwise end the search string after "d"; it takes in the literal's
    // closing zero as the high byte of "t".
    EXPECT_EQ(cache.find("d\0r\0a\0f\0t", 0, 10), std::string::npos);
    restart_program();
    EXPECT_EQ(chat_for(u"+79161111111").unsent_text, u"");
    EXPECT_EQ(chat_for(u"+79162222222").unsent_text, u"");
}

// Reloading the skin must put back the text, its counter and the place for typing: "nce" joins the
// end of "half a sente", and the chat's unsent text grows with it.
TEST_F(ChatScreen, ASkinLoadedAgainKeepsTheTextBeingTyped)
{
    deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    type(u"half a sente");
    properties().send_reload_skin();
    run(0.1);
    EXPECT_EQ(form().edit().text(), u"half a sente");
    EXPECT_EQ(form().symbols().text(), u"12/160");
    type(u"nce");
    EXPECT_EQ(chat_for(u"+79161234567").unsent_text, u"half a sentence");
}

TEST_F(ChatScreen, AForwardedTextTakesPrecedenceOverTheUnsentText)
{
    deliver(u"+79161111111", u"pass this on", may_2025(3, 10, 0), true);
    deliver(u"+79162222222", u"two", may_2025(3, 11, 0), true);
    update();
    open(chat_for(u"+79162222222"));
    type(u"left here");
    open(chat_for(u"+79161111111"));
    // The click on a row chooses the message that later commands act on; Forward then takes its
    // text into the model.
    form().on_item_click(form().list(), 0);
    EXPECT_EQ(form().selected_message(), 0);
    form().perform(u"Forward");
    EXPECT_EQ(model().forward_text(), u"pass this on");
    EXPECT_EQ(m_picker.picks, (std::vector<bool> { false }));

    open(chat_for(u"+79162222222"));
    EXPECT_EQ(form().edit().text(), u"pass this on");
    // Opening a chat uses the forwarded text up, so the next chat opened won't receive it too. It
    // also replaces "left here" as this chat's unsent text.
    EXPECT_EQ(model().forward_text(), u"");
    EXPECT_EQ(chat_for(u"+79162222222").unsent_text, u"pass this on");
    EXPECT_EQ(form().symbols().text(), u"12/160");
}

// Resent only fills the box and gives it the focus; sending is left to the user. The run before
// the log is read gives a delayed send the chance to show itself.
TEST_F(ChatScreen, ResentPutsTheTextBackWithoutSending)
{
    sent({ u"+79161234567" }, u"did you get this?", may_2025(3, 10, 0));
    update();
    open(chat_for(u"+79161234567"));
    form().on_item_click(form().list(), 0);
    take_log();
    form().perform(u"Resent");
    EXPECT_EQ(form().edit().text(), u"did you get this?");
    EXPECT_TRUE(form().edit().has_focus());
    EXPECT_EQ(form().symbols().text(), u"17/160");
    run(1);
    EXPECT_EQ(take_log().find("send sms"), std::string::npos);
    EXPECT_EQ(count_in(folder(host::StandardFolder::Outbox)), 0u);
}

TEST_F(ChatScreen, TheMenusOfferTheirEntriesInOrder)
{
    deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    EXPECT_EQ(commands(menu(u"SMS")), "DeleteSMS Forward Resent Cancel");
    // The part after "@" is the style of the entry. ReallyDeleteChat sits in a menu of its own, so
    // deleting a chat takes a second choice.
    EXPECT_EQ(commands(menu(u"DeleteChat")), "ReallyDeleteChat@MenuElementRed Cancel");
    // Names that stand for an action and not for a menu yield no entries.
    EXPECT_EQ(commands(menu(u"Cancel")), "");
    EXPECT_EQ(commands(menu(u"DeleteSMS")), "");
    // Once the chat is tied to a contact, ViewContact takes the place of AddContact.
    chat_for(u"+79161234567").contact_id = 12;
    EXPECT_EQ(commands(menu(u"Chat")), "AddRecipients ViewContact DeleteChat Cancel");
}

TEST_F(ChatScreen, DeletingAMessageDeletesItInTheStoreTheChatAndTheCache)
{
    deliver(u"+79161234567", u"keep", may_2025(3, 10, 0), true);
    deliver(u"+79161234567", u"drop", may_2025(3, 11, 0), true);
    deliver(u"+79161234567", u"also keep", may_2025(4, 9, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    ASSERT_EQ(bodies(), "keep|drop|also keep");
    events().clear();

    form().on_item_click(form().list(), 1);
    form().perform(u"DeleteSMS");
    // An event reads as its kind's number, "@" and an index: here the message at index 1 was
    // removed. The model has already changed at this point, while the rows are read only after
    // run.
    EXPECT_EQ(events().text(), "6@1");
    EXPECT_EQ(chat_for(u"+79161234567").messages.size(), 2u);
    run(1);
    EXPECT_EQ(bodies(), "keep|also keep");
    // "also keep" has moved up to row 1 and still starts a new day after "keep", so its separator
    // must remain.
    EXPECT_TRUE(row(1)->day_node().visible());
    EXPECT_EQ(count_in(own_folder(u"Pellora/Incoming")), 2u);
    EXPECT_EQ(model().id_pool(FolderKind::Incoming).size(), 2u);

    // The index is gone: the menu's action does nothing a second time.
    form().perform(u"DeleteSMS");
    EXPECT_EQ(chat_for(u"+79161234567").messages.size(), 2u);

    // A restart reads the cache again, which shows that the deletion was saved there and not just
    // made in memory.
    restart_program();
    ASSERT_EQ(model().chat_count(), 1);
    EXPECT_EQ(model().chat(0)->messages.size(), 2u);
}

TEST_F(SlowTransport, TheMenusMessageKeepsItsPlaceWhenAnEarlierOneLeaves)
{
    deliver(u"+79161234567", u"first", may_2025(3, 10, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    type(u"waiting");
    click(form().send_button());
    update();
    // This time lies far enough ahead to sort the answer after the message still waiting in the
    // outbox.
    deliver(u"+79161234567", u"answer", 2000000000, true);
    update();
    run(1);
    ASSERT_EQ(bodies(), "first|waiting|answer");

    // The user opens the menu on "answer"; meanwhile the outbox message is
    // sent and leaves its place.
    form().on_item_click(form().list(), 2);
    host::advance_clock(31000);
    update();
    run(1);
    // "answer" has moved from index 2 to 1, and the choice made by the click must move with it.
    // With the old index, DeleteSMS would act on whatever stood at 2 by then, or on nothing.
    ASSERT_EQ(chat_for(u"+79161234567").messages[1].text, u"answer");
    form().perform(u"DeleteSMS");
    std::vector<std::u16string> left;
    for (const Message& message : chat_for(u"+79161234567").messages)
        left.push_back(message.text);
    EXPECT_EQ(std::count(left.begin(), left.end(), u"answer"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), u"waiting"), 1);
    EXPECT_EQ(left.front(), u"first");
}

// The chat with the newer message comes first in the list, so this one is at index 1 and its
// removal reads "3@1". That is the only event: the two messages don't report their own removal.
// The screen lets go of the chat, clears the selection and returns to the main form.
TEST_F(ChatScreen, DeletingTheChatDeletesEveryMessageAndCloses)
{
    deliver(u"+79161234567", u"one", may_2025(3, 10, 0), true);
    sent({ u"+79161234567" }, u"two", may_2025(3, 11, 0));
    deliver(u"+79169999999", u"other", may_2025(3, 12, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    events().clear();
    form().perform(u"ReallyDeleteChat");
    EXPECT_EQ(events().text(), "3@1");
    EXPECT_EQ(model().find_chat(u"1234567"), -1);
    EXPECT_EQ(form().chat(), nullptr);
    EXPECT_EQ(application().top_form(), &m_main);
    EXPECT_EQ(model().selection_key(), u"");
    EXPECT_EQ(count_in(own_folder(u"Pellora/Incoming")), 1u);
    EXPECT_EQ(count_in(own_folder(u"Pellora/Sent")), 0u);
    run(1);

    restart_program();
    EXPECT_EQ(keys_of(model()), "9999999");
}

// One message in the store is shown by three chats. Deleting it from the first chat, or deleting
// the second chat whole, takes away only that chat's copy; the store's message goes when the third
// chat, its last holder, is deleted.
TEST_F(ChatScreen, AMessageWrittenToThreeNumbersStaysInTheOtherChatsUntilItsLastCopyGoes)
{
    sent({ u"+79161111111", u"+79162222222", u"+79163333333" }, u"party at seven", may_2025(3, 10, 0));
    deliver(u"+79162222222", u"coming", may_2025(3, 11, 0), true);
    update();
    ASSERT_EQ(model().chat_count(), 3);
    open(chat_for(u"+79161111111"));
    form().on_item_click(form().list(), 0);
    form().perform(u"DeleteSMS");
    EXPECT_EQ(chat_for(u"+79161111111").messages.size(), 0u);
    EXPECT_EQ(count_in(own_folder(u"Pellora/Sent")), 1u) << "the other chats still show it";
    open(chat_for(u"+79162222222"));
    form().perform(u"ReallyDeleteChat");
    EXPECT_EQ(model().find_chat(u"2222222"), -1);
    EXPECT_EQ(count_in(own_folder(u"Pellora/Incoming")), 0u);
    EXPECT_EQ(count_in(own_folder(u"Pellora/Sent")), 1u) << "the third chat still shows it";
    run(1);

    restart_program();
    ASSERT_EQ(chat_for(u"+79163333333").messages.size(), 1u) << "the cache and the store still agree";
    // After a restart the text is read from the store on demand, so success here shows that the
    // message itself survived and not just its cache entry.
    EXPECT_TRUE(model().ensure_loaded(chat_for(u"+79163333333").messages[0]));
    EXPECT_EQ(chat_for(u"+79163333333").messages[0].text, u"party at seven");
    open(chat_for(u"+79163333333"));
    form().perform(u"ReallyDeleteChat");
    EXPECT_EQ(count_in(own_folder(u"Pellora/Sent")), 0u) << "the last copy takes it out of the store";
    EXPECT_TRUE(model().id_pool(FolderKind::Sent).empty());
}

TEST_F(ChatScreen, AChatHoldingTwoCopiesOfAMessageDeletesItWithTheChat)
{
    // Two numbers of one correspondent: both copies file into one chat.
    sent({ u"+79161111111", u"89161111111" }, u"twice", may_2025(3, 10, 0));
    deliver(u"+79169999999", u"other", may_2025(3, 12, 0), true);
    update();
    ASSERT_EQ(chat_for(u"+79161111111").messages.size(), 2u);
    open(chat_for(u"+79161111111"));
    form().on_item_click(form().list(), 0);
    form().perform(u"DeleteSMS");
    EXPECT_EQ(count_in(own_folder(u"Pellora/Sent")), 1u) << "its other copy still shows";
    form().perform(u"ReallyDeleteChat");
    EXPECT_EQ(count_in(own_folder(u"Pellora/Sent")), 0u);
    EXPECT_TRUE(model().id_pool(FolderKind::Sent).empty());
}

TEST_F(ChatScreen, ClosingANeverUsedChatTakesItOffTheList)
{
    deliver(u"+79169999999", u"other", may_2025(3, 12, 0), true);
    update();
    // The chat is put straight into the model with no messages, as if a number had been picked but
    // nothing sent yet.
    model().insert_chat(0, std::make_unique<Chat>(Chat { {}, u"Anna", u"+79161234567", u"1234567", -1, 0, {} }));
    open(*model().chat(0));
    type(u"not sent");
    events().clear();
    // Unsent text doesn't save a chat without messages: closing removes it, and "3@0" reports the
    // removal at index 0.
    click(form().close_button());
    EXPECT_EQ(events().text(), "3@0");
    EXPECT_EQ(keys_of(model()), "9999999");
    EXPECT_EQ(application().top_form(), &m_main);

    // A chat with messages stays.
    open(chat_for(u"+79169999999"));
    events().clear();
    click(form().close_button());
    EXPECT_EQ(events().text(), "");
    EXPECT_EQ(keys_of(model()), "9999999");
}

TEST_F(ChatScreen, TheScreenFollowsOnlyTheEventsOfItsOwnChat)
{
    deliver(u"+79161234567", u"mine", may_2025(3, 10, 0), true);
    deliver(u"+79169999999", u"theirs", may_2025(3, 11, 0), true);
    update();
    open(chat_for(u"+79161234567"));
    run(1);

    // Without the final true the message arrives unread, so it counts for its own chat while the
    // open one keeps its single row.
    deliver(u"+79169999999", u"theirs again", may_2025(3, 12, 0));
    update();
    run(1);
    EXPECT_EQ(form().list().count(), 1);
    EXPECT_EQ(chat_for(u"+79169999999").unread, 1);

    deliver(u"+79161234567", u"mine again", may_2025(3, 13, 0));
    update();
    run(2);
    EXPECT_EQ(form().list().count(), 2);
    EXPECT_EQ(bodies(), "mine|mine again");
    EXPECT_EQ(chat_for(u"+79161234567").unread, 0) << "read where it arrived";
    // The message for the open chat was read on arrival, so the stored count holds just the one
    // waiting in the other chat.
    EXPECT_EQ(registry_dword(host::RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Unread"), 1u);

    // A contact found for it renames it.
    take_log();
    Chat& chat = chat_for(u"+79161234567");
    chat.name = u"Anna";
    // The event is sent by hand after the name is changed, since changing the field alone tells
    // nobody. The screen must react to it, and the same event for the other chat must leave the
    // log empty.
    model().broadcast({ ChatEventKind::ChatChanged, model().find_chat(chat.key), &chat });
    EXPECT_EQ(take_log(), "FormChat :Anna +79161234567\n");
    EXPECT_EQ(form().title().text(), u"Anna");
    Chat& other = chat_for(u"+79169999999");
    model().broadcast({ ChatEventKind::ChatChanged, model().find_chat(other.key), &other });
    EXPECT_EQ(take_log(), "");
}

TEST_F(ChatScreen, AMessageTheStoreNoLongerHasLeavesTheRestInPlace)
{
    for (int i = 0; i < 5; ++i)
        deliver(u"+79161234567", u"m" + host::to_utf16(std::to_string(i)), may_2025(3, 10, i), true);
    update();
    // Another program deletes one in the middle; the next start knows the
    // chat from the cache alone and reads the messages as they are shown.
    EntryId gone = chat_for(u"+79161234567").messages[2].id;
    // The message is deleted directly in the store, past the model, so the cache goes on listing
    // it. Its id is taken before the restart, while the chat is still at hand.
    ASSERT_TRUE(delete_sms(*model().own_folder(FolderKind::Incoming), gone));
    restart_program();
    events().clear();
    Chat& chat = chat_for(u"+79161234567");
    ASSERT_EQ(chat.messages.size(), 5u);
    // Opening reads the five cached messages, finds that the one at index 2 is gone and drops it
    // from the chat. The reading must then go on at the same index, where "m3" now stands, or a
    // message would be skipped.
    open(chat);
    EXPECT_EQ(form().list().count(), 4);
    EXPECT_EQ(bodies(), "m0|m1|m3|m4");
    EXPECT_EQ(chat.messages.size(), 4u);
    EXPECT_EQ(events().text(), "6@2");
}

// The colour comes from the skin's cursor_color node, #E01010; without that node the caret is
// black.
TEST_F(ChatScreen, TheCaretTakesTheSkinsCursorColour)
{
    model();
    EXPECT_EQ(form().edit().caret_colour(), (Colour { 0xE0, 0x10, 0x10, 255 }));
    // The form goes before the skin is replaced, so the next call to form() builds one from the
    // changed source.
    m_form.reset();
    std::string skin = skin_source("default");
    std::string node = "cursor_color { color = #E01010 }";
    ASSERT_NE(skin.find(node), std::string::npos);
    reinstall_skin(skin.erase(skin.find(node), node.size()));
    EXPECT_EQ(form().edit().caret_colour(), (Colour { 0, 0, 0, 255 }));
}

TEST_F(ChatScreen, AMessageRowNeedsEveryOneOfItsChildren)
{
    // A row needs a chat to be built on, and one without messages is enough because binding is all
    // that is tested.
    model().insert_chat(0, std::make_unique<Chat>(Chat { {}, u"", u"555", u"555", -1, 0, {} }));
    for (const char* child : { "body", "day", "time", "day_node", "incoming", "sent", "drafts", "outbox" }) {
        SCOPED_TRACE(child);
        std::string skin(skin_source("default"));
        // The search starts at the SMSItem node, since other nodes may have children of the same
        // name. The space before and the " {" after keep "day" from matching "day_node".
        size_t at = skin.find(std::string(" ") + child + " {", skin.find("\nSMSItem {"));
        ASSERT_NE(at, std::string::npos);
        // One is added to step over the leading space, so "day" becomes "xday" and the rest of the
        // source stays as it was.
        skin.replace(at + 1, std::strlen(child), std::string("x") + child);
        reinstall_skin(skin);
        try {
            SMSItem row(properties(), model(), *model().chat(0));
            // Reached only if the constructor accepts the skin; the exception expected would have
            // jumped past it.
            ADD_FAILURE() << "bound without " << child;
        } catch (const NodeNotFound& error) {
            EXPECT_EQ(error.text(), u"NodeNotFound: SMSItem/" + host::to_utf16(child));
        }
    }
}

TEST_F(ChatScreen, ASkinWithoutAChildTheScreenNeedsIsRefused)
{
    model();
    const char* const children[] = { "title", "btnCopy", "copy_label", "copy_list", "symbols", "list", "edit",
        "btnSend", "btnMenu", "btnClose" };
    for (const char* child : children) {
        SCOPED_TRACE(child);
        std::string skin(skin_source("default"));
        // Starting at the FormChat node matters for names such as "list" or "title", which other
        // forms can have too.
        size_t at = skin.find(std::string(" ") + child + " {", skin.find("\nFormChat {"));
        ASSERT_NE(at, std::string::npos);
        skin.replace(at + 1, std::strlen(child), std::string("x") + child);
        reinstall_skin(skin);
        try {
            FormChat chat(properties(), model(), m_picker);
            ADD_FAILURE() << "bound without " << child;
        } catch (const NodeNotFound& error) {
            EXPECT_EQ(error.text(), u"NodeNotFound: FormChat/" + host::to_utf16(child));
        }
    }
    std::string skin(skin_source("default"));
    // Nine characters cover the line break and "FormChat", so the " {" after them stays. With the
    // whole form missing the error is NodeNotFoundInSkin, not the NodeNotFound raised for a child.
    skin.replace(skin.find("\nFormChat {"), 9, "\nFormChatX");
    reinstall_skin(skin);
    try {
        FormChat chat(properties(), model(), m_picker);
        ADD_FAILURE() << "bound without FormChat";
    } catch (const NodeNotFoundInSkin& error) {
        EXPECT_EQ(error.text(), u"NodeNotFoundInSkin: FormChat");
    }
}

}

namespace {

// Joins the commands of a menu that is really on screen, without their styles: ReallyDeleteChat
// appears here without the "@MenuElementRed" seen above.
std::string menu_commands(const Menu& menu)
{
    std::string text;
    for (const MenuItem& entry : menu.entries())
        text += (text.empty() ? "" : " ") + host::to_utf8(entry.command);
    return text;
}

// Goes through the same commands as the tests above, but by taps on buttons and rows, so the way
// from a tap to the menu and on to the action is tested too.
TEST_F(ChatScreen, TheMenusOpenFromTheirButtonsAndRowsAndActOnTheChosenEntry)
{
    deliver(u"+79161234567", u"again?", may_2025(3, 10, 0), true);
    deliver(u"+79169999999", u"other", may_2025(3, 12, 0), true);
    update();
    open(chat_for(u"+79161234567"));

    // A message row opens the message's menu.
    tap_row(form().list(), 0);
    ASSERT_TRUE(form().chat_menu().is_shown());
    EXPECT_EQ(menu_commands(form().chat_menu()), "DeleteSMS Forward Resent Cancel");
    run(0.5);
    // Row 2 is Resent, counting from DeleteSMS at 0, so the message's text ends up in the reply
    // box.
    tap_row(form().chat_menu().list(), 2);
    EXPECT_FALSE(form().chat_menu().is_shown());
    EXPECT_EQ(application().top_form(), &form());
    EXPECT_EQ(form().edit().text(), u"again?");

    // The chat's menu, its second level in place, and the chat gone.
    tap(form().menu_button());
    ASSERT_TRUE(form().chat_menu().is_shown());
    EXPECT_EQ(menu_commands(form().chat_menu()), "AddRecipients AddContact DeleteChat Cancel");
    run(0.5);
    // Row 2 is now DeleteChat, which opens a further menu and deletes nothing yet.
    tap_row(form().chat_menu().list(), 2);
    EXPECT_EQ(menu_commands(form().chat_menu()), "ReallyDeleteChat Cancel");
    EXPECT_EQ(form().chat_menu().entries()[0].style, u"MenuElementRed");
    // The three forms are the main screen, the chat and one menu; a second menu pushed on top of
    // the first would make four.
    EXPECT_EQ(application().form_count(), 3) << "the second level replaces the first";
    run(0.5);
    auto* red = dynamic_cast<MenuRow*>(form().chat_menu().list().item_for(0));
    ASSERT_NE(red, nullptr);
    // An entry's style names the skin node its row is built from, which is how the red entry gets
    // its look.
    EXPECT_EQ(red->node_name(), u"MenuElementRed");
    // Confirming closes the menu and the chat screen together and leaves the other chat alone in
    // the list.
    tap_row(form().chat_menu().list(), 0);
    EXPECT_FALSE(form().chat_menu().is_shown());
    EXPECT_EQ(application().top_form(), &m_main);
    EXPECT_EQ(keys_of(model()), "9999999");
}

}
