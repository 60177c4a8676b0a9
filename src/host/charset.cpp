#include "host/charset.h"

#include <unicode/ucnv.h>

namespace host {

namespace {

// Longer than any character set name; a longer one is not a name.
constexpr size_t s_longest_name = 64;

}

std::optional<std::u16string> decode_charset(std::string_view charset, std::string_view bytes)
{
    if (charset.empty() || charset.size() > s_longest_name)
        return std::nullopt;
    std::string name(charset);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    std::u16string text(bytes.size() * 2 + 2, u'\0');
    int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), bytes.data(),
        int32_t(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    text.resize(size_t(length));
    // Single-byte sets substitute U+001A (their SUB control) for bytes they
    // do not map; the phone shows U+FFFD for every unreadable character.
    for (char16_t& unit : text) {
        if (unit == u'\x1A')
            unit = u'\uFFFD';
    }
    return text;
}

}
