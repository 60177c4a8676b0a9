/*
 * Builds one contact card as a single string. Each property is first made as one whole line, and
 * append_folded then cuts it to length and ends it with CRLF. Names and the organisation go
 * through escaped; numbers go through tel_line, which picks their TYPE from a table.
 */
#include "phone/backup/vcard_writer.h"

#include "host/text.h"

namespace phone {

namespace {

constexpr size_t s_line_octets = 75;

struct TelType {
    const char16_t* property;
    const char* type;
    bool exact; // the TYPE alone brings the number back to this property
};

// Where two properties share a TYPE, one row is exact and the other is not. A business2 number
// becomes TEL;TYPE=WORK;X-PELLORA-KIND=business2, while business needs only the TYPE.
const TelType s_tel_types[] = {
    { u"mobile", "CELL", true },
    { u"business", "WORK", true },
    { u"business2", "WORK", false },
    { u"home", "HOME", true },
    { u"home2", "HOME", false },
    { u"car", "CAR", true },
    { u"pager", "PAGER", true },
    { u"business_fax", "WORK,FAX", true },
    { u"home_fax", "HOME,FAX", true },
};

std::string escaped(std::u16string_view text)
{
    std::string out;
    for (char c : host::to_utf8(text)) {
        if (c == '\\' || c == ',' || c == ';')
            out += '\\';
        // A line break becomes a backslash and the letter n, and a carriage return is dropped, so
        // CRLF gives one escaped break rather than two.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r')
            continue;
        out += c;
    }
    return out;
}

// A number holds no line breaks and no separators of its own.
std::string number_text(std::u16string_view number)
{
    std::string out;
    for (char c : host::to_utf8(number))
        out += c == '\n' || c == '\r' ? ' ' : c;
    return out;
}

void append_folded(std::string& card, const std::string& line)
{
    size_t at = 0;
    size_t room = s_line_octets;
    // Continuation lines carry one piece less because their leading space counts towards the 75:
    // an ASCII line of 160 bytes is cut into 75, 74 and 11.
    while (line.size() - at > room) {
        size_t cut = at + room;
        // Never between the bytes of one UTF-8 character.
        while (cut > at && (uint8_t(line[cut]) & 0xC0) == 0x80)
            --cut;
        card.append(line, at, cut - at);
        card += "\r\n ";
        at = cut;
        room = s_line_octets - 1;
    }
    card.append(line, at, std::string::npos);
    card += "\r\n";
}

std::string tel_line(const host::ContactPhone& phone)
{
    std::u16string_view property = host::phone_property_name(phone.tag).value_or(u"");
    for (const TelType& type : s_tel_types) {
        if (property != type.property)
            continue;
        std::string line = std::string("TEL;TYPE=") + type.type;
        if (!type.exact)
            line += ";X-PELLORA-KIND=" + host::to_utf8(property);
        return line + ":" + number_text(phone.text);
    }
    return "TEL;TYPE=VOICE;X-PELLORA-KIND=" + host::to_utf8(property) + ":" + number_text(phone.text);
}

}

std::string vcard_of(const host::Contact& contact)
{
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // The semicolons between the parts are added after escaping, so they stay separators. The last
    // three leave the other fields of N empty.
    append_folded(card,
        "N:" + escaped(contact.last_name.value_or(u"")) + ";" + escaped(contact.first_name.value_or(u"")) + ";;;");
    append_folded(card, "FN:" + escaped(host::display_name(contact)));
    if (contact.other_name)
        append_folded(card, "ORG:" + escaped(*contact.other_name));
    for (const host::ContactPhone& phone : contact.phones)
        append_folded(card, tel_line(phone));
    card += "END:VCARD\r\n";
    return card;
}

}
