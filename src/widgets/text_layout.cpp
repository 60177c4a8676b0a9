#include "widgets/text_layout.h"

#include "draw/span_ops.h"

#include <algorithm>

namespace {

constexpr char16_t ellipsis_text[] = u"\u2026";

}

std::u16string_view TextRun::text(const std::vector<TextWord>& words) const
{
    if (ellipsis)
        return ellipsis_text;
    return std::u16string_view(words[size_t(word)].text).substr(size_t(first), size_t(length));
}

// Lays the words out in lines for one set of parameters.
class TextLayout::Builder {
public:
    Builder(TextLayout& layout)
        : m_layout(layout)
        , m_params(layout.m_params)
        , m_words(layout.m_words)
    {
    }

    void run()
    {
        skip_floats_when_too_narrow();
        open_line({ 0, -1 }, 0);
        if (m_params.wrap)
            lay_out_wrapped();
        else if (m_params.edit)
            lay_out_single_line();
        else if (m_params.halign == HAlign::Right)
            lay_out_cut_at_start();
        else
            lay_out_cut_at_end();
        if (m_words.empty())
            m_open = false;
        close_line();
        m_layout.m_content_height = m_top;
    }

private:
    int32_t left_inset(int32_t y) const
    {
        return m_params.left.present() && y < m_params.left.height ? m_params.left.width : 0;
    }
    int32_t right_inset(int32_t y) const
    {
        return m_params.right.present() && y < m_params.right.height ? m_params.right.width : 0;
    }
    int32_t available(int32_t y) const { return m_params.width - left_inset(y) - right_inset(y); }
    // The nearest float bottom below y among the floats beside y; 0 when
    // none is beside it.
    int32_t float_bottom(int32_t y) const
    {
        int32_t bottom = 0;
        for (const TextFloat* side : { &m_params.left, &m_params.right }) {
            if (side->present() && y < side->height && (bottom == 0 || side->height < bottom))
                bottom = side->height;
        }
        return bottom;
    }

    // A box too narrow for anything beside its floats starts its text below
    // them: below both when it is narrower than each, else below the lower
    // one.
    void skip_floats_when_too_narrow()
    {
        const TextFloat& left = m_params.left;
        const TextFloat& right = m_params.right;
        if (!left.present() && !right.present())
            return;
        if (m_params.width - (left.present() ? left.width : 0) - (right.present() ? right.width : 0) > 0)
            return;
        int32_t skip = 0;
        if (!right.present())
            skip = left.height;
        else if (!left.present())
            skip = right.height;
        else if (m_params.width < left.preferred_width && m_params.width < right.preferred_width)
            skip = std::max(left.height, right.height);
        else
            skip = std::min(left.height, right.height);
        open_line({ 0, -1 }, skip);
        close_line();
    }

    void open_line(TextPosition start, int32_t empty_height)
    {
        m_line = TextLine {};
        m_line.top = m_top;
        m_line.height = empty_height;
        m_line.first_word = m_next_word;
        m_line.first_run = int32_t(m_layout.m_runs.size());
        m_line.start = start;
        m_line.end = start;
        m_line.left_inset = left_inset(m_top);
        m_line.right_inset = right_inset(m_top);
        m_open = true;
    }

    void add_run(int32_t index, int32_t first, int32_t length, bool ends_word, bool ellipsis = false)
    {
        const TextWord& word = m_words[size_t(index)];
        TextRun run;
        run.word = index;
        run.line = int32_t(m_layout.m_lines.size());
        run.first = first;
        run.length = length;
        run.ends_word = ends_word;
        run.ellipsis = ellipsis;
        run.height = word.height;
        if (ellipsis)
            run.width = word.font->measure(ellipsis_text).x;
        else
            run.width = word.prefix_width(first + length) - word.prefix_width(first);

        if (m_line.run_count == 0) {
            m_line.first_word = index;
            m_line.word_count = 1;
            m_line.height = word.height;
            m_line.descent = word.descent;
        } else {
            if (m_layout.m_runs.back().word != index)
                ++m_line.word_count;
            m_line.height = std::max(m_line.height, word.height);
            m_line.descent = std::max(m_line.descent, word.descent);
        }
        m_line.width += run.width + (ends_word ? word.trailing_width() : 0);
        ++m_line.run_count;
        if (!ellipsis) {
            m_line.end = ends_word ? TextPosition { index, word.length() + word.spaces - 1 }
                                   : TextPosition { index, first + length - 1 };
            if (m_layout.m_word_runs[size_t(index)] < 0)
                m_layout.m_word_runs[size_t(index)] = int32_t(m_layout.m_runs.size());
        }
        m_layout.m_runs.push_back(run);
    }

