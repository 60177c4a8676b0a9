#pragma once
#include "host/contacts_database.h"
#include "phone/backup/vcard_reader.h"

#include <istream>
#include <ostream>
#include <string>

// Contacts in and out of the phone's contacts database as vCard files. Each
// card imported is one addition the database journals, so a running program
// hears of it as of any new contact. A card that is already there (the same
// names and numbers in the same properties) is not added again.
namespace phone {

struct ContactsImportResult {
    int added = 0;
    int present = 0;
    int empty = 0; // cards with neither a name nor a number
    int problems = 0;
    std::string store_error;
};

ContactsImportResult import_contacts(
    host::ContactsDatabase& contacts, std::istream& in, const VcardReader::ProblemSink& on_problem);

// Every contact in the database's order; false with `error` when the
// database cannot be read.
bool export_contacts(host::ContactsDatabase& contacts, std::ostream& out, int& written, std::string& error);

}
