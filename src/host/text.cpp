/*
 * Converts text between UTF-8 and UTF-16 and compares, folds, trims, matches and escapes it,
 * keeping no state. decode_utf8 is the strict decoder behind both to_utf16 and is_valid_utf8, so
 * they agree on what is broken; to_utf16 puts shortcuts for ASCII and two-byte letters before it.
 * The comparisons and the pattern match rest on fold_case, which maps one unit to one unit and so
 * never changes a length.
 */
#include "host/text.h"

#include <cstring>
#include <unicode/uchar.h>

namespace host {

namespace {

constexpr char32_t s_replacement = 0xFFFD;

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        // U+0416 becomes D0 96: 0x416 >> 6 is 0x10, and the low six bits are 0x16.
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool is_high_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One code point of UTF-8 starting at text[i]; advances i past what was
// consumed. A broken sequence consumes its lead byte (and the continuation
// bytes that fit) and answers U+FFFD.
char32_t decode_utf8(std::string_view text, size_t& i)
{
    // `i` must be inside the text; the callers test it before each call.
    unsigned char lead = text[i++];
    if (lead < 0x80)
        return lead;
    int length = 0;
    char32_t code = 0;
    // The smallest code that needs this length. Anything below it is an overlong form, such as C0
    // 80 for zero, and is refused.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from F8 up.
        return s_replacement;
    }
    for (int n = 0; n < length; ++n) {
        // The byte that does not fit is left for the next call: E2 41 gives U+FFFD and then "A".
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return s_replacement;
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    // By now the whole sequence is consumed, so an encoded surrogate such as ED A0 80 gives a
    // single U+FFFD.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return s_replacement;
    return code;
}

}

std::string to_utf8(std::u16string_view text)
{
    std::string out;
    // Exact for ASCII; other text makes the string grow.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_utf8(out, s_replacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::u16string to_utf16(std::string_view text)
{
    // Never more units than bytes: one allocation, written in place.
    std::u16string out(text.size(), u'\0');
    // Writes go through this pointer without a bounds check. That holds because each step writes
    // no more units than it consumes bytes (four bytes make two units), and `out` is not resized
    // until the end.
    char16_t* at = out.data();
    size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII eight bytes at a time: numbers, classes and most
        // names of the store are nothing else.
        while (i + 8 <= text.size()) {
            uint64_t block;
            // Copied rather than read through a cast pointer, since the position need not be
            // aligned for a 64-bit value.
            std::memcpy(&block, text.data() + i, sizeof block);
            // The top bit of a byte is set exactly when it is not ASCII, whatever the byte order
            // of the machine.
            if (block & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                at[k] = char16_t(static_cast<unsigned char>(text[i + size_t(k)]));
            at += 8;
            i += 8;
        }
        if (i >= text.size())
            break;
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            *at++ = byte;
            ++i;
            continue;
        }
        // Two bytes, as Cyrillic and the accented letters take.
        if ((byte & 0xE0) == 0xC0 && byte >= 0xC2 && i + 1 < text.size()
            && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            *at++ = char16_t(((byte & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            i += 2;
            continue;
        }
        // Left for the full decoder: sequences of three and four bytes, and broken input,
        // including the leads C0 and C1 that the shortcut refuses.
        char32_t code = decode_utf8(text, i);
        if (code < 0x10000) {
            *at++ = char16_t(code);
            continue;
        }
        // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
        // DE00.
        code -= 0x10000;
        *at++ = char16_t(0xD800 + (code >> 10));
        *at++ = char16_t(0xDC00 + (code & 0x3FF));
    }
    out.resize(size_t(at - out.data()));
    return out;
}

bool is_valid_utf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        // Kept so that the bytes actually consumed can be compared below.
        size_t start = i;
        char32_t code = decode_utf8(text, i);
        // U+FFFD spelled out in the text is valid; one made by decoding is not.
        if (code == s_replacement && text.substr(start, i - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

char16_t fold_case(char16_t unit)
{
    if (unit < 0x80)
        return unit >= 'A' && unit <= 'Z' ? unit + 32 : unit;
    // Half of a pair has no case of its own, so characters beyond the BMP keep theirs.
    if (is_high_surrogate(unit) || is_low_surrogate(unit))
        return unit;
    UChar32 lowered = u_tolower(unit);
    // A mapping that would need two units is not applied, which keeps the length the same.
    return lowered < 0x10000 ? char16_t(lowered) : unit;
}

char16_t upper_case(char16_t unit)
{
    if (unit < 0x80)
        return unit >= 'a' && unit <= 'z' ? unit - 32 : unit;
    if (is_high_surrogate(unit) || is_low_surrogate(unit))
        return unit;
    UChar32 raised = u_toupper(unit);
    return raised < 0x10000 ? char16_t(raised) : unit;
}

std::u16string lower(std::u16string_view text)
{
    std::u16string out(text);
    char_lower_buff(out.data(), out.size());
    return out;
}

size_t char_lower_buff(char16_t* buffer, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        buffer[i] = fold_case(buffer[i]);
    return length;
}

std::u16string upper(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& unit : out)
        unit = upper_case(unit);
    return out;
}

bool is_wide_space(char16_t unit)
{
    return u_isUWhiteSpace(unit);
}

std::string_view trim_blanks(std::string_view text)
{
    // A line feed is not among the blanks and stays. The result points into the caller's text and
    // lives no longer than it.
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b)
{
    // Folding keeps lengths, so texts of different length cannot be equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The plain comparison comes first and spares equal units the folding.
        if (a[i] != b[i] && fold_case(a[i]) != fold_case(b[i]))
            return false;
    }
    return true;
}

bool equal_ignoring_case(std::string_view utf8_a, std::string_view utf8_b)
{
    // Broken bytes become U+FFFD on the way, so two texts that differ only in such bytes can
    // compare equal.
    return equal_ignoring_case(to_utf16(utf8_a), to_utf16(utf8_b));
}

bool matches_pattern(std::u16string_view pattern, std::u16string_view name)
{
    // "*.*" is the phone's way of saying "everything", names without a dot too.
    if (pattern == u"*.*")
        return true;
    // Iterative wildcard match with one backtrack point: the last `*` seen.
    size_t p = 0;
    size_t n = 0;
    size_t star = std::u16string_view::npos;
    size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            // Remembers the star and where its run begins, trying an empty run first.
            star = p++;
            star_name = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || fold_case(pattern[p]) == fold_case(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::u16string_view::npos) {
            // Lets the last star take one more unit and tries the rest again. With "*ab" and
            // "aab", "b" fails against the second "a", so the star takes the first "a" and the
            // rest matches. Earlier stars need no second try.
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run; any other leftover means the name was too short.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool is_escaped_control(char16_t unit)
{
    return (unit < 0x20 && unit != u'\t') || (unit >= 0x7F && unit <= 0x9F);
}

void append_control_escape(std::u16string& out, char16_t unit)
{
    static const char16_t s_digits[] = u"0123456789abcdef";
    if (unit == u'\n') {
        out += u"\\n";
        return;
    }
    if (unit == u'\r') {
        out += u"\\r";
        return;
    }
    // Two digits are enough because the escaped units end at 0x9F; a larger unit would lose its
    // upper byte.
    out += u"\\x";
    out += s_digits[(unit >> 4) & 0xF];
    out += s_digits[unit & 0xF];
}

// The result is for display and cannot be turned back: a line feed and a backslash followed by "n"
// in the text come out the same.
std::u16string escape_controls(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t unit : text) {
        if (is_escaped_control(unit))
            append_control_escape(out, unit);
        else
            out += unit;
    }
    return out;
}

}