    void close_line()
    {
        if (!m_open)
            return;
        m_open = false;
        place_runs();
        m_top += m_line.height;
        m_layout.m_lines.push_back(m_line);
    }

    // Alignment and justification: where each run of the line starts.
    void place_runs()
    {
        int32_t room = m_params.width - m_line.left_inset - m_line.right_inset;
        // Blanks that hang past the edge do not push the line out of the box.
        int32_t free = std::max(0, room - m_line.width);
        int32_t x = m_line.left_inset;
        if (m_params.halign == HAlign::Center)
            x += free / 2;
        else if (m_params.halign == HAlign::Right)
            x += free;
        m_line.x = x;

        // A word is split only across lines, so each run of a line is one
        // of its words and the gaps lie between the runs.
        int32_t gaps = m_line.run_count - 1;
        bool justify = m_params.halign == HAlign::Justify && m_line.word_count > 1 && free > 0 && gaps > 0;
        int32_t spread = 0;
        for (int32_t k = 0; k < m_line.run_count; ++k) {
            TextRun& run = m_layout.m_runs[size_t(m_line.first_run + k)];
            run.x = x;
            if (justify && k < gaps)
                run.gap = int32_t((int64_t(free) * (k + 1)) / gaps - (int64_t(free) * k) / gaps);
            spread += run.gap;
            const TextWord& word = m_words[size_t(run.word)];
            x += run.width + (run.ends_word ? word.trailing_width() : 0) + run.gap;
        }
        // A line cut at the edge is narrower than its runs: the last one is
        // drawn only up to the cut.
        m_line.right = m_line.x + m_line.width + spread;
    }

    void new_line(TextPosition start)
    {
        close_line();
        open_line(start, 0);
    }

    void lay_out_wrapped()
    {
        for (size_t i = 0; i < m_words.size() && !m_layout.m_stopped; ++i) {
            int32_t index = int32_t(i);
            const TextWord& word = m_words[i];
            place_wrapped(index);
            m_next_word = index + 1;
            if (m_layout.m_stopped || word.newlines == 0)
                continue;
            // Its line ends with it; each further break leaves a blank line
            // as high as the word.
            int32_t after_blanks = word.length() + word.spaces;
            for (int32_t k = 1; k <= word.newlines; ++k) {
                close_line();
                open_line({ index, after_blanks + k - 1 }, word.height);
            }
        }
        // A text that ends in line breaks keeps the empty line after them
        // (the open line, as high as the last word); any other open line
        // without runs is dropped.
        if (m_line.run_count == 0 && (m_words.empty() || m_words.back().newlines == 0 || m_layout.m_stopped))
            m_open = false;
    }

    void place_wrapped(int32_t index)
    {
        const TextWord& word = m_words[size_t(index)];
        if (word.full_width() <= available(m_top) - m_line.width) {
            add_run(index, 0, word.length(), true);
            return;
        }
        if (m_line.run_count > 0 && word.full_width() <= available(m_top + m_line.height)) {
            new_line(m_line.end);
            add_run(index, 0, word.length(), true);
            return;
        }
        // Wider than a whole line: as much as fits on each line in turn.
        int32_t first = 0;
        for (;;) {
            int32_t room = available(m_top) - m_line.width;
            int32_t rest = word.width - word.prefix_width(first) + word.trailing_width();
            if (rest <= room) {
                add_run(index, first, word.length() - first, true);
                return;
            }
            int32_t fit = word.fit_from(first, room);
            if (fit == word.length() - first) {
                // The characters fit; only the blanks hang over the edge.
                add_run(index, first, fit, true);
                return;
            }
            if (fit > 0) {
                add_run(index, first, fit, false);
                first += fit;
                new_line(m_line.end);
                continue;
            }
            if (m_line.run_count > 0) {
                new_line(m_line.end);
                continue;
            }
            int32_t bottom = float_bottom(m_top);
            if (bottom == 0) {
                // Not one character fits a whole line: the text ends here.
                m_layout.m_stopped = true;
                return;
            }
            // Nothing fits beside the floats: go on below the nearer one.
            m_line.height = bottom - m_top;
            new_line(m_line.end);
        }
    }

