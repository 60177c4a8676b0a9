#pragma once
#include "host/contacts_database.h"

#include <string>

// A contact as a vCard 3.0 card, in the form address books read: N and FN
// always, ORG for the other name, one TEL per number with its TYPE. Numbers
// whose property no TYPE names (a second business number, radio, other1 ...)
// also carry X-PELLORA-KIND, so importing the card puts them back where they
// were. Lines longer than 75 bytes are folded, never inside a character.
namespace phone {

std::string vcard_of(const host::Contact& contact);

}
