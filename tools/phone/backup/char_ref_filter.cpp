/*
 * Rewrites numeric character references in a byte stream that arrives in pieces of any size. Input
 * collects in m_pending, and process runs one step after another over it, picked by m_context,
 * which lasts from one call to the next. A step appends its result to the output and returns how
 * many bytes it used; zero means the bytes left could still turn out either way and must wait for
 * the next feed. finish has to come last, since it makes the steps settle whatever still waits.
 */
#include "phone/backup/char_ref_filter.h"

#include <cstdint>
#include <optional>

namespace phone {

namespace {

// Longer than any reference a backup writes, leading zeros included; a
// longer run after "&#" is left for the parser to refuse.
constexpr size_t s_longest_reference = 32;
constexpr uint32_t s_beyond_unicode = 0x110000;
constexpr std::string_view s_replacement = "&#65533;";

struct Reference {
    uint32_t value = 0;
    size_t length = 0; // from '&' to ';', both included
};

// NeedMore says that the text ran out before the answer was certain. The callers then wait, or at
// the end of the input treat it like NotReference. The Reference is filled in only for Done.
enum class Parse { Done, NeedMore, NotReference };

int digit_value(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (!hex)
        return -1;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A numeric reference at `at` ("&#123;" or "&#x7B;").
Parse parse_reference(std::string_view text, size_t at, Reference& reference)
{
    size_t i = at + 2;
    if (at + 2 > text.size())
        return Parse::NeedMore;
    if (text.compare(at, 2, "&#") != 0)
        return Parse::NotReference;
    bool hex = i < text.size() && text[i] == 'x';
    if (hex)
        ++i;
    size_t first_digit = i;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        // Bounds what can be held back: without this, an endless run of digits would stay NeedMore
        // and m_pending would grow with it.
        if (i - at > s_longest_reference)
            return Parse::NotReference;
        char c = text[i];
        if (c == ';') {
            if (i == first_digit)
                return Parse::NotReference;
            reference = { value, i - at + 1 };
            return Parse::Done;
        }
        int digit = digit_value(c, hex);
        if (digit < 0)
            return Parse::NotReference;
        // Saturates: anything past Unicode is as wrong as any other.
        value = value >= s_beyond_unicode ? s_beyond_unicode : value * (hex ? 16 : 10) + uint32_t(digit);
    }
    return Parse::NeedMore;
}

bool is_high_surrogate(uint32_t value)
{
    return value >= 0xD800 && value <= 0xDBFF;
}

bool is_low_surrogate(uint32_t value)
{
    return value >= 0xDC00 && value <= 0xDFFF;
}

// The characters XML 1.0 lets a document hold.
bool is_xml_char(uint32_t value)
{
    if (value == 0x9 || value == 0xA || value == 0xD)
        return true;
    if (value >= 0x20 && value <= 0xD7FF)
        return true;
    if (value >= 0xE000 && value <= 0xFFFD)
        return true;
    return value >= 0x10000 && value < s_beyond_unicode;
}

// Could `tail` (the end of the input so far) still grow into `word`?
bool may_become(std::string_view tail, std::string_view word)
{
    // "<!" may still become "<!--", but "<a" may not. A tail as long as the word is settled
    // already.
    return tail.size() < word.size() && word.starts_with(tail);
}

}

void CharRefFilter::feed(std::string_view bytes, std::string& out)
{
    m_pending.append(bytes);
    process(false, out);
}

void CharRefFilter::finish(std::string& out)
{
    process(true, out);
}

void CharRefFilter::process(bool final, std::string& out)
{
    size_t at = 0;
    while (at < m_pending.size()) {
        size_t used = 0;
        switch (m_context) {
        case Context::Content:
            used = content_step(at, final, out);
            break;
        case Context::Comment:
            used = skip_to("-->", at, final, out);
            break;
        case Context::CData:
            used = skip_to("]]>", at, final, out);
            break;
        case Context::Instruction:
            used = skip_to("?>", at, final, out);
            break;
        }
        if (used == 0)
            break;
        at += used;
    }
    // Cut once after the loop, because `at` counts from the start of the buffer and a cut at each
    // step would also move all the remaining bytes each time.
    m_pending.erase(0, at);
    if (final) {
        out += m_pending;
        m_pending.clear();
    }
}

size_t CharRefFilter::content_step(size_t at, bool final, std::string& out)
{
    std::string_view text = m_pending;
    // A plain loop: find_first_of looks the set up again for every byte.
    size_t special = at;
    while (special < text.size() && text[special] != '&' && text[special] != '<')
        ++special;
    if (special == text.size()) {
        out.append(text.substr(at));
        return text.size() - at;
    }
    if (special > at) {
        out.append(text.substr(at, special - at));
        return special - at;
    }
    return text[at] == '&' ? reference_step(at, final, out) : markup_step(at, final, out);
}

size_t CharRefFilter::reference_step(size_t at, bool final, std::string& out)
{
    std::string_view text = m_pending;
    Reference first;
    Parse parsed = parse_reference(text, at, first);
    if (parsed == Parse::NeedMore && !final)
        return 0;
    if (parsed != Parse::Done) {
        // Only the '&' is used up and the rest follows as ordinary content, so a named reference
        // such as "&amp;" comes out unchanged.
        out += '&';
        return 1;
    }
    if (is_high_surrogate(first.value)) {
        Reference second;
        Parse next = parse_reference(text, at + first.length, second);
        // The low half may come with the next block. Returning 0 keeps the high half waiting too,
        // so that both are parsed again together.
        if (next == Parse::NeedMore && !final)
            return 0;
        if (next == Parse::Done && is_low_surrogate(second.value)) {
            // Each half carries ten bits. For 55357 and 56832 that is 65536 + (61 << 10) + 512 =
            // 128512.
            uint32_t joined = 0x10000 + ((first.value - 0xD800) << 10) + (second.value - 0xDC00);
            out += "&#" + std::to_string(joined) + ";";
            return first.length + second.length;
        }
        // Only the unpaired half is used up, so what follows is judged on its own and may itself
        // begin a pair.
        out += s_replacement;
        return first.length;
    }
    if (!is_xml_char(first.value))
        out += s_replacement;
    else
        out.append(text.substr(at, first.length));
    return first.length;
}

size_t CharRefFilter::markup_step(size_t at, bool final, std::string& out)
{
    std::string_view tail = std::string_view(m_pending).substr(at);
    struct Opening {
        std::string_view text;
        Context context;
    };
    static const Opening s_openings[] = {
        { "<!--", Context::Comment },
        { "<![CDATA[", Context::CData },
        { "<?", Context::Instruction },
    };
    for (const Opening& opening : s_openings) {
        if (tail.starts_with(opening.text)) {
            out.append(opening.text);
            m_context = opening.context;
            return opening.text.size();
        }
        // A block may end inside an opening mark. Letting its '<' out now would leave the context
        // at Content, and references inside the comment or CDATA section would be rewritten.
        if (!final && may_become(tail, opening.text))
            return 0;
    }
    out += '<';
    return 1;
}

size_t CharRefFilter::skip_to(std::string_view end, size_t at, bool final, std::string& out)
{
    std::string_view text = m_pending;
    size_t found = text.find(end, at);
    if (found != std::string_view::npos) {
        size_t used = found + end.size() - at;
        out.append(text.substr(at, used));
        m_context = Context::Content;
        return used;
    }
    // The last bytes may be the start of the end mark: they wait.
    size_t keep = final ? 0 : std::min(text.size() - at, end.size() - 1);
    // For "-->" up to two bytes stay back, so a mark cut into "--" and ">" is still found. When no
    // more than those are left, this is 0 and process waits.
    size_t used = text.size() - at - keep;
    out.append(text.substr(at, used));
    return used;
}

}
