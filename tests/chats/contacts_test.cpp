/*
 * Checks how contacts name the chats and fill the model's number list. Most tests write contacts
 * through their own database handle, then let the model pick them up with load_contacts, start or
 * a window message passed to on_window_message, and compare the list as text. Contacts and chats
 * meet on a number's key, which for the full phone numbers here is the last seven digits, so
 * differently written numbers can match. Two tests use NumberList alone, where keys are any text.
 */
#include "chats/number_list.h"
#include "chats_fixture.h"
#include "host/faults.h"

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace {

class Contacts : public ChatsTest {
protected:
    // Opened on first use and kept for the rest of the test. This handle is the test's own, so a
    // change made through it is announced to the model by hand.
    host::ContactsDatabase& database()
    {
        if (!m_database) {
            std::string error;
            m_database = host::ContactsDatabase::open_device(error);
            // Thrown rather than checked softly: the test ends here and the
            // later tests still run.
            if (!m_database)
                throw std::runtime_error("cannot open the contacts database: " + error);
        }
        return *m_database;
    }

    // A null name leaves that field as the Contact was made, while u"" sets it to empty text.
    // Returns the new id; 0 means the add failed.
    int32_t add(const char16_t* first, const char16_t* last, const char16_t* other,
        std::vector<std::pair<uint32_t, std::u16string>> phones)
    {
        host::Contact contact;
        if (first)
            contact.first_name = first;
        if (last)
            contact.last_name = last;
        if (other)
            contact.other_name = other;
        for (auto& [tag, text] : phones)
            contact.phones.push_back({ tag, text });
        std::string error;
        int32_t id = database().add(contact, error);
        EXPECT_NE(id, 0) << error;
        return id;
    }

    // The chat at a position; a missing one ends the test instead of the
    // program.
    static const Chat& chat_at(const ChatModel& chats, int position)
    {
        const Chat* chat = chats.chat(position);
        if (!chat)
            throw std::out_of_range("no chat at position " + std::to_string(position));
        return *chat;
    }

    // Writes each entry as name,label,key with ",*" when it is marked, in list order. An entry
    // without a label shows two commas together, as in "Anna,,1234567".
    static std::string entries_of(const NumberList& list)
    {
        std::string text;
        for (const NumberEntry& entry : list.entries()) {
            text += (text.empty() ? "" : " | ") + host::to_utf8(entry.name) + "," + host::to_utf8(entry.label) + ","
                + host::to_utf8(entry.key) + (entry.selected ? ",*" : "");
        }
        return text;
    }

private:
    // A member of the derived class, so it closes before the base destructor drops the model and
    // the device.
    std::unique_ptr<host::ContactsDatabase> m_database;
};

constexpr uint32_t mobile = host::PIMPR_MOBILE_TELEPHONE_NUMBER;
constexpr uint32_t business = host::PIMPR_BUSINESS_TELEPHONE_NUMBER;
constexpr uint32_t home = host::PIMPR_HOME_TELEPHONE_NUMBER;
// A phone tag outside the three that loading takes, used to show that its number stays out of the
// list.
constexpr uint32_t car = 0x009E001F;

// Fills records by hand and passes them straight to add_contact_numbers, with no database
// involved. First and last name are joined with a space; the other name counts when both are
// missing, so "ACME" is ignored beside Anna Smith. A contact with no name at all adds nothing.
TEST_F(Contacts, DisplayNamesAndTheNumbersTheyAdd)
{
    struct Case {
        const char16_t* first;
        const char16_t* last;
        const char16_t* other;
        // Empty text also means that add_contact_numbers is expected to return false.
        const char* entries;
    };
    const Case cases[] = {
        { u"Мама", nullptr, nullptr, "Мама,mobile,1234567" },
        { u"Мама", u"", nullptr, "Мама,mobile,1234567" },
        { u"Anna", u"Smith", u"ACME", "Anna Smith,mobile,1234567" },
        { nullptr, u"Smith", nullptr, "Smith,mobile,1234567" },
        { nullptr, nullptr, u"ACME Ltd", "ACME Ltd,mobile,1234567" },
        { nullptr, nullptr, nullptr, "" },
        { u"", u"", u"", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ContactRecord record;
        record.object_id = 7;
        record.first_name = c.first ? c.first : u"";
        record.last_name = c.last ? c.last : u"";
        record.other_name = c.other ? c.other : u"";
        record.phones.push_back({ 0, ContactRecord::kind_mobile, u"+7 916 123-45-67" });
        // All cases share one model, so the entry left by the case before has to go first.
        model().numbers().clear();
        // Wrapped in a std::string to compare the text; two plain char pointers would compare
        // addresses.
        EXPECT_EQ(model().contacts().add_contact_numbers(record), std::string(c.entries) != "");
        EXPECT_EQ(entries_of(model().numbers()), c.entries);
    }
}

TEST_F(Contacts, LoadingReadsMobileBusinessAndHomeOnly)
{
    add(u"Dmitry", u"Volkov", nullptr,
        { { mobile, u"8-903-555-12-34" }, { business, u"+7 (495) 777-00-11" }, { home, u"+7 495 922-33-44" },
            { car, u"+7 916 000-00-01" } });
    // Has a usable number but no name, so it must not appear in the list. Lucy below is the
    // reverse: a name without numbers.
    add(nullptr, nullptr, nullptr, { { mobile, u"+79160000002" } });
    add(u"Lucy", nullptr, nullptr, {});
    model().contacts().load_contacts();
    EXPECT_EQ(entries_of(model().numbers()),
        "Dmitry Volkov,mobile,5551234 | Dmitry Volkov,business,7770011 | Dmitry Volkov,home,9223344");
    // Looked up by key, yet the entry keeps the number as the contact had it, with spaces and
    // brackets.
    const NumberEntry* business_entry = model().numbers().find(u"7770011");
    ASSERT_NE(business_entry, nullptr);
    EXPECT_EQ(business_entry->number, u"+7 (495) 777-00-11");
}

// "+79161234567" and "8 916 123 45 67" both give the key 1234567, so the list holds one entry, and
// it belongs to the contact loaded last.
TEST_F(Contacts, TheContactAddedLaterTakesTheSharedKey)
{
    int32_t first = add(u"Old", nullptr, nullptr, { { mobile, u"+79161234567" } });
    int32_t second = add(u"New", nullptr, nullptr, { { mobile, u"8 916 123 45 67" } });
    model().contacts().load_contacts();
    ASSERT_EQ(model().numbers().size(), 1);
    EXPECT_EQ(model().numbers().at(0).contact_id, second);
    // Shows that the check above can tell the two contacts apart.
    EXPECT_NE(first, second);
}

// Both chats are filed before the model starts, one with a matching contact and one without. The
// second keeps the sender name from its message.
TEST_F(Contacts, ChatsAreNamedAfterTheirContacts)
{
    deliver(u"+79161234567", u"hi", 10, true, u"+79161234567");
    deliver(u"+79035551234", u"yo", 20, true, u"Dima?");
    int32_t anna = add(u"Анна", u"Смирнова", nullptr, { { mobile, u"+7 916 123-45-67" } });
    ChatModel& chats = model();
    // Attached before start, so events sent while loading are caught as well.
    EventRecorder events(chats);
    chats.start(nullptr);
    // The newest chat stands first: the message at 20 seconds comes before the one at 10.
    ASSERT_EQ(keys_of(chats), "5551234 1234567");
    EXPECT_EQ(chat_at(chats, 1).name, u"Анна Смирнова");
    EXPECT_EQ(chat_at(chats, 1).contact_id, anna);
    EXPECT_EQ(chat_at(chats, 0).name, u"Dima?");
    // -1 marks a chat that has no contact.
    EXPECT_EQ(chat_at(chats, 0).contact_id, -1);
    // Just the chat that took a contact's name is announced; the one at index 0 sends nothing.
    EXPECT_EQ(events.text(), "2@1");
    // The chat without a contact offers its own number, without a label.
    const NumberEntry* own = chats.numbers().find(u"5551234");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->label, u"");
    EXPECT_EQ(own->name, u"Dima?");
}

TEST_F(Contacts, ARemovedContactLeavesTheChatItsNameAndNumber)
{
    deliver(u"+79161234567", u"hi", 10, true);
    int32_t anna = add(u"Анна", nullptr, nullptr, { { mobile, u"+79161234567" }, { home, u"+74956112233" } });
    ChatModel& chats = model();
    chats.start(nullptr);
    ASSERT_EQ(chat_at(chats, 0).name, u"Анна");
    // Throws away what start wrote, so the next take_log holds just the lines of the removal.
    take_log();

    std::string error;
    ASSERT_TRUE(database().remove(anna, error)) << error;
    EventRecorder events(chats);
    // The contact is already gone from the database when the message arrives, so the handler has
    // the id and what the model holds to work with.
    chats.contacts().on_window_message(ContactsAccess::item_deleted_local, uintptr_t(anna));
    std::string log = take_log();
    EXPECT_NE(log.find("on_contact_removed for id:" + std::to_string(anna) + "\n"), std::string::npos);
    EXPECT_NE(log.find("PIM_ITEM_DELETED_LOCAL = "), std::string::npos);
    EXPECT_EQ(chat_at(chats, 0).name, u"Анна");
    // The chat still carries the id of the removed contact; it isn't set back to -1.
    EXPECT_EQ(chat_at(chats, 0).contact_id, anna);
    // Both of the contact's entries go, the home number 6112233 for good. The chat's own number
    // comes back under the name it had, now without a label.
    EXPECT_EQ(entries_of(chats.numbers()), "Анна,,1234567");
    // The name stayed the same, so listeners hear nothing.
    EXPECT_EQ(events.text(), "");
}

TEST_F(Contacts, ChangesAndAdditionsRenameTheChats)
{
    deliver(u"+79161234567", u"hi", 10, true);
    ChatModel& chats = model();
    chats.start(nullptr);
    ASSERT_EQ(chat_at(chats, 0).name, u"+79161234567");
    EventRecorder events(chats);

    // The chat exists before its contact here, so the new name arrives through the created message
    // and not through start.
    int32_t id = add(u"Anna", nullptr, nullptr, { { mobile, u"+79161234567" } });
    take_log();
    chats.contacts().on_window_message(ContactsAccess::item_created_local, uintptr_t(id));
    EXPECT_NE(take_log().find("on_contact_added for id:" + std::to_string(id) + "\n"), std::string::npos);
    EXPECT_EQ(chat_at(chats, 0).name, u"Anna");
    EXPECT_EQ(events.text(), "2@0");

    std::optional<host::Contact> contact = database().item(id);
    ASSERT_TRUE(contact);
    contact->last_name = u"Smith";
    // Replaces the whole phone list, so the mobile number that linked this contact to the chat
    // disappears.
    contact->phones = { { business, u"+79169999999" } };
    std::string error;
    ASSERT_TRUE(database().change(*contact, error)) << error;
    events.clear();
    // Sent as the remote kind of change, while the addition above used the local kind.
    chats.contacts().on_window_message(ContactsAccess::item_changed_remote, uintptr_t(id));
    EXPECT_NE(take_log().find("on_contact_changed for id:" + std::to_string(id) + "\n"), std::string::npos);
    // The mobile number went away: the chat keeps the name it had, and the
    // changed contact's business number is listed.
    EXPECT_EQ(chat_at(chats, 0).name, u"Anna");
    // The changed contact is listed under its new name, while the chat's number 1234567 returns
    // without a label under the old name, "Anna".
    EXPECT_EQ(entries_of(chats.numbers()), "Anna Smith,business,9999999 | Anna,,1234567");
    // A message number other than the contact ones used above is passed over without a log line.
    chats.contacts().on_window_message(0x8103, uintptr_t(id));
    EXPECT_EQ(take_log(), "");
}

// Two separate contacts share the name Adam, which shows that sorting goes by name and then label,
// not by contact: the second Adam's home number lands between the first one's business and mobile
// numbers.
TEST_F(Contacts, SelectByKeyMarksTheChatsNumbersFirst)
{
    add(u"Zoe", nullptr, nullptr, { { mobile, u"+79161111111" }, { home, u"+74952222222" } });
    add(u"Adam", nullptr, nullptr, { { mobile, u"+79163333333" }, { business, u"+74954444444" } });
    add(u"Adam", nullptr, nullptr, { { home, u"+79160000000" } });
    ChatModel& chats = model();
    chats.contacts().load_contacts();

    // Marks the entry with this key and moves it to the front; the rest follow by name and label.
    // Zoe's other number stays unmarked at the end.
    chats.select_by_key(u"2222222");
    EXPECT_EQ(chats.selection_key(), u"2222222");
    EXPECT_EQ(entries_of(chats.numbers()),
        "Zoe,home,2222222,* | Adam,business,4444444 | Adam,home,0000000 | Adam,mobile,3333333 | Zoe,mobile,1111111");
    // Gives the full numbers as the contacts hold them, not the seven-digit keys.
    EXPECT_EQ(chats.numbers().selected_numbers(), std::vector<std::u16string> { u"+74952222222" });

    // The picker toggles more; the selected ones come first in the default order.
    chats.numbers().set_selected(4, true);
    // Index 4 was Zoe's mobile number. With the selection key emptied, the sort puts every marked
    // entry first, and the two marked ones are ordered by label, home before mobile.
    chats.set_selection_key(u"");
    chats.sort_numbers();
    EXPECT_EQ(entries_of(chats.numbers()),
        "Zoe,home,2222222,* | Zoe,mobile,1111111,* | Adam,business,4444444 | Adam,home,0000000 | Adam,mobile,3333333");
    EXPECT_EQ(chats.numbers().selected().size(), 2u);

    // An empty key takes all marks away, which leaves plain name and label order.
    chats.select_by_key(u"");
    EXPECT_TRUE(chats.numbers().selected().empty());
    EXPECT_EQ(entries_of(chats.numbers()),
        "Adam,business,4444444 | Adam,home,0000000 | Adam,mobile,3333333 | Zoe,home,2222222 | Zoe,mobile,1111111");
    // Sorting moves entries about, so a lookup by key must still land on the right one.
    const NumberEntry* zoe = chats.numbers().find(u"2222222");
    ASSERT_NE(zoe, nullptr) << "the key index follows the sort";
    EXPECT_EQ(zoe->name, u"Zoe");
}

// With find_or_add the first entry of a key wins and the second call's name is dropped. The list's
// add works the other way and replaces the entry.
TEST_F(Contacts, FindOrAddKeepsTheEntryOfAKey)
{
    NumberList list;
    NumberEntry& added = list.find_or_add({ u"Typed", u"", u"", u"Typed", -1, 0 });
    EXPECT_EQ(added.name, u"Typed");
    NumberEntry& again = list.find_or_add({ u"Other", u"", u"", u"Typed", -1, 0 });
    EXPECT_EQ(again.name, u"Typed");
    EXPECT_EQ(list.size(), 1);
}

// The steps run on one list and build on each other, so their order matters: marks, sorting and
// removals need the entries added before them.
TEST(NumberList, TheVersionCountsChangesOfWhatStandsWhereButNotTheMarks)
{
    NumberList list;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool counts;
    };
    const Step steps[] = {
        { "add",
            [&] {
                list.add({ u"Zoe", u"+7 111", u"mobile", u"7111", 1, 0 });
            },
            true },
        { "replace",
            [&] {
                // Same key 7111 as the step before, so it replaces that entry; the version moves
                // although no entry is gained.
                list.add({ u"Zoe B", u"+7 111", u"mobile", u"7111", 1, 0 });
            },
            true },
        { "find_or_add of a new key",
            [&] {
                list.find_or_add({ u"Adam", u"+7 222", u"", u"7222", 2, 0 });
            },
            true },
        { "find_or_add of a known key",
            [&] {
                // The key is known, so the entry comes back untouched, still named Adam, and the
                // version stays.
                list.find_or_add({ u"X", u"", u"", u"7222", -1, 0 });
            },
            false },
        { "a mark", [&] { list.set_selected(0, true); }, false },
        { "a mark through find_or_add",
            [&] {
                // Writes the mark straight through the returned reference. Marks don't count, so
                // the version needn't hear of it.
                list.find_or_add({ u"", u"", u"", u"7111", -1, 0 }).selected = 0;
            },
            false },
        { "sort", [&] { list.sort(u""); }, true },
        { "select_by_key", [&] { list.select_by_key(u"7111"); }, true },
        { "remove_contact of nobody", [&] { list.remove_contact(9); }, false },
        { "remove_contact", [&] { list.remove_contact(2); }, true },
        { "clear", [&] { list.clear(); }, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Read afresh for each step, so a step is judged by its own change and not by earlier
        // ones.
        uint64_t before = list.version();
        step.change();
        EXPECT_EQ(list.version() != before, step.counts);
    }
}

TEST_F(Contacts, FindContactByPhone)
{
    // Stored with +7 and looked up with 8 in front; the match holds across the two ways of writing
    // it.
    int32_t id = add(u"Анна", nullptr, nullptr, { { mobile, u"+7 916 123-45-67" } });
    ChatModel& chats = model();
    ContactRecord record;
    ASSERT_TRUE(chats.contacts().find_contact_by_phone(u"89161234567", record));
    EXPECT_EQ(record.object_id, id);
    EXPECT_EQ(record.display_name(), u"Анна");
    EXPECT_EQ(record.phone(ContactRecord::kind_mobile), u"+7 916 123-45-67");
    // Empties the log, since the cases below compare it whole.
    take_log();

    struct Case {
        const char* fault;
        std::u16string number;
        const char* line;
    };
    // Three ways to fail: a number nobody has, a lookup function that can't be obtained, and one
    // that fails when called. The first and last log the same line.
    const Case cases[] = {
        { nullptr, u"+79990000000", "find_contact_by_phone: bad result\n" },
        { "contacts.get_proc_address", u"89161234567", "find_contact_by_phone: no function\n" },
        { "contacts.find_matching_contact", u"89161234567", "find_contact_by_phone: bad result\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Keeps the fault of one case from reaching the next; the fixture's destructor clears the
        // last.
        host::clear_faults();
        if (c.fault)
            host::inject_fault(c.fault);
        EXPECT_FALSE(chats.contacts().find_contact_by_phone(c.number, record));
        EXPECT_EQ(take_log(), c.line);
    }
}

// PELLORA_OPEN names the program that gets the card. A small script stands in for the desktop and
// writes down the path it was given.
TEST_F(Contacts, ShowContactHandsAVCardToTheDesktop)
{
    int32_t id = add(u"Анна", u"Смирнова", nullptr, { { mobile, u"+79161234567" } });
    std::filesystem::path record = device().root() / "opened.txt";
    std::filesystem::path opener = device().root() / "opener.sh";
    // Written aside and renamed, so the file appears with its line in it.
    device().write_file(opener,
        "#!/bin/sh\necho \"$1\" > '" + record.string() + ".part'\nmv '" + record.string() + ".part' '" + record.string()
            + "'\n");
    // The script has to be executable before it can be started.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    ::setenv("PELLORA_OPEN", opener.c_str(), 1);
    // The result is kept and asserted after the variable is unset, because a failed ASSERT leaves
    // the test at once and would pass the setting on to later tests.
    bool shown = model().contacts().show_contact(id, false);
    ::unsetenv("PELLORA_OPEN");
    ASSERT_TRUE(shown);
    // The card is named after the contact's id, in the device's Temp folder.
    std::string card = device().read_file(device().files() / "Temp" / ("contact-" + std::to_string(id) + ".vcf"));
    EXPECT_NE(card.find("FN:Анна Смирнова\r\n"), std::string::npos);
    EXPECT_NE(card.find("TEL;TYPE=CELL:+79161234567\r\n"), std::string::npos);
    // The script may still be running when show_contact returns, so this waits up to 2000 times 10
    // ms, about 20 seconds, and stops as soon as the file appears.
    for (int i = 0; i < 2000 && !std::filesystem::exists(record); ++i)
        ::usleep(10000);
    EXPECT_NE(device().read_file(record).find("contact-" + std::to_string(id) + ".vcf"), std::string::npos);
    // No contact has this id, so there is nothing to show.
    EXPECT_FALSE(model().contacts().show_contact(9999, false));
}

TEST_F(Contacts, WithoutAContactsDatabaseNothingIsFound)
{
    // Armed before the first call of model(), because the model opens the contacts while it is
    // being built. Cleared right after, so the checks below meet a closed database and not a live
    // fault.
    host::inject_fault("contacts.open");
    ChatModel& chats = model();
    host::clear_faults();
    EXPECT_FALSE(chats.contacts().logged_on());
    // Loading without a database must be harmless and leave the list empty.
    chats.contacts().load_contacts();
    EXPECT_TRUE(chats.numbers().empty());
    ContactRecord record;
    EXPECT_FALSE(chats.contacts().read_contact(1, record));
    // The failed read leaves the record without a name.
    EXPECT_EQ(record.display_name(), u"");
}

}
