/*
 * Parses the text form of a font and converts its point size to a logical height. read() walks one
 * position through the text, and the helpers move it past blanks and whole numbers.
 */
#include "draw/font_desc.h"

#include <limits>
#include <optional>

namespace {

bool is_blank(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

void skip_blanks(std::u16string_view text, size_t& at)
{
    while (at < text.size() && is_blank(text[at]))
        ++at;
}

// A decimal integer with an optional sign, ending at a blank or the end of
// the text; a value beyond 32 bits saturates.
std::optional<int32_t> read_integer(std::u16string_view text, size_t& at)
{
    // Works on a copy of the position, so `at` stays put when no integer is found.
    size_t i = at;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    size_t digits_start = i;
    int64_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Digits past the 32-bit range are skipped but no longer added, so a long run of them
        // cannot overflow the 64-bit value.
        if (value <= std::numeric_limits<int32_t>::max())
            value = value * 10 + (text[i] - u'0');
        ++i;
    }
    // Refuses a lone sign and a number with something attached, such as "12pt".
    if (i == digits_start || (i < text.size() && !is_blank(text[i])))
        return std::nullopt;
    at = i;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

}

void FontDesc::read(std::u16string_view text)
{
    size_t at = 0;
    // Starting from the current values is what lets an early stop keep the rest: "18 1" changes
    // size and bold only.
    int32_t fields[4] = { size, bold, italic, underline };
    for (int32_t& field : fields) {
        skip_blanks(text, at);
        std::optional<int32_t> value = read_integer(text, at);
        if (!value)
            break;
        field = *value;
        // The face is read only after a valid fourth integer, and an empty rest keeps the old
        // face.
        if (&field == &fields[3]) {
            skip_blanks(text, at);
            if (at < text.size())
                face = std::u16string(text.substr(at));
        }
    }
    size = fields[0];
    bold = fields[1] != 0;
    italic = fields[2] != 0;
    underline = fields[3] != 0;
}

int32_t FontDesc::logical_height() const
{
    // 12 points at scale 1 give -1152 / 72 = -16; fractions are cut towards zero, so 14 points
    // give -18.
    int64_t height = -(int64_t(size) * scale * 96) / 72;
    if (height > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (height < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(height);
}
