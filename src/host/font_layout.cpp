/*
 * Turns a text into measured lines in three stages: `&` marks are removed, the text is cut into
 * lines, and lines that are too wide may be shortened with an ellipsis. layout_text drives the
 * stages and reads the flags; split_paragraphs cuts at hard breaks and LineBreaker wraps each
 * paragraph to the box. Between the last two stages prefix_underline temporarily carries a line's
 * offset in the stripped text, and the final loop turns it into the position to underline. Widths
 * come from the Font, and code points are measured whole, so surrogate pairs stay together.
 */
#include "host/font_layout.h"

#include "host/display_device_context.h"
#include "host/font_engine.h"

namespace host {

namespace {

constexpr char16_t ellipsis = u'\u2026';

bool is_space(char16_t unit)
{
    return unit == u' ';
}

struct Paragraph {
    size_t start = 0;
    size_t length = 0;
};

// Hard breaks: CR LF, CR or LF.
std::vector<Paragraph> split_paragraphs(std::u16string_view text)
{
    std::vector<Paragraph> paragraphs;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        paragraphs.push_back({ start, i - start });
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    paragraphs.push_back({ start, text.size() - start });
    return paragraphs;
}

// The number of units from the start of `text` that fit `width` (at least
// one, so that a line always makes progress), never splitting a surrogate pair.
size_t fitting_units(Font& font, std::u16string_view text, int width)
{
    size_t fit = 0;
    int used = 0;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        used += font.advance(code_point_at(text, i, units));
        // The first code point is accepted even when it is too wide. With advances of 6, a width
        // of 10 gives one unit (12 is too much), and a width of 4 still gives one. Only an empty
        // text returns 0.
        if (used > width && fit > 0)
            break;
        i += units;
        fit = i;
        if (used > width)
            break;
    }
    return fit;
}

// Wraps one paragraph at a time. The open line is collected in m_line, with its width and start
// offset beside it, and finish_line moves it to the caller's list, which add_paragraph has to set
// first.
class LineBreaker {
public:
    LineBreaker(Font& font, int width, bool keep_long_words)
        : m_font(font)
        , m_width(width)
        , m_keep_long_words(keep_long_words)
    {
    }

    // Greedy breaking at blanks: a word that does not fit the rest of the
    // line starts the next one, and the blanks before it are dropped.
    void add_paragraph(std::u16string_view text, size_t offset, std::vector<LayoutLine>& lines)
    {
        m_lines = &lines;
        m_line.clear();
        m_line_start = offset;
        m_line_width = 0;
        size_t i = 0;
        // Each turn takes a run of blanks with the word after it, so add_word can drop or keep the
        // two together.
        while (i < text.size()) {
            size_t blanks_end = i;
            while (blanks_end < text.size() && is_space(text[blanks_end]))
                ++blanks_end;
            size_t word_end = blanks_end;
            while (word_end < text.size() && !is_space(text[word_end]))
                ++word_end;
            add_word(text.substr(i, blanks_end - i), text.substr(blanks_end, word_end - blanks_end), offset + i);
            i = word_end;
        }
        // The last line is still open here. This call also gives an empty or blank-only paragraph
        // its one empty line.
        finish_line();
    }

private:
    void add_word(std::u16string_view blanks, std::u16string_view word, size_t offset)
    {
        // Blanks at the end of a wrapped paragraph take no room.
        if (word.empty())
            return;
        int blanks_width = m_font.text_width(blanks);
        int word_width = m_font.text_width(word);
        // With a width of 100, a line of 60, a blank of 5 and a word of 40 make 105: the line is
        // closed and the word opens the next one at 40. An empty line is never closed here, which
        // would only add a blank line.
        if (!m_line.empty() && m_line_width + blanks_width + word_width > m_width) {
            finish_line();
            m_line_start = offset + blanks.size();
            blanks = {};
            blanks_width = 0;
        }
        // Blanks still count at this point only at the start of a paragraph, where they are kept
        // as an indent. When long words are kept, the word stays whole on a line of its own, for
        // layout_text to shorten later.
        if (m_line.empty() && !m_keep_long_words && blanks_width + word_width > m_width) {
            add_broken_word(blanks, word, offset);
            return;
        }
        m_line.append(blanks);
        m_line.append(word);
        m_line_width += blanks_width + word_width;
    }

