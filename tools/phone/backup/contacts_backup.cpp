/*
 * Moves contacts between the database and vCard text. Import first loads the stored contacts in a
 * form fit for comparing, then brings each card the reader hands over into that form and adds it
 * only if no equal one is known. Export walks the same kind of collection and writes one card for
 * each contact.
 */
#include "phone/backup/contacts_backup.h"

#include "phone/backup/vcard_writer.h"

#include <algorithm>

namespace phone {

namespace {

// A contact as two contacts compare: no object id, a name that is empty the
// same as none, the numbers in the database's order.
host::Contact comparable(host::Contact contact)
{
    contact.oid = 0;
    for (std::optional<std::u16string>* name : { &contact.first_name, &contact.last_name, &contact.other_name }) {
        if (*name && (*name)->empty())
            name->reset();
    }
    host::sort_phones(contact);
    return contact;
}

}

ContactsImportResult import_contacts(
    host::ContactsDatabase& contacts, std::istream& in, const VcardReader::ProblemSink& on_problem)
{
    ContactsImportResult result;
    std::vector<host::Contact> known;
    std::unique_ptr<host::ContactCollection> items = contacts.items();
    if (!items) {
        result.store_error = "the contacts cannot be read";
        return result;
    }
    // Positions in a collection count from 1, so the last one is count() itself.
    for (int position = 1; position <= items->count(); ++position)
        known.push_back(comparable(*items->at(position)));
    items.reset();

    auto take = [&](host::Contact&& card, int) {
        host::Contact contact = comparable(std::move(card));
        if (std::find(known.begin(), known.end(), contact) != known.end()) {
            ++result.present;
            return true;
        }
        // What is stored is the comparable form, with its numbers sorted and empty names dropped.
        // On failure the reason is left in store_error, and the counts keep what was done before
        // it.
        if (!contacts.add(contact, result.store_error))
            return false;
        ++result.added;
        // Makes a card that occurs twice in the file count as added once and present once.
        known.push_back(std::move(contact));
        return true;
    };
    VcardReader reader(take, on_problem);
    reader.read(in);
    result.empty = reader.empty();
    result.problems = reader.problems();
    return result;
}

bool export_contacts(host::ContactsDatabase& contacts, std::ostream& out, int& written, std::string& error)
{
    written = 0;
    std::unique_ptr<host::ContactCollection> items = contacts.items();
    if (!items) {
        error = "the contacts cannot be read";
        return false;
    }
    for (int position = 1; position <= items->count(); ++position) {
        out << vcard_of(*items->at(position));
        ++written;
    }
    return true;
}

}
