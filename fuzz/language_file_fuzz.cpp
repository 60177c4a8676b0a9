// A language file is text that people write by hand, in any encoding: any
// bytes must decode and parse without a crash, and the table must hold
// only what the line syntax allows, so that writing it out as key=value
// lines and reading it again gives the same table.
#include "host/text.h"
#include "lang/language_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "language file parser broken: %s\n", what);
    std::abort();
}

bool is_line_end(char16_t unit)
{
    return unit == u'\r' || unit == u'\n';
}

void check_table(const Properties::TranslationTable& table)
{
    std::u16string written;
    for (const auto& [key, value] : table) {
        check(!key.empty(), "an empty key was stored");
        for (char16_t unit : key)
            check(unit != u'=' && !host::is_wide_space(unit), "a key holds a space or =");
        for (char16_t unit : value)
            check(!is_line_end(unit), "a value runs over its line");
        written += key + u"=" + value + u"\r\n";
    }
    check(parse_language_text(written) == table, "writing the table and reading it again changes it");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    std::optional<std::u16string> text = decode_language_file(bytes);
    bool marked = size >= 2 && size % 2 == 0 && data[0] == 0xFF && data[1] == 0xFE;
    if (marked)
        check(text && text->size() == size / 2 - 1, "a marked file lost characters");
    if (text)
        check_table(parse_language_text(*text));

    // The same bytes taken as UTF-16 units without a mark, so the parser
    // also meets every unit (lone surrogates, controls) the phone can hold.
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(char16_t(data[i] | data[i + 1] << 8));
    check_table(parse_language_text(units));
    return 0;
}