    // A word wider than the whole line, without an ellipsis to shorten it,
    // is broken between characters.
    void add_broken_word(std::u16string_view blanks, std::u16string_view word, size_t offset)
    {
        std::u16string rest(blanks);
        rest.append(word);
        std::u16string_view left = rest;
        while (!left.empty()) {
            // At least one unit is taken from a text that is not empty, so the loop ends even in a
            // box narrower than one character.
            size_t fit = fitting_units(m_font, left, m_width);
            std::u16string_view piece = left.substr(0, fit);
            left.remove_prefix(fit);
            m_line.assign(piece);
            m_line_width = m_font.text_width(piece);
            // The last piece stays open in m_line, so the words after it can continue on the same
            // line.
            if (left.empty())
                return;
            finish_line();
            offset += fit;
            m_line_start = offset;
        }
    }

    void finish_line()
    {
        LayoutLine line;
        line.text = m_line;
        line.width = m_line_width;
        line.prefix_underline = int(m_line_start); // an offset for now; see layout_text
        m_lines->push_back(std::move(line));
        m_line.clear();
        m_line_width = 0;
    }

    Font& m_font;
    int m_width;
    bool m_keep_long_words;
    std::vector<LayoutLine>* m_lines = nullptr;
    std::u16string m_line;
    size_t m_line_start = 0;
    int m_line_width = 0;
};

}

// `underline` counts in the result, not in `text`: "E&xit" gives "Exit" and 1, while "A&&B" gives
// "A&B" and -1. A lone `&` at the very end is dropped and marks nothing.
std::u16string strip_prefixes(std::u16string_view text, int& underline)
{
    underline = -1;
    std::u16string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            result.push_back(text[i]);
            continue;
        }
        if (i + 1 >= text.size())
            break;
        ++i;
        if (text[i] != u'&')
            underline = int(result.size());
        result.push_back(text[i]);
    }
    return result;
}

// The ellipsis is added even to a text that would fit, so the caller compares the widths first.
// With a width of 50, an ellipsis of 10 and characters of 15, the room is 40: two characters (30)
// stay and the third (45) does not.
std::u16string end_ellipsis(Font& font, std::u16string_view text, int width)
{
    int room = width - font.advance(ellipsis);
    size_t kept = 0;
    int used = 0;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        used += font.advance(code_point_at(text, i, units));
        if (used > room)
            break;
        i += units;
        kept = i;
    }
    std::u16string result(text.substr(0, kept));
    result.push_back(ellipsis);
    return result;
}

TextLayout layout_text(Font& font, std::u16string_view original, int box_width, uint32_t flags)
{
    int underline = -1;
    // Declared outside the branch because `text` may become a view of it and is used until the
    // lines are made.
    std::u16string stripped;
    std::u16string_view text = original;
    if (!(flags & DT_NOPREFIX)) {
        stripped = strip_prefixes(original, underline);
        text = stripped;
    }

    TextLayout layout;
    bool ellipsis_wanted = flags & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS);
    // A single line is not split: break characters stay in its text and are measured with it.
    if (flags & DT_SINGLELINE) {
        layout.lines.push_back({ std::u16string(text), font.text_width(text), 0 });
    } else {
        for (const Paragraph& paragraph : split_paragraphs(text)) {
            std::u16string_view part = text.substr(paragraph.start, paragraph.length);
            if (flags & DT_WORDBREAK) {
                LineBreaker breaker(font, box_width, ellipsis_wanted);
                breaker.add_paragraph(part, paragraph.start, layout.lines);
            } else {
                layout.lines.push_back({ std::u16string(part), font.text_width(part), int(paragraph.start) });
            }
        }
    }

    // Until here prefix_underline held each line's offset in the text.
    for (LayoutLine& line : layout.lines) {
        int start = line.prefix_underline;
        line.prefix_underline = -1;
        int kept = int(line.text.size());
        // When only the size is asked for, the lines keep their full text, so the width reported
        // is the one the whole text needs.
        if (ellipsis_wanted && !(flags & DT_CALCRECT) && line.width > box_width) {
            line.text = end_ellipsis(font, line.text, box_width);
            line.width = font.text_width(line.text);
            // The ellipsis is not counted, so a marked character that was cut off does not leave
            // its underline beneath the ellipsis.
            kept = int(line.text.size()) - 1;
        }
        // For "ab\nc&d" the stripped text is "ab\ncd" and the mark is at 4; the second line starts
        // at 3 with two units, so its position is 1. Without a mark, -1 lies before every start
        // and no line matches.
        if (underline >= start && underline < start + kept)
            line.prefix_underline = underline - start;
        layout.width = std::max(layout.width, line.width);
    }
    return layout;
}

}
