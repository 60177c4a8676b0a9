// Contacts in and out as vCard files: each card once, and a round trip that
// keeps every name and number where it was.
#include "host/store_admin.h"
#include "host/text.h"
#include "phone/backup/contacts_backup.h"
#include "phone/backup/vcard_writer.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using host::Contact;

class ContactsBackupTest : public ::testing::Test {
protected:
    // Hands the device back through the reference because it must outlive the returned database.
    // open_device takes no path, so the device and its store.db have to be made before it is
    // called.
    std::unique_ptr<host::ContactsDatabase> fresh_contacts(std::unique_ptr<TempDevice>& device)
    {
        device = std::make_unique<TempDevice>();
        std::string error;
        EXPECT_TRUE(host::StoreAdmin::create(device->root() / "store.db", error)) << error;
        std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
        EXPECT_TRUE(contacts) << error;
        return contacts;
    }

    phone::ContactsImportResult import(host::ContactsDatabase& contacts, const std::string& text)
    {
        std::istringstream in(text);
        m_problems.clear();
        return phone::import_contacts(
            contacts, in, [&](const phone::BackupProblem& problem) { m_problems.push_back(problem); });
    }

    static std::vector<Contact> all(host::ContactsDatabase& contacts)
    {
        std::vector<Contact> list;
        std::unique_ptr<host::ContactCollection> items = contacts.items();
        // Positions in the collection start at 1, so the last one equals the count.
        for (int position = 1; position <= items->count(); ++position) {
            list.push_back(*items->at(position));
            // The oid belongs to one database; clearing it lets contacts from two databases
            // compare equal.
            list.back().oid = 0;
        }
        return list;
    }

    std::vector<phone::BackupProblem> m_problems;
};

// One card each of versions 3.0, 2.1 and 4.0, with the number's kind given as TYPE=CELL, as a bare
// WORK and beside a tel: URI. The last card has no N, just the same text as FN and ORG.
const char* const s_three_cards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Смирнова;Анна;;;\r\nFN:Анна Смирнова\r\n"
                                  "TEL;TYPE=CELL:+7 916 123-45-67\r\nEND:VCARD\r\n"
                                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Volkov;Dmitry\r\nTEL;WORK:+7 (495) 777-00-11\r\n"
                                  "END:VCARD\r\n"
                                  "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Korvane Support\r\nORG:Korvane Support\r\n"
                                  "TEL;VALUE=uri;TYPE=work:tel:+7-916-200-09-99\r\nEND:VCARD\r\n";

TEST_F(ContactsBackupTest, AddsEachCardOnceAndTheDatabaseTellsOfEachAddition)
{
    std::unique_ptr<TempDevice> device;
    std::unique_ptr<host::ContactsDatabase> contacts = fresh_contacts(device);
    phone::ContactsImportResult result = import(*contacts, s_three_cards);
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(result.present, 0);
    EXPECT_TRUE(m_problems.empty());
    std::vector<host::ContactChange> changes = contacts->changes_since(0);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, host::ContactChangeKind::Created);

    result = import(*contacts, s_three_cards);
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.present, 3);
    EXPECT_EQ(all(*contacts).size(), 3u);
    // Cards already present add no change, so the count stays at the three creations.
    EXPECT_EQ(contacts->changes_since(0).size(), 3u);

    std::vector<Contact> list = all(*contacts);
    EXPECT_EQ(list[1].first_name, std::u16string(u"Dmitry"));
    ASSERT_EQ(list[2].phones.size(), 1u);
    // The tel: scheme is gone but the hyphens stay: the number is kept as written.
    EXPECT_EQ(list[2].phones[0].text, u"+7-916-200-09-99");
    // Without an N, the name shared by FN and ORG becomes other_name, and first_name stays unset.
    EXPECT_EQ(list[2].other_name, std::u16string(u"Korvane Support"));
    EXPECT_FALSE(list[2].first_name);
}

TEST_F(ContactsBackupTest, ExportAndImportGiveEveryNameAndNumberBackWhereItWas)
{
    std::unique_ptr<TempDevice> device;
    std::unique_ptr<host::ContactsDatabase> contacts = fresh_contacts(device);
    std::vector<Contact> made;
    Contact everything;
    // Cyrillic letters take two bytes each in UTF-8, so this name is well over the 75 bytes of one
    // vCard line and must survive folding.
    everything.first_name = u"Константин Константинович Константинопольский-Длиннофамильный";
    // Semicolon, comma, backslash and line break all need escaping in a vCard, and must come back
    // as they were.
    everything.last_name = u"Smith; Jones, \\Esq.\nJr";
    everything.other_name = u"ООО «Рога и копыта»";
    int i = 0;
    // Gives each phone tag its own number, ending in 10, 11 and so on, so a number that returns
    // under another tag is noticed.
    for (uint32_t tag : host::phone_property_tags())
        everything.phones.push_back({ tag, u"+7 916 000-00-" + host::to_utf16(std::to_string(10 + i++)) });
    made.push_back(everything);
    // A contact without any name must come through as well, and still have none afterwards.
    Contact numbers_only;
    numbers_only.phones.push_back({ host::PIMPR_HOME_TELEPHONE_NUMBER, u"+7 495 000-00-00" });
    made.push_back(numbers_only);
    Contact company;
    company.other_name = u"Такси «Городское»";
    // The first name repeats the start of the company's name, yet the two must return as separate
    // fields.
    company.first_name = u"Такси";
    made.push_back(company);
    std::string error;
    for (const Contact& contact : made)
        ASSERT_NE(contacts->add(contact, error), 0) << error;

    std::ostringstream out;
    int written = 0;
    ASSERT_TRUE(phone::export_contacts(*contacts, out, written, error)) << error;
    EXPECT_EQ(written, 3);
    std::vector<Contact> before = all(*contacts);

    std::unique_ptr<TempDevice> other_device;
    // Closes the first database before the second device is set up; the contacts to compare with
    // were copied into before.
    contacts.reset();
    std::unique_ptr<host::ContactsDatabase> other = fresh_contacts(other_device);
    phone::ContactsImportResult result = import(*other, out.str());
    EXPECT_EQ(result.added, 3);
    // The first problem is read only if the check fails, and then there is one.
    EXPECT_TRUE(m_problems.empty()) << m_problems[0].reason;
    EXPECT_EQ(all(*other), before);
}

TEST(VcardWriter, FoldsLongLinesBetweenCharacters)
{
    Contact contact;
    // Sixty letters of two bytes make 120 bytes, more than one line may hold.
    contact.first_name = std::u16string(60, u'Ж');
    std::string card = phone::vcard_of(contact);
    std::istringstream lines(card);
    std::string line;
    int folded = 0;
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        // getline removes just the line feed, so the carriage return of a vCard line end must
        // still be there.
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        EXPECT_LE(line.size(), 75u) << line;
        // A continuation line starts with a space that is not part of the text. A fold between the
        // two bytes of a letter would leave both pieces invalid.
        EXPECT_TRUE(host::is_valid_utf8(line.front() == ' ' ? line.substr(1) : line)) << line;
        folded += line.front() == ' ';
    }
    EXPECT_GE(folded, 2);
}

}
