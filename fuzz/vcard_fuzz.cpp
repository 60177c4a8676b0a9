// A vCard file is a file from anywhere: any bytes must read without a crash,
// and every contact read must come back the same from the card this tool
// writes for it.
#include "phone/backup/vcard_reader.h"
#include "phone/backup/vcard_writer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "vCard reading broken: %s\n", what);
    std::abort();
}

std::vector<host::Contact> read(const std::string& text)
{
    std::vector<host::Contact> contacts;
    phone::VcardReader reader(
        [&](host::Contact&& contact, int) {
            contacts.push_back(std::move(contact));
            return true;
        },
        {});
    std::istringstream in(text);
    reader.read(in);
    return contacts;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const host::Contact& contact : read(std::string(reinterpret_cast<const char*>(data), size))) {
        std::vector<host::Contact> again = read(phone::vcard_of(contact));
        check(again.size() == 1, "the card written for a contact does not read as one contact");
        check(again.front() == contact, "a contact changed on the way back");
    }
    return 0;
}
