/*
 * Keeps contacts and their phone numbers in SQLite tables inside the store file, and records
 * changes to them in a journal table. Opening prepares the tables; the reading calls then build
 * Contact values from rows, and contact_props picks properties out of those by tag. Adding,
 * changing and removing write the rows and the journal entry in one transaction, so changes_since
 * does not report a change that was rolled back. For display a contact is turned into a vCard file
 * and handed to the shell. Named should_fail checks let callers' error paths be exercised.
 */
#include "host/contacts_database.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/files.h"
#include "host/shell.h"
#include "host/store_database.h"
#include "host/text.h"

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace host {

namespace {

constexpr int s_contacts_schema_version = 1;
// How long SQLite keeps retrying a lock held by another connection before a call fails as busy.
constexpr int s_busy_timeout_ms = 5000;

// AUTOINCREMENT does not hand out an id again after its row is deleted, so a journalled oid cannot
// come to mean a newer contact, and sequence only grows, which changes_since relies on. The
// journal's oid has no foreign key, because the entry for a deletion has to outlive the contact.
// The key (oid, tag) allows one number of each kind per contact.
const char* const s_schema = "CREATE TABLE IF NOT EXISTS contacts_schema (version INTEGER NOT NULL);"
                             "CREATE TABLE IF NOT EXISTS contacts ("
                             "  oid INTEGER PRIMARY KEY AUTOINCREMENT,"
                             "  first_name TEXT, last_name TEXT, other_name TEXT);"
                             "CREATE TABLE IF NOT EXISTS contact_phones ("
                             "  oid INTEGER NOT NULL REFERENCES contacts(oid) ON DELETE CASCADE,"
                             "  tag INTEGER NOT NULL, value TEXT NOT NULL, PRIMARY KEY (oid, tag));"
                             "CREATE TABLE IF NOT EXISTS contacts_journal ("
                             "  sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
                             "  oid INTEGER NOT NULL, kind INTEGER NOT NULL);";

// Ties a property tag to its name. The position in the table below matters too: sort_phones uses
// it as the rank.
struct PhoneName {
    uint32_t tag;
    const char16_t* name;
};

// The phone properties in the order the object model lists them; the
// program reads the first three kinds it knows, the others are kept.
const PhoneName s_phone_names[] = {
    { 0x0096001F, u"mobile" },
    { 0x0097001F, u"business" },
    { 0x0098001F, u"business2" },
    { 0x0099001F, u"home" },
    { 0x009A001F, u"home2" },
    { 0x009E001F, u"car" },
    { 0x009F001F, u"radio" },
    { 0x00A0001F, u"pager" },
    { 0x00A1001F, u"assistant" },
    { 0x0090001F, u"business_fax" },
    { 0x0091001F, u"home_fax" },
    { 0x0092001F, u"company" },
    { 0x00A7001F, u"sms" },
    { 0x0083001F, u"other1" },
    { 0x0085001F, u"other2" },
    { 0x0086001F, u"other3" },
    { 0x008B001F, u"other4" },
    { 0x008C001F, u"other5" },
    { 0x008E001F, u"other6" },
};

// A statement that finalizes itself.
class Statement {
public:
    // A failed prepare leaves the pointer null. Then step() reports SQLITE_ERROR, run() is false
    // and a loop waiting for SQLITE_ROW ends at once, so callers may check valid() or simply the
    // first step.
    Statement(sqlite3* connection, const char* sql)
    {
        if (sqlite3_prepare_v2(connection, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_statement; }
    void bind(int index, int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
    // An absent text is stored as NULL and an empty one as an empty string; text() tells the two
    // apart again when reading.
    void bind(int index, const std::optional<std::u16string>& text)
    {
        if (!text) {
            sqlite3_bind_null(m_statement, index);
            return;
        }
        std::string utf8 = to_utf8(*text);
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 is
        // gone when this method returns, before the statement is stepped.
        sqlite3_bind_text(m_statement, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    // For statements that yield no rows: a returned row counts as failure here just like an error.
    // Deleting or updating nothing still ends in SQLITE_DONE, so callers that care look at
    // sqlite3_changes.
    bool run() { return step() == SQLITE_DONE; }

    int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::optional<std::u16string> text(int column) const
    {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return std::nullopt;
        const unsigned char* bytes = sqlite3_column_text(m_statement, column);
        // Asked for after sqlite3_column_text, which may convert the value; the size then belongs
        // to the UTF-8 bytes just fetched.
        int size = sqlite3_column_bytes(m_statement, column);
        return to_utf16(std::string_view(reinterpret_cast<const char*>(bytes), size_t(size)));
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* connection)
        : m_connection(connection)
    {
        // IMMEDIATE takes the write lock here, waiting up to the busy timeout. A competing writer
        // therefore shows up as open() being false, not as a failure halfway through the writes.
        m_open = sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction()
    {
        if (m_open)
            sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool open() const { return m_open; }
    bool commit()
    {
        if (!m_open)
            return false;
        m_open = false;
        return sqlite3_exec(m_connection, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_connection;
    bool m_open = false;
};

// Reduces a number to its ASCII digits so that punctuation does not matter in comparisons: "+1
// (555) 010-0199" becomes "15550100199". Text without digits gives an empty string.
std::string digits_of(std::u16string_view number)
{
    std::string digits;
    for (char16_t unit : number) {
        if (unit >= u'0' && unit <= u'9')
            digits.push_back(char(unit));
    }
    return digits;
}

// add and change use this to refuse a tag outside the table before they write anything.
bool is_phone_tag(uint32_t tag)
{
    return std::any_of(
        std::begin(s_phone_names), std::end(s_phone_names), [tag](const PhoneName& phone) { return phone.tag == tag; });
}

// vCard text values escape backslash, comma, semicolon and line breaks.
std::string vcard_escape(std::u16string_view text)
{
    std::string out;
    // Going through UTF-8 byte by byte is fine because the characters looked for are ASCII, and
    // ASCII bytes do not occur inside a multibyte sequence. "a;b" comes out as "a\;b".
    for (char c : to_utf8(text)) {
        if (c == '\\' || c == ',' || c == ';')
            out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        // Dropping the carriage return turns a CR LF pair into one "\n" escape.
        if (c == '\r')
            continue;
        out.push_back(c);
    }
    return out;
}

std::string describe(const std::filesystem::path& file)
{
    return "the contacts in " + file.string();
}

}

std::optional<std::u16string_view> phone_property_name(uint32_t tag)
{
    for (const PhoneName& phone : s_phone_names) {
        if (phone.tag == tag)
            return std::u16string_view(phone.name);
    }
    return std::nullopt;
}

// The inverse of phone_property_name, except that letter case is ignored: "Mobile" finds the tag
// of "mobile". An unknown name gives nullopt.
std::optional<uint32_t> phone_property_tag(std::u16string_view name)
{
    for (const PhoneName& phone : s_phone_names) {
        if (equal_ignoring_case(name, phone.name))
            return phone.tag;
    }
    return std::nullopt;
}

// Built from the table on the first call and kept until the program ends, so the returned
// reference may be held.
const std::vector<uint32_t>& phone_property_tags()
{
    static const std::vector<uint32_t> s_tags = [] {
        std::vector<uint32_t> tags;
        for (const PhoneName& phone : s_phone_names)
            tags.push_back(phone.tag);
        return tags;
    }();
    return s_tags;
}

ContactsDatabase::ContactsDatabase(sqlite3* connection)
    : m_connection(connection)
{
}

// The object owns the connection it was constructed with.
ContactsDatabase::~ContactsDatabase()
{
    sqlite3_close_v2(m_connection);
}

std::unique_ptr<ContactsDatabase> ContactsDatabase::open(const std::filesystem::path& store_file, std::string& error)
{
    if (should_fail("contacts.open")) {
        error = describe(store_file) + ": opening failed (injected)";
        return nullptr;
    }
    std::error_code ignored;
    // Checked separately so that a missing store is reported as such, before a connection is
    // attempted.
    if (!std::filesystem::exists(store_file, ignored)) {
        error = describe(store_file) + ": the store file does not exist";
        return nullptr;
    }
    std::string reason;
    sqlite3* connection = open_store_file(store_file, SQLITE_OPEN_FULLMUTEX, reason);
    if (!connection) {
        error = describe(store_file) + ": " + reason;
        return nullptr;
    }
    // From here the object owns the connection, so the early return below closes it through the
    // destructor.
    std::unique_ptr<ContactsDatabase> database(new ContactsDatabase(connection));
    // Has to be set before prepare_tables, which may itself wait for the write lock.
    sqlite3_busy_timeout(connection, s_busy_timeout_ms);
    if (!database->prepare_tables(error))
        return nullptr;
    return database;
}

std::unique_ptr<ContactsDatabase> ContactsDatabase::open_device(std::string& error)
{
    Device* device = Device::current();
    if (!device) {
        error = "no device is open";
        return nullptr;
    }
    return open(device->store_path(), error);
}

bool ContactsDatabase::exec(const char* sql)
{
    return sqlite3_exec(m_connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ContactsDatabase::prepare_tables(std::string& error)
{
    // Used only in the error texts; SQLite may have no file name to give, hence the empty
    // fallback.
    std::string file = sqlite3_db_filename(m_connection, "main") ? sqlite3_db_filename(m_connection, "main") : "";
    // A file that is not a database at all fails here, before anything is
    // written to it.
    {
        Statement check(m_connection, "SELECT count(*) FROM sqlite_master");
        if (!check.valid() || check.step() != SQLITE_ROW) {
            error = describe(file) + ": not a database (" + sqlite3_errmsg(m_connection) + ")";
            return false;
        }
    }
    // With a write-ahead log, readers can go on while another connection writes.
    exec("PRAGMA journal_mode = WAL");
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it is made
    // at each opening and ahead of the BEGIN below.
    exec("PRAGMA foreign_keys = ON");
    {
        // In a store that has no contacts tables yet this statement does not compile, valid() is
        // false and control falls through to creating them. The inner scope finalizes the
        // statement before that starts.
        Statement version(m_connection, "SELECT version FROM contacts_schema LIMIT 1");
        if (version.valid() && version.step() == SQLITE_ROW) {
            // A different layout number is refused before the contacts tables are touched.
            if (version.integer(0) != s_contacts_schema_version) {
                error = describe(file) + ": the contacts have layout " + std::to_string(version.integer(0))
                    + ", which this build does not read";
                return false;
            }
            // The version is written in the transaction that made the
            // tables: they are all there, and every connection the program
            // opens need not take the write lock to find that out.
            return true;
        }
    }
    Transaction transaction(m_connection);
    if (!transaction.open() || !exec(s_schema)) {
        error = describe(file) + ": cannot prepare the tables (" + sqlite3_errmsg(m_connection) + ")";
        return false;
    }
    // Looked at again under the write lock: another process may have made the tables between the
    // first look and the BEGIN. Together with IF NOT EXISTS in the schema, this count keeps a
    // second version row from being inserted.
    Statement count(m_connection, "SELECT count(*) FROM contacts_schema");
    if (count.step() != SQLITE_ROW) {
        error = describe(file) + ": " + sqlite3_errmsg(m_connection);
        return false;
    }
    if (count.integer(0) == 0) {
        Statement insert(m_connection, "INSERT INTO contacts_schema (version) VALUES (?)");
        insert.bind(1, s_contacts_schema_version);
        if (!insert.run()) {
            error = describe(file) + ": " + sqlite3_errmsg(m_connection);
            return false;
        }
    }
    if (!transaction.commit()) {
        error = describe(file) + ": " + sqlite3_errmsg(m_connection);
        return false;
    }
    return true;
}

// Positions count from 1: with three contacts, 1 to 3 are valid, while 0 and 4 give null. The
// pointer refers into the collection and must not outlive it.
const Contact* ContactCollection::at(int position) const
{
    if (position < 1 || position > count())
        return nullptr;
    return &m_contacts[size_t(position - 1)];
}

bool ContactCollection::get_props(
    int position, const std::vector<uint32_t>& tags, std::vector<ContactProperty>& values) const
{
    // Cleared before the checks, so a caller that gets false does not see values of an earlier
    // call.
    values.clear();
    const Contact* contact = at(position);
    if (!contact || should_fail("contacts.get_props"))
        return false;
    values = contact_props(*contact, tags);
    return true;
}

// Gives one value per requested tag, in the order of the request, so callers can index the result
// like their tag list. What the contact lacks still takes its place with found left false: asking
// a contact that has just a mobile number for the mobile and home tags returns two values, the
// second not found.
std::vector<ContactProperty> contact_props(const Contact& contact, const std::vector<uint32_t>& tags)
{
    std::vector<ContactProperty> values;
    values.reserve(tags.size());
    for (uint32_t tag : tags) {
        ContactProperty value;
        value.tag = tag;
        auto set_text = [&](const std::optional<std::u16string>& text) {
            value.found = text.has_value();
            if (text)
                value.text = *text;
        };
        if (tag == PIMPR_OID) {
            value.found = true;
            value.number = contact.oid;
        } else if (tag == PIMPR_FIRST_NAME) {
            set_text(contact.first_name);
        } else if (tag == PIMPR_LAST_NAME) {
            set_text(contact.last_name);
        } else if (tag == PIMPR_OTHER_NAME) {
            set_text(contact.other_name);
        } else {
            // An unknown tag ends up here as well and simply matches no phone.
            for (const ContactPhone& phone : contact.phones) {
                if (phone.tag == tag) {
                    value.found = true;
                    value.text = phone.text;
                }
            }
        }
        values.push_back(std::move(value));
    }
    return values;
}

// Reads all contacts with two queries, one for names and one for phones, and joins them in memory
// instead of querying the phones contact by contact. Null means a failure; an empty database gives
// an empty collection.
std::unique_ptr<ContactCollection> ContactsDatabase::items()
{
    if (should_fail("contacts.items"))
        return nullptr;
    std::vector<Contact> contacts;
    Statement names(m_connection, "SELECT oid, first_name, last_name, other_name FROM contacts ORDER BY oid");
    if (!names.valid())
        return nullptr;
    while (names.step() == SQLITE_ROW) {
        Contact contact;
        contact.oid = int32_t(names.integer(0));
        contact.first_name = names.text(1);
        contact.last_name = names.text(2);
        contact.other_name = names.text(3);
        contacts.push_back(std::move(contact));
    }
    Statement phones(m_connection, "SELECT oid, tag, value FROM contact_phones ORDER BY oid");
    if (!phones.valid())
        return nullptr;
    while (phones.step() == SQLITE_ROW) {
        int32_t oid = int32_t(phones.integer(0));
        // The binary search relies on the first query's ORDER BY oid. The two queries do not share
        // a transaction, so a phone may belong to a contact that another connection added in
        // between; such a row finds no owner and is skipped.
        auto owner = std::lower_bound(
            contacts.begin(), contacts.end(), oid, [](const Contact& c, int32_t id) { return c.oid < id; });
        if (owner != contacts.end() && owner->oid == oid)
            owner->phones.push_back({ uint32_t(phones.integer(1)), phones.text(2).value_or(u"") });
    }
    // The rows arrived ordered by oid alone; the order of the phone kinds is made here.
    for (Contact& contact : contacts)
        sort_phones(contact);
    return std::make_unique<ContactCollection>(std::move(contacts));
}

// Reads one contact afresh from the tables; nullopt when the id does not exist or the read fails.
std::optional<Contact> ContactsDatabase::item(int32_t oid)
{
    if (should_fail("contacts.item"))
        return std::nullopt;
    Statement statement(m_connection, "SELECT first_name, last_name, other_name FROM contacts WHERE oid = ?");
    statement.bind(1, oid);
    if (statement.step() != SQLITE_ROW)
        return std::nullopt;
    Contact contact;
    contact.oid = oid;
    contact.first_name = statement.text(0);
    contact.last_name = statement.text(1);
    contact.other_name = statement.text(2);
    Statement phones(m_connection, "SELECT tag, value FROM contact_phones WHERE oid = ?");
    phones.bind(1, oid);
    while (phones.step() == SQLITE_ROW)
        contact.phones.push_back({ uint32_t(phones.integer(0)), phones.text(1).value_or(u"") });
    sort_phones(contact);
    return contact;
}

bool ContactsDatabase::get_props(int32_t oid, const std::vector<uint32_t>& tags, std::vector<ContactProperty>& values)
{
    values.clear();
    if (should_fail("contacts.get_props"))
        return false;
    std::optional<Contact> contact = item(oid);
    if (!contact)
        return false;
    values = contact_props(*contact, tags);
    return true;
}

// Compares digits only. An exact match returns at once; otherwise the first contact, by lowest
// oid, whose last seven digits agree is used. Searching "+1 (555) 010-0199" finds a stored
// "010-0199", since both end in 0100199. This lets a number match with or without its country or
// area code.
std::optional<int32_t> ContactsDatabase::find_matching_contact(std::u16string_view number)
{
    if (should_fail("contacts.find_matching_contact"))
        return std::nullopt;
    std::string wanted = digits_of(number);
    if (wanted.empty())
        return std::nullopt;
    Statement statement(m_connection, "SELECT oid, value FROM contact_phones ORDER BY oid");
    std::optional<int32_t> by_suffix;
    while (statement.step() == SQLITE_ROW) {
        std::string digits = digits_of(statement.text(1).value_or(u""));
        if (digits == wanted)
            return int32_t(statement.integer(0));
        // Short numbers such as "112" can match only exactly. A suffix match is remembered rather
        // than returned, because a later row may still match in full.
        if (!by_suffix && wanted.size() >= 7 && digits.size() >= 7
            && digits.compare(digits.size() - 7, 7, wanted, wanted.size() - 7, 7) == 0)
            by_suffix = int32_t(statement.integer(0));
    }
    return by_suffix;
}

// Must run inside the caller's transaction, so that the entry and the change it describes are
// committed or rolled back together. SQLite assigns the sequence number.
bool ContactsDatabase::journal(int32_t oid, ContactChangeKind kind)
{
    Statement statement(m_connection, "INSERT INTO contacts_journal (oid, kind) VALUES (?, ?)");
    statement.bind(1, oid);
    statement.bind(2, int64_t(kind));
    return statement.run();
}

// Replaces the contact's whole set of numbers, so the caller has to pass all of them: one left out
// of contact.phones is deleted. If a tag occurs twice, the later entry wins through INSERT OR
// REPLACE. Callers hold the transaction that undoes the DELETE when an insert fails.
bool ContactsDatabase::write_phones(const Contact& contact)
{
    Statement clear(m_connection, "DELETE FROM contact_phones WHERE oid = ?");
    clear.bind(1, contact.oid);
    if (!clear.run())
        return false;
    for (const ContactPhone& phone : contact.phones) {
        Statement insert(m_connection, "INSERT OR REPLACE INTO contact_phones (oid, tag, value) VALUES (?, ?, ?)");
        insert.bind(1, contact.oid);
        insert.bind(2, int64_t(phone.tag));
        insert.bind(3, std::optional<std::u16string>(phone.text));
        if (!insert.run())
            return false;
    }
    return true;
}

// Call this while the transaction is still open: sqlite3_errmsg describes the latest call on the
// connection, and the rollback at the end of the caller's scope would replace the message.
std::string ContactsDatabase::failure(const char* what) const
{
    // A store that cannot be written says so with the system's reason, which
    // SQLite's own message does not give.
    const char* file = sqlite3_db_filename(m_connection, "main");
    std::string reason = file ? store_read_only_reason(file) : std::string();
    if (!reason.empty())
        return std::string(what) + ": " + file + " cannot be written: " + reason;
    return std::string(what) + ": " + sqlite3_errmsg(m_connection);
}

// Returns the new id, or 0 on failure; ids assigned by AUTOINCREMENT start at 1, so 0 cannot be
// mistaken for a contact. The oid in the argument is ignored.
int32_t ContactsDatabase::add(const Contact& contact, std::string& error)
{
    // Done before the transaction begins, so a wrong tag does not cost a wait for the write lock.
    for (const ContactPhone& phone : contact.phones) {
        if (!is_phone_tag(phone.tag)) {
            error = "not a phone property: " + std::to_string(phone.tag);
            return 0;
        }
    }
    Transaction transaction(m_connection);
    if (should_fail("contacts.add") || !transaction.open()) {
        error = failure("cannot add the contact");
        return 0;
    }
    Statement insert(m_connection, "INSERT INTO contacts (first_name, last_name, other_name) VALUES (?, ?, ?)");
    insert.bind(1, contact.first_name);
    insert.bind(2, contact.last_name);
    insert.bind(3, contact.other_name);
    if (!insert.run()) {
        error = failure("cannot add the contact");
        return 0;
    }
    Contact stored = contact;
    // Read before write_phones, whose own inserts would change the last rowid.
    stored.oid = int32_t(sqlite3_last_insert_rowid(m_connection));
    if (!write_phones(stored) || !journal(stored.oid, ContactChangeKind::Created) || !transaction.commit()) {
        error = failure("cannot add the contact");
        return 0;
    }
    return stored.oid;
}

// Overwrites the names and the full set of phones with what the argument holds; an absent name
// becomes NULL. To alter one field, start from the contact that item() returns.
bool ContactsDatabase::change(const Contact& contact, std::string& error)
{
    for (const ContactPhone& phone : contact.phones) {
        if (!is_phone_tag(phone.tag)) {
            error = "not a phone property: " + std::to_string(phone.tag);
            return false;
        }
    }
    Transaction transaction(m_connection);
    if (should_fail("contacts.change") || !transaction.open()) {
        error = failure("cannot change the contact");
        return false;
    }
    Statement update(m_connection, "UPDATE contacts SET first_name = ?, last_name = ?, other_name = ? WHERE oid = ?");
    update.bind(1, contact.first_name);
    update.bind(2, contact.last_name);
    update.bind(3, contact.other_name);
    update.bind(4, contact.oid);
    if (!update.run()) {
        error = failure("cannot change the contact");
        return false;
    }
    // An UPDATE that matches no row still succeeds, so the count is what reveals an unknown id. It
    // must be read before write_phones runs further statements. Returning here rolls the
    // transaction back.
    if (sqlite3_changes(m_connection) == 0) {
        error = "no contact with the id " + std::to_string(contact.oid);
        return false;
    }
    if (!write_phones(contact) || !journal(contact.oid, ContactChangeKind::Changed) || !transaction.commit()) {
        error = failure("cannot change the contact");
        return false;
    }
    return true;
}

bool ContactsDatabase::remove(int32_t oid, std::string& error)
{
    Transaction transaction(m_connection);
    if (should_fail("contacts.remove") || !transaction.open()) {
        error = failure("cannot remove the contact");
        return false;
    }
    // The phones are deleted explicitly, so the removal does not depend on the cascade being
    // enabled.
    Statement phones(m_connection, "DELETE FROM contact_phones WHERE oid = ?");
    phones.bind(1, oid);
    Statement contact(m_connection, "DELETE FROM contacts WHERE oid = ?");
    contact.bind(1, oid);
    // The contact has to be deleted last: sqlite3_changes below reports only the latest statement,
    // and its count must be that of the contacts table. For an unknown id it is 0, and the return
    // rolls back the deletion of phones too.
    if (!phones.run() || !contact.run()) {
        error = failure("cannot remove the contact");
        return false;
    }
    if (sqlite3_changes(m_connection) == 0) {
        error = "no contact with the id " + std::to_string(oid);
        return false;
    }
    if (!journal(oid, ContactChangeKind::Deleted) || !transaction.commit()) {
        error = failure("cannot remove the contact");
        return false;
    }
    return true;
}

// The given sequence itself is excluded, so passing the last one handled continues without
// repeats: after 5 the result starts at 6 or later. Entries come oldest first, which lets the
// caller take the last one as its new position.
std::vector<ContactChange> ContactsDatabase::changes_since(int64_t sequence)
{
    std::vector<ContactChange> changes;
    Statement statement(
        m_connection, "SELECT sequence, oid, kind FROM contacts_journal WHERE sequence > ? ORDER BY sequence");
    statement.bind(1, sequence);
    while (statement.step() == SQLITE_ROW) {
        int kind = int(statement.integer(2));
        // A kind outside 1 to 3 is skipped before the cast to the enum.
        if (kind < 1 || kind > 3)
            continue;
        changes.push_back({ statement.integer(0), int32_t(statement.integer(1)), ContactChangeKind(kind) });
    }
    return changes;
}

// max() over an empty journal is NULL, which coalesce turns into 0. Passing that 0 to
// changes_since then yields the journal from its first entry on.
int64_t ContactsDatabase::last_change()
{
    Statement statement(m_connection, "SELECT coalesce(max(sequence), 0) FROM contacts_journal");
    return statement.step() == SQLITE_ROW ? statement.integer(0) : 0;
}

// Orders the phones by their place in s_phone_names, not by tag value: mobile (0x0096001F) comes
// before business_fax (0x0090001F). A tag not in the table ranks after the known ones, and equal
// ranks keep their order.
void sort_phones(Contact& contact)
{
    auto rank = [](uint32_t tag) {
        const std::vector<uint32_t>& order = phone_property_tags();
        return std::find(order.begin(), order.end(), tag) - order.begin();
    };
    std::stable_sort(contact.phones.begin(), contact.phones.end(),
        [&](const ContactPhone& a, const ContactPhone& b) { return rank(a.tag) < rank(b.tag); });
}

// "Ann" and "Lee" give "Ann Lee"; with one of them missing there is no stray space. The other name
// is used only when both are empty.
std::u16string display_name(const Contact& contact)
{
    std::u16string first = contact.first_name.value_or(u"");
    std::u16string last = contact.last_name.value_or(u"");
    std::u16string name = first;
    if (!first.empty() && !last.empty())
        name += u' ';
    name += last;
    return name.empty() ? contact.other_name.value_or(u"") : name;
}

std::string ContactsDatabase::vcard(const Contact& contact)
{
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // The N property has five parts separated by semicolons; the last name goes first and the last
    // three stay empty. Escaping each part separately keeps a semicolon inside a name from being
    // read as a separator.
    card += "N:" + vcard_escape(contact.last_name.value_or(u"")) + ";" + vcard_escape(contact.first_name.value_or(u""))
        + ";;;\r\n";
    card += "FN:" + vcard_escape(display_name(contact)) + "\r\n";
    if (contact.other_name)
        card += "ORG:" + vcard_escape(*contact.other_name) + "\r\n";
    for (const ContactPhone& phone : contact.phones) {
        // Matching by prefix folds the kinds together: business2 and business_fax become WORK,
        // home2 becomes HOME, and pager, like an unknown tag, becomes VOICE.
        std::u16string_view name = phone_property_name(phone.tag).value_or(u"voice");
        std::string type = name == u"mobile" ? "CELL"
            : name.starts_with(u"business")  ? "WORK"
            : name.starts_with(u"home")      ? "HOME"
                                             : "VOICE";
        card += "TEL;TYPE=" + type + ":" + vcard_escape(phone.text) + "\r\n";
    }
    // An extension property carries the object id, so a reader of the card can tell which contact
    // it came from.
    card += "X-PELLORA-OID:" + std::to_string(contact.oid) + "\r\nEND:VCARD\r\n";
    return card;
}

bool ContactsDatabase::show(int32_t oid, bool edit)
{
    if (should_fail("contacts.show"))
        return false;
    std::optional<Contact> contact = item(oid);
    if (!contact)
        return false;
    // The name depends on the id alone, as in contact-7.vcf, so showing the same contact again
    // overwrites its earlier card.
    std::u16string path = u"\\Temp\\contact-" + to_utf16(std::to_string(oid)) + u".vcf";
    std::string card = vcard(*contact);
    File file;
    if (!file.open(path, FileAccess::Write, FileCreation::CreateAlways))
        return false;
    // A short write or a failed flush counts as failure, and the file is closed before the shell
    // is asked to open it, so the viewer is not given a partial card.
    bool written = file.write(card.data(), int64_t(card.size())) == int64_t(card.size()) && file.flush();
    file.close();
    if (!written)
        return false;
    return shell_execute(path, u"");
}

}

namespace host {

// No library is loaded here; the answer is true unless the named fault is injected.
bool load_pim_library()
{
    return !should_fail("contacts.load_library");
}

// Affects only this probe: find_matching_contact has a fault name of its own.
bool has_find_matching_contact()
{
    return !should_fail("contacts.get_proc_address");
}

}
