#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// The phone's contacts database (the Pocket Outlook object model's part): it
// lives in DEVICE/store.db beside the message store, in tables of its own that
// it makes when they are missing. The store's own layout number
// (PRAGMA user_version) is never touched; these tables keep theirs in
// contacts_schema. Contacts have object ids that never come back once used,
// a first, last and other name, and phone properties by tag. Every change
// leaves an entry in a journal, so a window can be told of it later.
namespace host {

// Property tags of a contact, as the object model names them.
constexpr uint32_t PIMPR_OID = 0x10000066;
constexpr uint32_t PIMPR_FIRST_NAME = 0x0082001F;
constexpr uint32_t PIMPR_LAST_NAME = 0x0084001F;
constexpr uint32_t PIMPR_OTHER_NAME = 0x008A001F; // the "file as" / company line
constexpr uint32_t PIMPR_MOBILE_TELEPHONE_NUMBER = 0x0096001F;
constexpr uint32_t PIMPR_BUSINESS_TELEPHONE_NUMBER = 0x0097001F;
constexpr uint32_t PIMPR_HOME_TELEPHONE_NUMBER = 0x0099001F;

// A property value read from a contact. `found` false is the database's
// "not found" mark for a property the contact does not have.
struct ContactProperty {
    uint32_t tag = 0;
    bool found = false;
    int32_t number = 0; // for the object id
    std::u16string text;
};

struct ContactPhone {
    uint32_t tag = 0;
    std::u16string text;

    bool operator==(const ContactPhone&) const = default;
};

// One contact as the tools edit it. A name that is not set is nullopt (the
// property is then "not found"), which is not the same as an empty one.
struct Contact {
    int32_t oid = 0;
    std::optional<std::u16string> first_name;
    std::optional<std::u16string> last_name;
    std::optional<std::u16string> other_name;
    std::vector<ContactPhone> phones; // by tag, one value per tag

    bool operator==(const Contact&) const = default;
};

enum class ContactChangeKind : int { Created = 1, Changed = 2, Deleted = 3 };

struct ContactChange {
    int64_t sequence = 0;
    int32_t oid = 0;
    ContactChangeKind kind = ContactChangeKind::Created;
};

// The phones in the object model's order, whatever order they came in.
void sort_phones(Contact& contact);

// The name a contact goes by: the first name, a blank and the last name
// (either may be missing), else the other name.
std::u16string display_name(const Contact& contact);

// "mobile", "business", "home", ... for the tools; nullopt for a tag that is
// not a phone property.
std::optional<std::u16string_view> phone_property_name(uint32_t tag);
std::optional<uint32_t> phone_property_tag(std::u16string_view name);
// Every phone property the database keeps, in the object model's order.
const std::vector<uint32_t>& phone_property_tags();

// Reads the properties of a contact at once, in the order asked; a property
// it does not have comes back not found.
std::vector<ContactProperty> contact_props(const Contact& contact, const std::vector<uint32_t>& tags);

// A snapshot of the contacts folder's items, by 1-based position.
class ContactCollection {
public:
    explicit ContactCollection(std::vector<Contact> contacts)
        : m_contacts(std::move(contacts))
    {
    }

    int count() const { return int(m_contacts.size()); }
    // nullptr outside 1 ... count().
    const Contact* at(int position) const;
    // The properties of the item at a position; false outside the collection.
    bool get_props(int position, const std::vector<uint32_t>& tags, std::vector<ContactProperty>& values) const;

private:
    std::vector<Contact> m_contacts;
};

class ContactsDatabase {
public:
    // Opens the contacts of an existing store file (the message store makes
    // the file; the contacts never create it). Answers nullptr with one line
    // in `error` naming the file and the reason.
    static std::unique_ptr<ContactsDatabase> open(const std::filesystem::path& store_file, std::string& error);
    // The current device's store.db.
    static std::unique_ptr<ContactsDatabase> open_device(std::string& error);

    ~ContactsDatabase();
    ContactsDatabase(const ContactsDatabase&) = delete;
    ContactsDatabase& operator=(const ContactsDatabase&) = delete;

    // The item collection of the contacts folder: every contact, read at
    // once, in a stable order (by object id, that is creation order).
    // nullptr when the database cannot be read.
    std::unique_ptr<ContactCollection> items();
    // GetItemFromOidEx.
    std::optional<Contact> item(int32_t oid);
    // Reads the properties of one contact at once; false when there is no
    // such contact.
    bool get_props(int32_t oid, const std::vector<uint32_t>& tags, std::vector<ContactProperty>& values);

    // FindMatchingContact: the first contact (in collection order) with a
    // phone whose digits equal the number's digits, else the first one whose
    // last seven digits agree with the number's (at least seven digits).
    std::optional<int32_t> find_matching_contact(std::u16string_view number);

    // Answers the new object id; 0 on failure.
    int32_t add(const Contact& contact, std::string& error);
    // Replaces names and phones of an existing contact.
    bool change(const Contact& contact, std::string& error);
    bool remove(int32_t oid, std::string& error);

    std::vector<ContactChange> changes_since(int64_t sequence);
    int64_t last_change();

    // Writes the contact as a vCard into \Temp and hands it to the desktop
    // opener: the phone's own contact card (edit opens the same card, the
    // desktop decides what editing it means).
    bool show(int32_t oid, bool edit);

    // A vCard 3.0 text of the contact.
    static std::string vcard(const Contact& contact);

private:
    explicit ContactsDatabase(sqlite3* connection);
    bool prepare_tables(std::string& error);
    bool exec(const char* sql);
    bool journal(int32_t oid, ContactChangeKind kind);
    bool write_phones(const Contact& contact);
    // "what: reason" for a failed change.
    std::string failure(const char* what) const;

    sqlite3* m_connection = nullptr; // owned
};

}

namespace host {

// The library of the contacts database and its FindMatchingContact entry, as
// the program looks them up at run time; present unless a test made
// "contacts.load_library" or "contacts.get_proc_address" fail.
bool load_pim_library();
bool has_find_matching_contact();

}
