/*
 * Converts between UTF-8 and UTF-16 and decides how a text is spelled in a skin source. Decoding
 * is strict and reports bad bytes, while encoding accepts any units and puts U+FFFD where a
 * surrogate has no partner. quote and word_or_quoted write text in the form the source parser's
 * tokenizer reads. is_delimiter is shared by both sides, so a change to it alters both where words
 * end and what must be quoted.
 */
#include "text_codec.h"

#include <cstdio>

// On failure text keeps what was decoded before the bad bytes, so callers must not take it as the
// result.
bool utf8_to_utf16(std::string_view bytes, std::u16string& text)
{
    text.clear();
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        // Keeps the lead byte's payload bits. For C3 A9 the mask is 0x1F, which leaves 3, and the
        // next byte makes it 3 << 6 | 0x29 = 0xE9.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // Smallest code for each length: a longer form than needed is refused, so C0 80 (code 0,
        // below 0x80) is not a second spelling of zero.
        const char32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code < 0x10000) {
            text.push_back(char16_t(code));
        } else {
            // U+1F600 becomes 0xF600, which splits into D83D and DE00.
            code -= 0x10000;
            text.push_back(char16_t(0xD800 + (code >> 10)));
            text.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        }
        i += length;
    }
    return true;
}

namespace {

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | code >> 6));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | code >> 12));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | code >> 18));
        out.push_back(char(0x80 | (code >> 12 & 0x3F)));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

bool is_high(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks text as code points; an unpaired surrogate comes as itself with
// paired = false.
template<typename Visit> void for_each_code(std::u16string_view text, Visit visit)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (is_high(unit) && i + 1 < text.size() && is_low(text[i + 1])) {
            visit(char32_t(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)), true);
            ++i;
            continue;
        }
        visit(char32_t(unit), !is_high(unit) && !is_low(unit));
    }
}

}

std::string utf16_to_utf8(std::u16string_view text)
{
    std::string out;
    for_each_code(text, [&](char32_t code, bool paired) { append_utf8(out, paired ? code : 0xFFFD); });
    return out;
}

bool is_delimiter(char16_t unit)
{
    switch (unit) {
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n':
    case u'{':
    case u'}':
    case u'=':
    case u',':
    case u';':
    case u'"':
        return true;
    default:
        return unit < 0x20;
    }
}

bool is_bare_word(std::u16string_view text)
{
    // A bare - means a child without a type, so as a text it has to be quoted.
    if (text.empty() || text == u"-")
        return false;
    // The tokenizer would end the word at // and drop the rest as a comment.
    if (text.find(u"//") != std::u16string_view::npos)
        return false;
    for (char16_t unit : text) {
        if (is_delimiter(unit) || is_high(unit) || is_low(unit) || unit == 0x7F)
            return false;
    }
    return true;
}

bool is_identifier(std::u16string_view text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || unit == u'_';
        bool digit = unit >= u'0' && unit <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

std::string quote(std::u16string_view text)
{
    std::string out = "\"";
    for_each_code(text, [&](char32_t code, bool paired) {
        if (!paired || code < 0x20 || code == 0x7F) {
            const char* named = code == '\n' ? "\\n" : code == '\r' ? "\\r" : code == '\t' ? "\\t" : nullptr;
            if (named && paired) {
                out += named;
                return;
            }
            char escape[8];
            // At most 0xFFFF gets here, as larger codes come paired, so six characters and the
            // ending zero fit. An unpaired surrogate is written as its own value instead of
            // U+FFFD.
            std::snprintf(escape, sizeof(escape), "\\u%04X", unsigned(code));
            out += escape;
            return;
        }
        if (code == '"' || code == '\\')
            out.push_back('\\');
        append_utf8(out, code);
    });
    return out + "\"";
}

std::string word_or_quoted(std::u16string_view text)
{
    return is_bare_word(text) ? utf16_to_utf8(text) : quote(text);
}

// Gives 0 to 15 for a digit in either case and -1 for any other unit; callers test for a negative
// result.
int hex_digit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}
