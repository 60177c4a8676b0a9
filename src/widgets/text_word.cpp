#include "widgets/text_word.h"

#include <algorithm>

namespace {

constexpr char16_t line_feed_character = u'\n';
constexpr char16_t carriage_return = u'\r';
constexpr char16_t tab = u'\t';
constexpr int tab_blanks = 4;

}

int32_t TextWord::fit_from(int32_t first, int32_t room) const
{
    if (room <= 0)
        return 0;
    int32_t start = prefix_width(first);
    // The positions rise, so the first that passes the room ends the fit.
    auto end = std::upper_bound(positions.begin() + first, positions.end(), start + room);
    return int32_t(end - (positions.begin() + first));
}

int32_t TextWord::fit_tail(int32_t room) const
{
    int32_t count = 0;
    while (count < length() && width - prefix_width(length() - count - 1) <= room)
        ++count;
    return count;
}

void TextWord::measure()
{
    measure(font->measure(u" "));
}

void TextWord::measure(Point blank)
{
    space_width = blank.x;
    Point size = font->measure(text, 0, nullptr, &descent, &positions);
    width = size.x;
    height = text.empty() ? blank.y : size.y;
    // A font that measures nothing leaves no positions; keep one per
    // character so that every character has an edge.
    positions.resize(text.size(), width);
}

TextWordBuilder::TextWordBuilder(std::vector<TextWord>& words, bool wrap)
    : m_words(words)
    , m_wrap(wrap)
{
    if (words.empty())
        return;
    // New text never continues the last word's characters, but its first
    // blanks and line breaks are the last word's.
    m_phase = words.back().newlines > 0 ? Phase::Breaks : Phase::Blanks;
}

bool TextWordBuilder::is_blank(char16_t c)
{
    // White space that breaks a line; the no-break spaces do not.
    switch (c) {
    case u'\t':
    case u'\n':
    case 0x0B:
    case 0x0C:
    case u'\r':
    case u' ':
    case 0x85:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A && c != 0x2007;
    }
}

void TextWordBuilder::append(
    std::u16string_view text, const RefPtr<FontRep>& font, Colour colour, const PictureRef& backdrop)
{
    m_font = &font;
    m_colour = colour;
    m_backdrop = &backdrop;
    size_t first_new = m_words.size();

    auto is_line_feed = [this](char16_t c) { return m_wrap && c == line_feed_character; };
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (is_line_feed(c)) {
            line_feed();
            continue;
        }
        bool next_is_line_feed = i + 1 < text.size() && is_line_feed(text[i + 1]);
        if (c == tab) {
            for (int k = 0; k < tab_blanks; ++k)
                blank(k == tab_blanks - 1 && next_is_line_feed);
            continue;
        }
        // Without wrapping a line break is just a blank.
        if (c == carriage_return || c == line_feed_character || is_blank(c)) {
            blank(next_is_line_feed);
            continue;
        }
        letter(c);
    }

    if (first_new == m_words.size())
        return;
    // Every new word is in this font: its blank is measured once.
    Point blank_size = font->measure(u" ");
    for (size_t i = first_new; i < m_words.size(); ++i)
        m_words[i].measure(blank_size);
}

TextWord& TextWordBuilder::start_word()
{
    TextWord& word = m_words.emplace_back();
    word.font = *m_font;
    word.colour = m_colour;
    word.backdrop = *m_backdrop;
    word.has_backdrop = !(*m_backdrop == PictureRef {});
    return word;
}

void TextWordBuilder::blank(bool before_line_feed)
{
    if (at_line_start()) {
        // Blanks that start a line are dropped, but a line of nothing but
        // blanks keeps them in a word of its own.
        if (!before_line_feed)
            return;
        start_word().spaces = 1;
        m_phase = Phase::Blanks;
        return;
    }
    ++m_words.back().spaces;
    m_phase = Phase::Blanks;
}

void TextWordBuilder::line_feed()
{
    // Line breaks at the very start make one empty word that carries them.
    if (m_words.empty())
        start_word();
    ++m_words.back().newlines;
    m_phase = Phase::Breaks;
}

void TextWordBuilder::letter(char16_t c)
{
    if (m_words.empty() || m_phase != Phase::Text)
        start_word();
    m_words.back().text.push_back(c);
    m_phase = Phase::Text;
}

int32_t content_width_of(const std::vector<TextWord>& words, bool wrap)
{
    int32_t content = 0;
    int32_t running = 0;
    for (const TextWord& word : words) {
        running += word.full_width();
        if (!wrap)
            content += word.full_width();
        if (word.newlines > 0) {
            content = std::max(content, running);
            running = 0;
        }
    }
    return std::max(content, running);
}
