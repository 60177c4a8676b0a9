#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of a contact card, unfolded: [group.]NAME[;PARAMETER...]:value,
// and what its value says once its encoding and character set are undone.
namespace phone {

// TEL;TYPE=CELL gives {TYPE, CELL}; a bare parameter (TEL;CELL, 2.1) has no
// name.
struct VcardParameter {
    std::string name; // upper case; empty for a bare one (TEL;CELL)
    std::string value;
};

struct VcardProperty {
    std::string group; // lower case
    std::string name; // upper case
    std::vector<VcardParameter> parameters;
    std::string value;
};

// nullopt for a line that is no property (no ':' outside quotes, no name).
std::optional<VcardProperty> parse_property(std::string_view line);

// The values of a parameter (TYPE=a,b;TYPE=c), in lower case; bare ones
// count as TYPE.
std::vector<std::string> parameter_values(const VcardProperty& property, std::string_view name);
bool has_value(const std::vector<std::string>& values, std::string_view value);
bool is_quoted_printable(const VcardProperty& property);
// PHOTO and the like: nothing a contact keeps.
bool is_binary(const VcardProperty& property);

// The value as text: quoted-printable undone, then read in its CHARSET,
// else as UTF-8, else (old cards without a CHARSET) in the device's own code
// page.
std::u16string decode_text(const VcardProperty& property);
// Splits a structured value (N, ORG) at unescaped ';' and undoes the
// escapes of each part.
std::vector<std::u16string> text_components(std::u16string_view value);

// Names and parameters of a card compare ignoring ASCII case.
std::string upper_ascii(std::string_view text);
std::string lower_ascii(std::string_view text);

}
