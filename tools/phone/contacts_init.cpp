// The contacts of a new device. The contacts live in store.db beside the
// message store, so this step runs after the store made the file. With
// --demo it adds some thirty contacts: most conversations of the store's
// demo find their contact (by the last seven digits of the number), a few
// contacts have two or three numbers, and the odd ones the program must cope
// with are there too (only the other name, no name at all).
#include "command.h"
#include "host/contacts_database.h"

#include <optional>

namespace phone {

namespace {

struct DemoContact {
    const char16_t* first;
    const char16_t* last;
    const char16_t* other;
    const char16_t* mobile;
    const char16_t* business;
    const char16_t* home;
};

// Numbers written as people type them; the program matches them to the
// store's demo conversations by their last seven digits. The contacts without
// a conversation use numbers +7 916 2xx-xx-xx, which no demo SMS has.
const DemoContact s_demo_contacts[] = {
    { u"Анна", u"Смирнова", nullptr, u"+7 916 123-45-67", nullptr, u"+7 495 611-22-33" },
    { u"Dmitry", u"Volkov", nullptr, u"8-903-555-12-34", u"+7 (495) 777-00-11", u"+7 495 922-33-44" },
    { u"Мама", nullptr, nullptr, u"+79267654321", nullptr, nullptr },
    { u"Sarah", u"Miller", nullptr, u"+44 7700 900123", nullptr, nullptr },
    { u"Иван", u"Петров", nullptr, u"8 916 111-22-33", u"+7 495 580-11-22", nullptr },
    { u"Ольга", u"Орлова", nullptr, u"+7 999 888-77-66", nullptr, nullptr },
    { u"Tom", u"Becker", nullptr, u"+49 151 12345678", u"+49 30 8812345", nullptr },
    { u"Сергей", u"Кузнецов", nullptr, u"89104445566", nullptr, nullptr },
    { u"Lucy", u"Brown", nullptr, u"+1 202-555-0147", nullptr, nullptr },
    { u"Бабушка", nullptr, nullptr, nullptr, nullptr, u"+7 8452 22-33-44" },
    { u"Елена", u"Соколова", nullptr, u"+7 905 777-88-99", u"+7 495 640-55-66", u"+7 495 641-77-88" },
    { nullptr, nullptr, u"Korvane Support", nullptr, u"+7 916 200-09-99", nullptr },
    { nullptr, nullptr, nullptr, u"+7 916 200-01-01", nullptr, nullptr },
    { u"Алексей", u"Морозов", nullptr, u"+7 916 200-02-02", nullptr, nullptr },
    { u"Наталья", u"Волкова", nullptr, u"+7 916 200-03-03", nullptr, u"+7 495 200-03-04" },
    { u"Пётр", nullptr, nullptr, u"+7 916 200-04-04", nullptr, nullptr },
    { u"Юлия", u"Лебедева", nullptr, u"+7 916 200-05-05", nullptr, nullptr },
    { u"Михаил", u"Новиков", nullptr, u"+7 916 200-06-06", u"+7 495 200-06-07", nullptr },
    { u"Татьяна", u"Козлова", nullptr, u"+7 916 200-07-07", nullptr, nullptr },
    { u"Андрей", u"Павлов", nullptr, nullptr, u"+7 916 200-08-08", nullptr },
    { u"Светлана", u"Егорова", nullptr, u"+7 916 200-10-10", nullptr, nullptr },
    { u"John", u"Carter", nullptr, u"+7 916 200-11-11", nullptr, nullptr },
    { u"Emily", u"Clark", nullptr, u"+7 916 200-12-12", u"+7 916 200-12-13", u"+7 916 200-12-14" },
    { u"Peter", u"Hansen", nullptr, u"+7 916 200-13-13", nullptr, nullptr },
    { u"Maria", u"Garcia", nullptr, u"+7 916 200-14-14", nullptr, nullptr },
    { u"David", nullptr, nullptr, u"+7 916 200-15-15", nullptr, nullptr },
    { u"Anna", u"Schmidt", nullptr, u"+7 916 200-16-16", nullptr, nullptr },
    { u"Oliver", u"Smith", nullptr, nullptr, nullptr, u"+7 916 200-17-17" },
    { u"Такси", nullptr, u"Такси «Городское»", u"+7 916 200-18-18", nullptr, nullptr },
    { u"Доктор", u"Айболит", nullptr, u"+7 916 200-19-19", nullptr, nullptr },
};

std::optional<std::u16string> optional_text(const char16_t* text)
{
    return text ? std::optional<std::u16string>(text) : std::nullopt;
}

bool init_contacts(bool demo, std::string& error)
{
    std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
    if (!contacts)
        return false;
    if (!demo)
        return true;
    for (const DemoContact& demo_contact : s_demo_contacts) {
        host::Contact contact;
        contact.first_name = optional_text(demo_contact.first);
        contact.last_name = optional_text(demo_contact.last);
        contact.other_name = optional_text(demo_contact.other);
        if (demo_contact.mobile)
            contact.phones.push_back({ host::PIMPR_MOBILE_TELEPHONE_NUMBER, demo_contact.mobile });
        if (demo_contact.business)
            contact.phones.push_back({ host::PIMPR_BUSINESS_TELEPHONE_NUMBER, demo_contact.business });
        if (demo_contact.home)
            contact.phones.push_back({ host::PIMPR_HOME_TELEPHONE_NUMBER, demo_contact.home });
        if (!contacts->add(contact, error))
            return false;
    }
    return true;
}

InitStep s_contacts_init { "contacts", 20, &init_contacts };

}

}
