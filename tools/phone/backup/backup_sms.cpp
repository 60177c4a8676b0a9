/*
 * Cuts the address text of a message into separate numbers and makes values from a file fit to
 * print. An address goes through the same splitter twice, first on "~" and then on blanks, and the
 * digits in each word decide whether the second cut is kept. The pieces stay views into the
 * caller's text until split_address copies them out as strings.
 */
#include "phone/backup/backup_sms.h"

#include "host/text.h"

namespace phone {

namespace {

constexpr size_t s_whole_number_digits = 7;
constexpr size_t s_longest_quote = 40;

bool is_blank(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

std::u16string_view trimmed(std::u16string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

size_t digit_count(std::u16string_view text)
{
    size_t digits = 0;
    for (char16_t unit : text)
        digits += unit >= u'0' && unit <= u'9';
    return digits;
}

std::vector<std::u16string_view> split_on(std::u16string_view text, bool (*separator)(char16_t))
{
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    // Runs one step past the last unit, so that the final part, which no separator follows, is
    // taken too.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !separator(text[i]))
            continue;
        std::u16string_view part = trimmed(text.substr(start, i - start));
        if (!part.empty())
            parts.push_back(part);
        start = i + 1;
    }
    return parts;
}

}

std::vector<std::u16string> split_address(std::u16string_view address)
{
    std::vector<std::u16string> numbers;
    for (std::u16string_view group_part : split_on(address, [](char16_t unit) { return unit == u'~'; })) {
        std::vector<std::u16string_view> words = split_on(group_part, is_blank);
        // "+79161234567 +79167654321" has eleven digits in each word and gives two numbers, while
        // "+7 916 123-45-67" fails at "+7", with its one digit, and stays whole.
        bool all_whole = words.size() > 1;
        for (std::u16string_view word : words)
            all_whole = all_whole && digit_count(word) >= s_whole_number_digits;
        if (!all_whole) {
            numbers.emplace_back(group_part);
            continue;
        }
        for (std::u16string_view word : words)
            numbers.emplace_back(word);
    }
    return numbers;
}

std::string quote_value(std::u16string_view value)
{
    std::u16string shown;
    for (char16_t unit : value.substr(0, s_longest_quote)) {
        bool control = unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
        shown += control ? u'?' : unit;
    }
    if (value.size() > s_longest_quote)
        shown += u"...";
    return "'" + host::to_utf8(shown) + "'";
}

}
