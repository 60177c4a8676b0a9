/*
 * Reads a translation file into a table of keys and values, one entry to a line. The bytes are
 * first decoded to UTF-16, by byte order mark or by the ANSI code page, and then one cursor walks
 * through the text.
 */
#include "language_file.h"

#include "host/locale.h"
#include "skin_files.h"

namespace {

// The C library's space class: tab, the line breaks and the other white
// space of Unicode.
bool is_space(char16_t unit)
{
    // The no-break spaces 0xA0, 0x2007 and 0x202F are left out, so they can be part of a key.
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0x1680
        || (unit >= 0x2000 && unit <= 0x2006) || (unit >= 0x2008 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029
        || unit == 0x205F || unit == 0x3000;
}

bool is_line_break(char16_t unit)
{
    return unit == 0x0D || unit == 0x0A;
}

}

Properties::TranslationTable parse_language_text(std::u16string_view text)
{
    Properties::TranslationTable table;
    size_t at = 0;
    while (at < text.size()) {
        // Also skips line breaks, so blank lines and indentation vanish before a key.
        while (at < text.size() && is_space(text[at]))
            ++at;
        if (at == text.size())
            break;
        size_t key_start = at;
        while (at < text.size() && !is_space(text[at]) && text[at] != u'=')
            ++at;
        std::u16string key(text.substr(key_start, at - key_start));
        if (at < text.size() && text[at] == u'=') {
            ++at;
        } else {
            // `key   value`: the blanks up to the value (or the line's end) go.
            while (at < text.size() && is_space(text[at]) && !is_line_break(text[at]))
                ++at;
        }
        size_t value_start = at;
        // The value runs to the end of the line and keeps its inner and trailing blanks.
        while (at < text.size() && !is_line_break(text[at]))
            ++at;
        // A line that starts with = has no key and is dropped. A repeated key keeps its last
        // value.
        if (!key.empty())
            table[key] = std::u16string(text.substr(value_start, at - value_start));
    }
    return table;
}

bool read_language_file(const std::filesystem::path& file, Properties::TranslationTable& table, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!read_bytes(file, bytes)) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::u16string text;
    // An odd length cannot be UTF-16, so such a file is decoded with the code page even if it
    // starts with the mark.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        for (size_t i = 2; i < bytes.size(); i += 2)
            text.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
    } else {
        text = host::multi_byte_to_wide(
            host::ansi_code_page(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    table = parse_language_text(text);
    return true;
}
