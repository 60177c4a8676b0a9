/*
 * Turns rows of contact properties into records, and records into entries of the chat model's
 * number list, keyed by number_key so that chats can be matched to contacts. Bulk loading reads
 * the whole collection first, adds the numbers next and rematches the chats last, because matching
 * searches the list just filled. Single lookups share the same property request and the same
 * fill_record. Change messages reach the receiver only after subscribe has succeeded and the
 * window's messages are passed to on_window_message.
 */
#include "chats/contacts_access.h"

#include "chats/chat_model.h"
#include "chats/types/number_key.h"
#include "core/log.h"
#include "host/clock.h"
#include "host/contact_watch.h"
#include "host/contacts_database.h"

#include <string>
#include <vector>

namespace {

// Everything the program asks of a contact, in one request; only the first
// 23 are used: the object id, three names and the phones.
const std::vector<uint32_t> s_contact_properties = {
    0x10000066,
    0x0082001F,
    0x0084001F,
    0x008A001F,
    0x0096001F,
    0x0097001F,
    0x0098001F,
    0x0099001F,
    0x009A001F,
    0x009E001F,
    0x009F001F,
    0x00A0001F,
    0x00A1001F,
    0x0090001F,
    0x0091001F,
    0x0092001F,
    0x00A7001F,
    0x0083001F,
    0x0085001F,
    0x0086001F,
    0x008B001F,
    0x008C001F,
    0x008E001F,
    0x008F001F,
    0x009B001F,
    0x009C001F,
    0x009D001F,
};

// Positions in s_contact_properties, both inclusive. Reordering that list shifts the phone kinds,
// since a kind is its position minus 4, giving 0 to 18.
constexpr size_t s_first_phone = 4;
constexpr size_t s_last_phone = 22;

// Groups the kinds by range: 0 to 8 give 0, 9 to 11 give 1, 12 gives 2 and the rest give 4.
int32_t phone_category(int32_t kind)
{
    if (kind <= 8)
        return 0;
    if (kind <= 11)
        return 1;
    if (kind == 12)
        return 2;
    return 4;
}

// Relies on values standing in the order of s_contact_properties. A short or partly found row is
// fine: missing names become empty and missing phones are left out.
void fill_record(const std::vector<host::ContactProperty>& values, ContactRecord& record)
{
    auto text = [&](size_t index) { return index < values.size() && values[index].found ? values[index].text : u""; };
    // Without a found id the record keeps the one it came with, which is -1 for a fresh record.
    if (!values.empty() && values[0].found)
        record.object_id = values[0].number;
    record.first_name = text(1);
    record.last_name = text(2);
    record.other_name = text(3);
    record.phones.clear();
    for (size_t index = s_first_phone; index <= s_last_phone && index < values.size(); ++index) {
        if (!values[index].found)
            continue;
        // Position 7 becomes kind 3, the home number. Skipped phones don't shift the kinds of
        // later ones.
        int32_t kind = int32_t(index - s_first_phone);
        record.phones.push_back({ phone_category(kind), kind, values[index].text });
    }
}

struct NumberKind {
    int32_t kind;
    const char16_t* label;
};

// Also the order in which a contact's numbers are added, so home comes last when two of them share
// a key.
const NumberKind s_number_kinds[] = {
    { ContactRecord::kind_mobile, u"mobile" },
    { ContactRecord::kind_business, u"business" },
    { ContactRecord::kind_home, u"home" },
};

// The time spent on one change message, in seconds.
double seconds_since(uint32_t start)
{
    return double(host::tick_count() - start) / 1000.0;
}

}

std::u16string ContactRecord::display_name() const
{
    // "Ann" and "Lee" give "Ann Lee"; "Lee" alone stays "Lee" with no leading blank.
    std::u16string name = first_name;
    if (!first_name.empty() && !last_name.empty())
        name += u' ';
    name += last_name;
    return name.empty() ? other_name : name;
}

std::u16string ContactRecord::phone(int32_t kind) const
{
    for (const ContactPhoneValue& value : phones) {
        if (value.kind == kind)
            return value.text;
    }
    return {};
}

ContactsAccess::ContactsAccess(ChatModel& model, ContactEvents* receiver)
    : m_model(model)
    , m_receiver(receiver)
{
    // The error text is dropped; a failed open shows only as a null m_application, which the other
    // methods test for.
    std::string error;
    m_application = host::ContactsDatabase::open_device(error);
}

ContactsAccess::~ContactsAccess()
{
    // Runs while m_application still exists, as members are destroyed after this body.
    if (m_subscribed)
        host::stop_watching_contact_changes();
}

bool ContactsAccess::subscribe(host::WindowHandle window)
{
    // A later call with another window also returns true, but the first window stays the
    // subscribed one.
    if (m_subscribed)
        return true;
    m_window = window;
    if (!window)
        return false;
    // Without a connection yet (the contacts could not be read), one is
    // made for the window, and kept only when the watch stands.
    std::unique_ptr<host::ContactsDatabase> opened;
    // Borrowed pointer to whichever connection is used; a newly opened one stays owned by the
    // local and is closed on the failure return.
    host::ContactsDatabase* database = m_application.get();
    if (!database) {
        std::string error;
        opened = host::ContactsDatabase::open_device(error);
        database = opened.get();
    }
    if (!database || !host::watch_contact_changes(window, database->last_change()))
        return false;
    if (opened)
        m_application = std::move(opened);
    m_subscribed = true;
    return true;
}