    void lay_out_single_line()
    {
        for (size_t i = 0; i < m_words.size(); ++i)
            add_run(int32_t(i), 0, m_words[i].length(), true);
    }

    // Words up to the one that reaches the edge; that one is cut there (its
    // drawing ends it with an ellipsis). A word that fits while the next would
    // not have room even for the ellipsis ends the line with one of its own:
    // a name is never cut short between two words without a sign of it.
    void lay_out_cut_at_end()
    {
        int32_t room = available(m_top);
        int32_t total = 0;
        for (size_t i = 0; i < m_words.size(); ++i) {
            const TextWord& word = m_words[i];
            bool last = i + 1 == m_words.size();
            if (last || total + word.width > room) {
                add_run(int32_t(i), 0, word.length(), true);
                total += word.full_width();
                break;
            }
            int32_t ellipsis = word.font->measure(ellipsis_text).x;
            if (total + word.full_width() + ellipsis > room) {
                int32_t shown = word.fit_from(0, std::max(0, room - total - ellipsis));
                if (shown > 0)
                    add_run(int32_t(i), 0, shown, false);
                add_run(int32_t(i), shown, 0, false, true);
                total = m_line.width;
                break;
            }
            add_run(int32_t(i), 0, word.length(), true);
            total += word.full_width();
        }
        m_line.width = std::min(room, total);
    }

    // Right-aligned: the end of the text shows, after an ellipsis.
    void lay_out_cut_at_start()
    {
        int32_t room = available(m_top);
        int32_t count = int32_t(m_words.size());
        int32_t total = 0;
        int32_t cut = count - 1; // the last word that does not fit whole
        while (cut >= 0 && total + m_words[size_t(cut)].full_width() <= room) {
            total += m_words[size_t(cut)].full_width();
            --cut;
        }
        if (cut < 0) {
            lay_out_single_line();
            return;
        }
        int32_t ellipsis = 0;
        for (;;) {
            ellipsis = m_words[size_t(cut)].font->measure(ellipsis_text).x;
            if (room - total >= ellipsis)
                break;
            if (cut == count - 1)
                return; // not even the ellipsis fits: the line stays empty
            ++cut;
            total -= m_words[size_t(cut)].full_width();
        }
        const TextWord& word = m_words[size_t(cut)];
        add_run(cut, 0, 0, false, true);
        int32_t tail = word.fit_tail(room - total - ellipsis - word.trailing_width());
        if (tail > 0)
            add_run(cut, word.length() - tail, tail, true);
        for (int32_t i = cut + 1; i < count; ++i)
            add_run(i, 0, m_words[size_t(i)].length(), true);
    }

    TextLayout& m_layout;
    const TextLayoutParams& m_params;
    const std::vector<TextWord>& m_words;
    TextLine m_line;
    bool m_open = false;
    int32_t m_top = 0;
    int32_t m_next_word = 0;
};

void TextLayout::set_text(std::u16string_view text, const RefPtr<FontRep>& font, Colour colour, bool wrap)
{
    clear();
    TextWordBuilder(m_words, wrap).append(text, font, colour);
    m_content_width = content_width_of(m_words, wrap);
}

