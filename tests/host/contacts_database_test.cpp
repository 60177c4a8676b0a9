/*
 * Drives the contacts database over a store file in a temporary device: adding, changing and
 * removing contacts, reading them back, the journal of changes, number matching and vCard text.
 * The fixture first has StoreAdmin make the store and then opens the contacts on it, since opening
 * alone makes no file. Some tests go round the class with plain SQLite calls on the same file, to
 * read what was left there or to hold its write lock. The last two tests do without the fixture,
 * because one needs a device with no store and the other needs no device.
 */
#include "host/contacts_database.h"
#include "host/faults.h"
#include "host/store_admin.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class ContactsDatabaseTest : public ::testing::Test {
protected:
    // The checks here are EXPECT, as ASSERT returns from the function and cannot be used in a
    // constructor.
    ContactsDatabaseTest()
    {
        std::string error;
        EXPECT_TRUE(host::StoreAdmin::create(m_device.root() / "store.db", error)) << error;
        m_contacts = host::ContactsDatabase::open_device(error);
        EXPECT_TRUE(m_contacts) << error;
    }
    ~ContactsDatabaseTest() override { host::clear_faults(); }

    host::ContactsDatabase& contacts() { return *m_contacts; }

    // Adds a contact with only a first name and phones, and gives back its id. An id of 0 means
    // the add failed; the test is then marked failed but goes on.
    int32_t add(std::optional<std::u16string> first, std::vector<host::ContactPhone> phones)
    {
        host::Contact contact;
        contact.first_name = std::move(first);
        contact.phones = std::move(phones);
        std::string error;
        int32_t id = m_contacts->add(contact, error);
        EXPECT_NE(id, 0) << error;
        return id;
    }

    TempDevice m_device;
    // Declared after the device, so it is destroyed first: the connection closes while its device
    // is still there.
    std::unique_ptr<host::ContactsDatabase> m_contacts;
};

TEST_F(ContactsDatabaseTest, KeepsContactsWithNamesAndPhones)
{
    host::Contact anna;
    anna.first_name = u"Анна";
    // An empty name and a name never set are different things. The other name is set to empty and
    // must come back as found with no text, while the last name is left out and must come back as
    // not found.
    anna.other_name = u"";
    anna.phones = { { host::PIMPR_HOME_TELEPHONE_NUMBER, u"+74956112233" },
        { host::PIMPR_MOBILE_TELEPHONE_NUMBER, u"+79161234567" } };
    std::string error;
    int32_t id = contacts().add(anna, error);
    ASSERT_GT(id, 0) << error;

    std::optional<host::Contact> read = contacts().item(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first_name, u"Анна");
    EXPECT_EQ(read->last_name, std::nullopt);
    EXPECT_EQ(read->other_name, u"");
    ASSERT_EQ(read->phones.size(), 2u);
    EXPECT_EQ(read->phones[0].tag, host::PIMPR_MOBILE_TELEPHONE_NUMBER) << "phones in the object model's order";

    std::vector<host::ContactProperty> values;
    ASSERT_TRUE(contacts().get_props(id,
        { host::PIMPR_OID, host::PIMPR_FIRST_NAME, host::PIMPR_LAST_NAME, host::PIMPR_OTHER_NAME,
            host::PIMPR_MOBILE_TELEPHONE_NUMBER, host::PIMPR_BUSINESS_TELEPHONE_NUMBER },
        values));
    // One value comes back for each tag asked for, in the order asked, so the places below follow
    // the list above. A property the contact lacks still takes its place, with found false.
    ASSERT_EQ(values.size(), 6u);
    EXPECT_TRUE(values[0].found);
    EXPECT_EQ(values[0].number, id);
    EXPECT_EQ(values[1].text, u"Анна");
    EXPECT_FALSE(values[2].found);
    EXPECT_TRUE(values[3].found);
    EXPECT_EQ(values[4].text, u"+79161234567");
    EXPECT_FALSE(values[5].found);
    // A contact that does not exist fails the whole call, unlike a property that is missing.
    EXPECT_FALSE(contacts().get_props(id + 100, { host::PIMPR_OID }, values));

    host::Contact bad;
    // A phone under a tag the database does not know makes it refuse the whole contact, with 0 for
    // the id.
    bad.phones = { { 0x12345678, u"1" } };
    EXPECT_EQ(contacts().add(bad, error), 0);
}

TEST_F(ContactsDatabaseTest, TheCollectionIsInCreationOrderAndIdsAreNotReused)
{
    int32_t a = add(u"A", {});
    int32_t b = add(u"B", {});
    std::string error;
    // The newest contact is removed on purpose: an id taken as the highest one left plus one would
    // give C the id that B had.
    ASSERT_TRUE(contacts().remove(b, error));
    int32_t c = add(u"C", {});
    EXPECT_GT(c, b);
    std::unique_ptr<host::ContactCollection> items = contacts().items();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->count(), 2);
    // Places count from 1, so with two contacts both 0 and 3 are outside and give null.
    EXPECT_EQ(items->at(1)->oid, a);
    EXPECT_EQ(items->at(2)->oid, c);
    EXPECT_EQ(items->at(3), nullptr);
    EXPECT_EQ(items->at(0), nullptr);
    EXPECT_FALSE(contacts().remove(b, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ContactsDatabaseTest, EveryChangeIsJournalled)
{
    // Taken before the first change, so that the journal read below holds just what this test
    // does.
    int64_t start = contacts().last_change();
    int32_t id = add(u"A", {});
    host::Contact changed = *contacts().item(id);
    changed.last_name = u"B";
    std::string error;
    ASSERT_TRUE(contacts().change(changed, error)) << error;
    ASSERT_TRUE(contacts().remove(id, error)) << error;
    // No contact has this id. The refused change must leave no trace in the journal, which is why
    // three entries are expected after four calls.
    changed.oid = 999;
    EXPECT_FALSE(contacts().change(changed, error));

    std::vector<host::ContactChange> changes = contacts().changes_since(start);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, host::ContactChangeKind::Created);
    EXPECT_EQ(changes[1].kind, host::ContactChangeKind::Changed);
    EXPECT_EQ(changes[2].kind, host::ContactChangeKind::Deleted);
    for (const host::ContactChange& change : changes)
        EXPECT_EQ(change.oid, id);
    // The sequence passed in is itself left out, so a reader can pass the last one it saw without
    // getting it twice.
    EXPECT_TRUE(contacts().changes_since(changes[2].sequence).empty());
}

