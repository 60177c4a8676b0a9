/*
 * Turns messages into the text of an XML backup and sends it straight to the caller's stream, one
 * <sms> element to a line. begin, one write per message and end have to be called in that order,
 * since each puts out its own piece and nothing here checks the sequence. Free texts go through
 * append_attribute_value, which makes them fit between double quotes.
 */
#include "phone/backup/sms_backup_writer.h"

#include "host/text.h"

namespace phone {

namespace {

// The characters XML 1.0 lets a document hold, by UTF-16 unit; a unit of a
// surrogate pair is checked as part of its pair.
bool is_xml_unit(char16_t unit)
{
    return unit == 0x9 || unit == 0xA || unit == 0xD || (unit >= 0x20 && unit != 0xFFFE && unit != 0xFFFF);
}

void append_number(std::string& out, int64_t number)
{
    out += std::to_string(number);
}

}

void append_attribute_value(std::string& out, std::u16string_view text)
{
    // The test works on UTF-16 units, so it has to run before the conversion to UTF-8. A unit 0x1
    // in a body becomes one U+FFFD.
    std::u16string clean;
    clean.reserve(text.size());
    for (char16_t unit : text)
        clean += is_xml_unit(unit) ? unit : u'\uFFFD';
    // Lone surrogates become U+FFFD here.
    for (char c : host::to_utf8(clean)) {
        // Going byte by byte is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or
        // above and match none of these cases.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
        }
    }
}

SmsBackupWriter::SmsBackupWriter(std::ostream& out)
    : m_out(out)
{
}

void SmsBackupWriter::begin(int64_t count, int64_t backup_date)
{
    m_out << "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n"
          << "<smses count=\"" << count << "\" backup_date=\"" << backup_date << "\" type=\"full\">\n";
}

void SmsBackupWriter::write(const BackupSms& sms)
{
    // The member string is reused so that its capacity carries over from one message to the next.
    std::string& line = m_line;
    line = "  <sms protocol=\"0\" address=\"";
    append_attribute_value(line, sms.address);
    line += "\" date=\"";
    append_number(line, sms.date);
    line += "\" type=\"";
    append_number(line, int(sms.type));
    line += "\" subject=\"null\" body=\"";
    append_attribute_value(line, sms.body);
    line += "\" toa=\"null\" sc_toa=\"null\" service_center=\"null\" read=\"";
    line += sms.read ? "1" : "0";
    line += "\" status=\"-1\" locked=\"0\" date_sent=\"0\" contact_name=\"";
    append_attribute_value(line, sms.contact_name.value_or(u"(Unknown)"));
    line += "\" />\n";
    m_out << line;
}

void SmsBackupWriter::end()
{
    m_out << "</smses>\n";
}

}