void TextLayout::append_text(
    std::u16string_view text, const RefPtr<FontRep>& font, Colour colour, const PictureRef& backdrop, bool wrap)
{
    // The runs point into the words, which may move.
    m_lines.clear();
    m_runs.clear();
    m_lines_current = false;
    TextWordBuilder(m_words, wrap).append(text, font, colour, backdrop);
    m_content_width = content_width_of(m_words, wrap);
}

void TextLayout::remeasure(bool wrap)
{
    for (TextWord& word : m_words)
        word.measure();
    words_changed(wrap);
}

void TextLayout::words_changed(bool wrap)
{
    m_lines.clear();
    m_runs.clear();
    m_word_runs.clear();
    m_content_height = 0;
    m_content_width = content_width_of(m_words, wrap);
    m_lines_current = false;
}

void TextLayout::clear()
{
    m_words.clear();
    words_changed(false);
}

void TextLayout::layout(const TextLayoutParams& params)
{
    if (m_lines_current && params == m_params)
        return;
    m_lines_current = true;
    m_params = params;
    m_lines.clear();
    m_runs.clear();
    m_word_runs.assign(m_words.size(), -1);
    m_stopped = false;
    m_content_height = 0;
    Builder(*this).run();
}

int32_t TextLayout::first_run_of(int32_t word) const
{
    if (word < 0 || size_t(word) >= m_word_runs.size())
        return -1;
    return m_word_runs[size_t(word)];
}

int32_t TextLayout::block_offset(int32_t height, double vscroll, VAlign valign) const
{
    int32_t scrolled = int32_t(vscroll + 0.5);
    auto first = std::find_if(
        m_lines.begin(), m_lines.end(), [scrolled](const TextLine& line) { return line.bottom() > scrolled; });
    if (first == m_lines.end())
        return -scrolled;
    int32_t filled = m_content_height - first->top;
    if (filled >= height)
        return -scrolled;
    int32_t free = height - filled;
    if (valign == VAlign::Bottom)
        return -scrolled + free;
    if (valign == VAlign::VCenter)
        return -scrolled + (free + 1) / 2;
    return -scrolled;
}

CaretPlace TextLayout::caret_place(TextPosition position) const
{
    if (m_lines.empty())
        return {};
    const TextLine& last = m_lines.back();
    CaretPlace end { last.right, int32_t(m_lines.size()) - 1 };
    if (position.index < 0) {
        // Before a word's first character: after everything of the word
        // before it.
        if (position.word <= 0) {
            int32_t run = first_run_of(0);
            if (run < 0)
                return { m_lines.front().x, 0 };
            return { m_runs[size_t(run)].x, m_runs[size_t(run)].line };
        }
        const TextWord& before = m_words[size_t(position.word) - 1];
        return caret_place({ position.word - 1, before.char_count() - 1 });
    }
    if (position.word < 0 || size_t(position.word) >= m_words.size())
        return end;
    int32_t first_run = first_run_of(position.word);
    if (first_run < 0)
        return end;
    const TextWord& word = m_words[size_t(position.word)];
    int32_t index = std::min(position.index, word.char_count() - 1);

    // The run that holds the character, or the word's last run.
    size_t at = size_t(first_run);
    while (at + 1 < m_runs.size() && m_runs[at + 1].word == position.word && !m_runs[at + 1].ellipsis
        && m_runs[at].first + m_runs[at].length <= index)
        ++at;
    const TextRun& run = m_runs[at];

    if (index < word.length()) {
        // At the end of a run that the wrap broke, the caret shows where the
        // rest of the word continues.
        if (!run.ends_word && index == run.first + run.length - 1 && at + 1 < m_runs.size()
            && m_runs[at + 1].word == position.word)
            return { m_runs[at + 1].x, m_runs[at + 1].line };
        return { run.x + word.prefix_width(index + 1) - word.prefix_width(run.first), run.line };
    }
    int32_t blanks = std::min(index - word.length() + 1, word.spaces);
    int32_t breaks = index - word.length() - word.spaces + 1;
    if (breaks > 0) {
        size_t line = size_t(run.line + breaks);
        if (line >= m_lines.size())
            return end;
        return { m_lines[line].x, int32_t(line) };
    }
    // After a word's last blank the caret stands before the next word,
    // which may have been wrapped onto the next line.
    if (blanks == word.spaces && word.newlines == 0) {
        int32_t next = first_run_of(position.word + 1);
        if (next >= 0 && m_runs[size_t(next)].line != run.line)
            return { m_runs[size_t(next)].x, m_runs[size_t(next)].line };
    }
    int32_t x = run.x + run.width + blanks * word.space_width;
    if (blanks == word.spaces)
        x += run.gap;
    return { x, run.line };
}

