#include "lang/language_file.h"

#include "core/disk_file.h"
#include "host/locale.h"
#include "host/text.h"

#include <algorithm>
#include <vector>

namespace {

bool is_line_end(char16_t unit)
{
    return unit == u'\r' || unit == u'\n';
}

// Reads the language file word by word; every step leaves `m_at` just past
// what it took.
class LanguageText {
public:
    explicit LanguageText(std::u16string_view text)
        : m_text(text)
    {
    }

    bool at_end() const { return m_at >= m_text.size(); }

    void skip_spaces()
    {
        while (!at_end() && host::is_wide_space(m_text[m_at]))
            ++m_at;
    }

    std::u16string_view take_key()
    {
        size_t start = m_at;
        while (!at_end() && m_text[m_at] != u'=' && !host::is_wide_space(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

    // After `=` the value begins at once; after spaces it begins at the
    // first other character of the same line, so that a key alone on its
    // line keeps the empty text instead of taking the next line as value.
    void skip_separator()
    {
        if (at_end())
            return;
        if (m_text[m_at] == u'=') {
            ++m_at;
            return;
        }
        while (!at_end() && !is_line_end(m_text[m_at]) && host::is_wide_space(m_text[m_at]))
            ++m_at;
    }

    std::u16string_view take_value()
    {
        size_t start = m_at;
        while (!at_end() && !is_line_end(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

private:
    std::u16string_view m_text;
    size_t m_at = 0;
};

// The whole file, or nothing when it cannot be opened or what was read
// disagrees with its size: a table from half a file would lose texts unseen.
std::optional<std::vector<uint8_t>> read_whole_file(std::u16string_view path)
{
    DiskFile file;
    if (!file.open(path, FileMode::Read))
        return std::nullopt;
    int64_t size = file.size();
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(std::max<int64_t>(size, 0)));
    uint8_t chunk[16384];
    while (size_t done = file.read(chunk, sizeof chunk))
        bytes.insert(bytes.end(), chunk, chunk + done);
    if (int64_t(bytes.size()) != size)
        return std::nullopt;
    return bytes;
}

}

std::optional<std::u16string> decode_language_file(std::span<const uint8_t> bytes)
{
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::u16string text;
        text.reserve(bytes.size() / 2 - 1);
        for (size_t i = 2; i < bytes.size(); i += 2)
            text.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
        return text;
    }
    if (bytes.empty())
        return std::u16string();
    std::u16string text = host::multi_byte_to_wide(
        host::CP_ACP, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Every byte gives at least one character, so nothing back means the
    // phone could not convert the file.
    if (text.empty())
        return std::nullopt;
    return text;
}

Properties::TranslationTable parse_language_text(std::u16string_view text)
{
    Properties::TranslationTable table;
    LanguageText reader(text);
    while (true) {
        reader.skip_spaces();
        if (reader.at_end())
            break;
        std::u16string_view key = reader.take_key();
        reader.skip_separator();
        std::u16string_view value = reader.take_value();
        if (!key.empty())
            table.insert_or_assign(std::u16string(key), std::u16string(value));
    }
    return table;
}

bool load_language(Properties& properties, std::u16string_view path)
{
    std::optional<std::vector<uint8_t>> bytes = read_whole_file(path);
    if (!bytes)
        return false;
    std::optional<std::u16string> text = decode_language_file(*bytes);
    if (!text)
        return false;
    properties.replace_translations(parse_language_text(*text), std::u16string(path));
    return true;
}