TEST_F(ContactsDatabaseTest, MatchesANumberByItsDigits)
{
    // Both numbers end in 1234567, and Work is added first, so it wins when only the last seven
    // digits decide.
    int32_t work = add(u"Work", { { host::PIMPR_BUSINESS_TELEPHONE_NUMBER, u"+7 495 123-45-67" } });
    int32_t anna = add(u"Anna", { { host::PIMPR_MOBILE_TELEPHONE_NUMBER, u"+7 (916) 123-45-67" } });
    struct Case {
        std::u16string number;
        std::optional<int32_t> contact;
    };
    // The first number shares its last seven digits with Work too, but agreeing in full with
    // Anna's beats the earlier place. 8 495 1234567 differs from Work's number in its first digit,
    // so it falls back to the last seven. Six digits are too few to match, and a sender without
    // digits matches nobody.
    const Case cases[] = {
        { u"+79161234567", anna }, // all digits agree
        { u"8 495 1234567", work }, // the last seven agree, first in order wins
        { u"74951234567", work },
        { u"1234567", work },
        { u"234567", std::nullopt },
        { u"MTS", std::nullopt },
        { u"", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number.begin(), c.number.end()));
        EXPECT_EQ(contacts().find_matching_contact(c.number), c.contact);
    }
}

TEST_F(ContactsDatabaseTest, LeavesTheMessageStoreAsItWas)
{
    add(u"A", {});
    // Closes the connection, so the checks below read what it left in the file.
    m_contacts.reset();
    std::string error;
    EXPECT_TRUE(host::StoreAdmin::open(m_device.root() / "store.db", error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_device.root() / "store.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // This number belongs to the message store. The contacts keep their own version in a table, so
    // adding them must not change it.
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), host::s_store_schema_version);
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "SELECT version FROM contacts_schema", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    // The version table holds a single row, also after the store has been opened for contacts.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);

    // Opening again keeps what is there.
    m_contacts = host::ContactsDatabase::open_device(error);
    ASSERT_TRUE(m_contacts) << error;
    EXPECT_EQ(m_contacts->items()->count(), 1);
}

// The program opens the contacts three times at every start; the phone tool
// may be writing meanwhile. An opening only reads: it neither waits for the
// writer nor fails.
TEST_F(ContactsDatabaseTest, OpensWhileAnotherConnectionWrites)
{
    add(u"A", {});
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((m_device.root() / "store.db").c_str(), &writer), SQLITE_OK);
    // Takes SQLite's write lock at once, before anything is written. An opening that tried to
    // write would have to wait for it or fail.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string error;
    std::unique_ptr<host::ContactsDatabase> opened = host::ContactsDatabase::open_device(error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->items()->count(), 1);
    EXPECT_EQ(sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
}

TEST(ContactsDatabase, RefusesWhatIsNotAStore)
{
    TempDevice device;
    std::string error;
    EXPECT_FALSE(host::ContactsDatabase::open_device(error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(device.root() / "store.db")) << "the store makes the file, not the contacts";
    // Long enough for a database page but without SQLite's header. It must be refused and left
    // byte for byte as it was.
    device.write_file("store.db", std::string(4096, 'x'));
    error.clear();
    EXPECT_FALSE(host::ContactsDatabase::open_device(error));
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;
    EXPECT_EQ(device.read_file("store.db"), std::string(4096, 'x'));
}

TEST(ContactsDatabase, WritesAVCard)
{
    host::Contact contact;
    contact.oid = 5;
    contact.first_name = u"Anna";
    contact.last_name = u"Smith; Jr";
    contact.other_name = u"ACME";
    contact.phones = { { host::PIMPR_MOBILE_TELEPHONE_NUMBER, u"+1" }, { host::PIMPR_HOME_TELEPHONE_NUMBER, u"+2" },
        { 0x009E001F, u"+3" } };
    // The semicolon in the last name is escaped, since a bare one separates the parts of N, where
    // the last name comes first. FN puts the first name first. The third phone's tag has no type
    // of its own here and is written as VOICE.
    EXPECT_EQ(host::ContactsDatabase::vcard(contact),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith\\; Jr;Anna;;;\r\nFN:Anna Smith\\; Jr\r\nORG:ACME\r\n"
        "TEL;TYPE=CELL:+1\r\nTEL;TYPE=HOME:+2\r\nTEL;TYPE=VOICE:+3\r\nX-PELLORA-OID:5\r\nEND:VCARD\r\n");
}

}