int32_t TextLayout::line_at(int32_t y) const
{
    if (m_lines.empty())
        return -1;
    auto after = std::upper_bound(
        m_lines.begin(), m_lines.end(), y, [](int32_t value, const TextLine& line) { return value < line.top; });
    if (after == m_lines.begin())
        return 0;
    int32_t line = int32_t(after - m_lines.begin()) - 1;
    // Empty lines of height 0 (a float skipped at the top) never hold a point.
    while (line + 1 < int32_t(m_lines.size()) && m_lines[size_t(line)].height == 0)
        ++line;
    return line;
}

TextPosition TextLayout::position_at(Point point) const
{
    int32_t index = line_at(point.y);
    if (index < 0)
        return {};
    const TextLine& line = m_lines[size_t(index)];
    // The gap before character c of word w.
    auto before = [this](int32_t w, int32_t c) -> TextPosition {
        if (c > 0)
            return { w, c - 1 };
        if (w == 0)
            return { 0, -1 };
        return { w - 1, m_words[size_t(w) - 1].char_count() - 1 };
    };
    for (int32_t k = 0; k < line.run_count; ++k) {
        const TextRun& run = m_runs[size_t(line.first_run + k)];
        if (run.ellipsis)
            continue;
        const TextWord& word = m_words[size_t(run.word)];
        int32_t base = word.prefix_width(run.first);
        for (int32_t c = run.first; c < run.first + run.length; ++c) {
            int32_t left = run.x + word.prefix_width(c) - base;
            int32_t width = word.prefix_width(c + 1) - word.prefix_width(c);
            if (int32_t(left + width / 2.0 + 0.5) > point.x)
                return before(run.word, c);
        }
        if (!run.ends_word)
            continue;
        for (int32_t b = 0; b < word.spaces; ++b) {
            int32_t left = run.x + run.width + b * word.space_width;
            if (int32_t(left + word.space_width / 2.0 + 0.5) > point.x)
                return before(run.word, word.length() + b);
        }
    }
    return line.end;
}

void TextLayout::draw(
    DrawTarget& target, Point origin, Point size, double vscroll, int32_t hscroll, VAlign valign) const
{
    if (m_lines.empty() || m_runs.empty())
        return;
    Point clip_pos = target.clip_top_left();
    Point clip_size = target.clip_bottom_right() - clip_pos;
    if (clip_size.x <= 0 || clip_size.y <= 0)
        return;
    int32_t shift = block_offset(size.y, vscroll, valign);
    for (const TextLine& line : m_lines) {
        int32_t y = origin.y + line.top + shift;
        if (y >= clip_pos.y + clip_size.y)
            break;
        if (y + line.height <= clip_pos.y)
            continue;
        for (int32_t k = 0; k < line.run_count; ++k) {
            const TextRun& run = m_runs[size_t(line.first_run + k)];
            const TextWord& word = m_words[size_t(run.word)];
            int32_t x = origin.x + run.x + hscroll;
            if (word.has_backdrop && run.width > 0)
                draw_ref(word.backdrop, target, { x, y }, { run.width, line.height }, CopyOp());
            int32_t box = std::min(run.width, line.right - run.x);
            std::u16string_view text = run.text(m_words);
            if (box <= 0 || text.empty())
                continue;
            // Words of other fonts share the line's baseline.
            int32_t top = y + word.descent - line.descent;
            word.font->draw_text(target, word.colour, text, { x, top }, { box, line.height }, m_params.halign,
                VAlign::Bottom, false, clip_pos, clip_size);
        }
    }
}
