#pragma once
#include "phone/backup/backup_sms.h"

#include <ostream>

// Writes an SMS backup in the form the phones' backup programs read: UTF-8,
// every value an attribute, the attributes they expect present (the ones the
// store has no value for as "null", -1 or 0, as those programs write them).
// Characters outside the basic plane are written as themselves, not as
// halves of a surrogate pair; line breaks in a text as references, so no
// parser turns them into blanks.
namespace phone {

class SmsBackupWriter {
public:
    explicit SmsBackupWriter(std::ostream& out);

    void begin(int64_t count, int64_t backup_date);
    void write(const BackupSms& sms);
    void end();

private:
    std::ostream& m_out;
    std::string m_line;
};

// `text` as the value of an XML attribute (without the quotes).
void append_attribute_value(std::string& out, std::u16string_view text);

}