void ContactsAccess::load_contacts()
{
    if (!m_application)
        return;
    std::unique_ptr<host::ContactCollection> items = m_application->items();
    if (!items)
        return;
    int count = items->count();
    // One slot per position, so a contact that cannot be read leaves an empty record. That has no
    // name, and add_contact_numbers skips it.
    std::vector<ContactRecord> records(size_t(count > 0 ? count : 0));
    std::vector<host::ContactProperty> values;
    // The collection counts from 1, the vector from 0.
    for (int position = 1; position <= count; ++position) {
        if (items->get_props(position, s_contact_properties, values) && !values.empty())
            fill_record(values, records[size_t(position - 1)]);
    }
    for (const ContactRecord& record : records)
        add_contact_numbers(record);
    rematch_chats();
}

bool ContactsAccess::add_contact_numbers(const ContactRecord& record)
{
    std::u16string name = record.display_name();
    if (name.empty())
        return false;
    for (const NumberKind& kind : s_number_kinds) {
        NumberEntry entry;
        entry.name = name;
        entry.number = record.phone(kind.kind);
        entry.label = kind.label;
        // Computed before the entry is moved into the list. A missing phone is expected to give an
        // empty key, and entries with an empty key are not added.
        entry.key = number_key(entry.number);
        entry.contact_id = record.object_id;
        if (!entry.key.empty())
            m_model.numbers().add(std::move(entry));
    }
    // Means the contact has a name, even if none of its numbers was added.
    return true;
}

void ContactsAccess::rematch_chats()
{
    NumberList& numbers = m_model.numbers();
    for (int position = 0; position < m_model.chat_count(); ++position) {
        Chat* chat = m_model.chat(position);
        if (chat->key.empty())
            continue;
        const NumberEntry* match = numbers.find(chat->key);
        if (!match) {
            // Later chats in this same pass can match this entry, so a second chat with an equal
            // key takes the first one's name and contact id.
            numbers.add({ chat->name, chat->number, u"", chat->key, chat->contact_id, 0 });
            continue;
        }
        chat->contact_id = match->contact_id;
        if (!match->name.empty())
            chat->name = match->name;
        // Sent for a matched chat even when its name and id were already the same.
        m_model.broadcast({ ChatEventKind::ChatChanged, position, chat });
    }
}

bool ContactsAccess::read_contact(int32_t object_id, ContactRecord& record)
{
    // Cleared before the read, so nothing of the caller's old record survives a failure.
    record = ContactRecord();
    std::vector<host::ContactProperty> values;
    if (!m_application || !m_application->get_props(object_id, s_contact_properties, values))
        return false;
    fill_record(values, record);
    return true;
}

bool ContactsAccess::find_contact_by_phone(std::u16string_view number, ContactRecord& record)
{
    // The library stays loaded once it was found.
    static bool s_library_loaded = false;
    // A failed load leaves the flag false, so the next call tries again.
    if (!s_library_loaded)
        s_library_loaded = host::load_pim_library();
    if (!s_library_loaded) {
        log() << "find_contact_by_phone: library not valid\n";
        return false;
    }
    if (!host::has_find_matching_contact()) {
        log() << "find_contact_by_phone: no function\n";
        return false;
    }
    std::optional<int32_t> found = m_application ? m_application->find_matching_contact(number) : std::nullopt;
    std::vector<host::ContactProperty> values;
    // A found id implies a connection, which makes the dereference after the first test valid.
    if (!found || !m_application->get_props(*found, s_contact_properties, values)) {
        log() << "find_contact_by_phone: bad result\n";
        return false;
    }
    // Reached only on success; unlike read_contact, a failed lookup leaves the caller's record
    // untouched.
    record = ContactRecord();
    fill_record(values, record);
    return true;
}

bool ContactsAccess::show_contact(int32_t object_id, bool edit)
{
    return m_application && m_application->show(object_id, edit);
}

void ContactsAccess::on_window_message(uint32_t message, uintptr_t wparam)
{
    int32_t object_id = int32_t(wparam);
    uint32_t start = host::tick_count();
    switch (message) {
    case item_created_local:
    case item_created_remote: {
        ContactRecord record;
        // The result is not checked: after a failed read the receiver gets an empty record with
        // object id -1.
        read_contact(object_id, record);
        if (m_receiver)
            m_receiver->on_contact_added(this, record);
        log() << "PIM_ITEM_CREATED_LOCAL = " << seconds_since(start) << "\n";
        break;
    }
    case item_deleted_local:
    case item_deleted_remote:
        // Only the id is passed on, without reading the contact; the changed case below does the
        // same.
        if (m_receiver)
            m_receiver->on_contact_removed(this, object_id);
        log() << "PIM_ITEM_DELETED_LOCAL = " << seconds_since(start) << "\n";
        break;
    case item_changed_local:
    case item_changed_remote:
        if (m_receiver)
            m_receiver->on_contact_changed(this, object_id);
        log() << "PIM_ITEM_CHANGED_LOCAL = " << seconds_since(start) << "\n";
        break;
    default:
        break;
    }
}
