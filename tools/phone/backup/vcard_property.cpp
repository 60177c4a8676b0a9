/*
 * Takes one unfolded card line apart and turns its value into text. parse_property cuts the line
 * at the first colon outside quotes and brings the names to one case, but leaves the value as raw
 * bytes; the parameter functions and decode_text work on its result. decode_text undoes the
 * encoding and then the character set, and text_components comes last, because separators and
 * backslash escapes are characters of the decoded text. Nothing is kept between calls.
 */
#include "phone/backup/vcard_property.h"

#include "host/charset.h"
#include "host/locale.h"
#include "host/text.h"

#include <algorithm>

namespace phone {

namespace {

// Names and parameters of a card compare ignoring ASCII case.
std::string ascii_case(std::string_view text, bool upper)
{
    // Just the 26 ASCII letters change and no locale is involved, so the bytes of other characters
    // pass untouched.
    std::string out(text);
    char from = upper ? 'a' : 'A';
    char to = upper ? 'A' : 'a';
    for (char& c : out) {
        if (c >= from && c <= from + 25)
            c = char(c - from + to);
    }
    return out;
}

// Splits at `separator` outside double quotes.
std::vector<std::string_view> split_outside_quotes(std::string_view text, char separator)
{
    // The parts are views into `text`, which must outlive them. There is at least one part, even
    // for an empty text, so callers may use front(). The text a;"b;c";d split at ';' gives a,
    // "b;c" with its quotes, and d.
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string_view unquoted(std::string_view value)
{
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string decode_quoted_printable(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "=C3=A9" gives the two bytes C3 and A9, which form a character only together; that is
        // why this yields bytes and the character set is applied afterwards. An '=' without two
        // hex digits behind it is kept as it stands.
        if (text[i] == '=' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
            continue;
        }
        bytes += text[i];
    }
    return bytes;
}

}

std::string upper_ascii(std::string_view text)
{
    return ascii_case(text, true);
}

std::string lower_ascii(std::string_view text)
{
    return ascii_case(text, false);
}

std::optional<VcardProperty> parse_property(std::string_view line)
{
    bool quoted = false;
    size_t colon = std::string_view::npos;
    // Later colons belong to the value: TEL:tel:123 has the value tel:123. A colon inside a quoted
    // parameter does not end the name part.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    VcardProperty property;
    property.value = line.substr(colon + 1);
    std::vector<std::string_view> parts = split_outside_quotes(line.substr(0, colon), ';');
    std::string_view name = host::trim_blanks(parts.front());
    size_t dot = name.find('.');
    // item1.TEL gives the group item1 and the name TEL. The reader uses the group to match a
    // number with its label line.
    if (dot != std::string_view::npos) {
        property.group = lower_ascii(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    property.name = upper_ascii(name);
    // Catches what the colon test lets through, such as ";TYPE=CELL:1" or "item1.:1", where the
    // colon is not first but the name is still empty.
    if (property.name.empty())
        return std::nullopt;
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = host::trim_blanks(parts[i]);
        size_t equals = part.find('=');
        if (equals == std::string_view::npos)
            property.parameters.push_back({ "", std::string(part) });
        else
            property.parameters.push_back({ upper_ascii(host::trim_blanks(part.substr(0, equals))),
                std::string(unquoted(part.substr(equals + 1))) });
    }
    return property;
}

std::vector<std::string> parameter_values(const VcardProperty& property, std::string_view name)
{
    std::vector<std::string> values;
    for (const VcardParameter& parameter : property.parameters) {
        // `name` has to be in upper case, as parse_property stores the names.
        bool matches = parameter.name == name || (parameter.name.empty() && name == "TYPE");
        if (!matches)
            continue;
        // parse_property has already taken the outer quotes off, so TYPE="cell,voice" arrives as
        // cell,voice and gives two values.
        for (std::string_view value : split_outside_quotes(parameter.value, ','))
            values.push_back(lower_ascii(host::trim_blanks(unquoted(value))));
    }
    return values;
}

bool has_value(const std::vector<std::string>& values, std::string_view value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool is_quoted_printable(const VcardProperty& property)
{
    std::vector<std::string> encodings = parameter_values(property, "ENCODING");
    // A 2.1 card may name the encoding without ENCODING=, and such bare parameters are found under
    // TYPE.
    std::vector<std::string> bare = parameter_values(property, "TYPE");
    return has_value(encodings, "quoted-printable") || has_value(bare, "quoted-printable");
}

bool is_binary(const VcardProperty& property)
{
    std::vector<std::string> encodings = parameter_values(property, "ENCODING");
    std::vector<std::string> bare = parameter_values(property, "TYPE");
    return has_value(encodings, "b") || has_value(encodings, "base64") || has_value(bare, "base64");
}

std::u16string decode_text(const VcardProperty& property)
{
    std::string bytes = is_quoted_printable(property) ? decode_quoted_printable(property.value) : property.value;
    for (const VcardParameter& parameter : property.parameters) {
        if (parameter.name != "CHARSET")
            continue;
        // A character set that cannot be decoded does not fail the value; the UTF-8 test below has
        // its turn.
        if (std::optional<std::u16string> text = host::decode_charset(parameter.value, bytes))
            return *text;
    }
    // Tested before the code page because bytes of another encoding seldom form valid UTF-8 by
    // chance, whereas a code page gives no such sign of a wrong guess.
    if (host::is_valid_utf8(bytes))
        return host::to_utf16(bytes);
    return host::multi_byte_to_wide(host::CP_ACP, bytes);
}

std::vector<std::u16string> text_components(std::u16string_view value)
{
    // A line break in a value is a line feed; a carriage return, raw or
    // quoted-printable, only ever comes from another system's line end.
    std::u16string clean(value);
    std::erase(clean, u'\r');
    std::u16string_view text = clean;
    // Starting with one empty part means that even an empty value has a front(), on which the
    // reader relies.
    std::vector<std::u16string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == u';') {
            parts.emplace_back();
            continue;
        }
        // A\;B;C gives the parts "A;B" and "C". An unknown pair such as \x keeps its backslash,
        // and a backslash at the very end is an ordinary character.
        if (unit == u'\\' && i + 1 < text.size()) {
            char16_t next = text[++i];
            if (next == u'n' || next == u'N')
                parts.back() += u'\n';
            else if (next == u',' || next == u';' || next == u'\\' || next == u':')
                parts.back() += next;
            else
                parts.back() += { u'\\', next };
            continue;
        }
        parts.back() += unit;
    }
    return parts;
}

}
