#pragma once
#include "draw/draw_target.h"
#include "draw/point.h"
#include "draw/text_align.h"
#include "widgets/text_word.h"

#include <cstdint>
#include <string_view>
#include <vector>

// A place between two characters of a text: after character `index` of
// word `word` (its text, then its blanks, then its line breaks); index -1
// of word 0 is before the first character.
struct TextPosition {
    int32_t word = 0;
    int32_t index = -1;

    bool operator==(const TextPosition&) const = default;
};

// A box laid out beside the text at its top: a picture floating left or
// right that the lines flow around while they lie within its height.
struct TextFloat {
    int32_t width = 0; // as placed
    int32_t height = 0;
    int32_t preferred_width = 0; // before a narrow box split the width

    bool present() const { return width > 0 && height > 0; }
    bool operator==(const TextFloat&) const = default;
};

// One piece of a word as it is drawn: usually the whole word, but a word
// broken across lines makes several, and a right-aligned line that is cut
// starts with an ellipsis run.
struct TextRun {
    int32_t word = 0; // index in the word sequence
    int32_t line = 0;
    int32_t first = 0; // first character of the word's text in the run
    int32_t length = 0; // characters of the word's text in the run
    int32_t width = 0;
    int32_t height = 0;
    // The last piece of its word: it carries the word's blanks and breaks.
    bool ends_word = false;
    // The U+2026 before the end of a cut line, in the word's font.
    bool ellipsis = false;
    // The left edge, from the element's left (before horizontal scrolling),
    // with alignment and justification applied.
    int32_t x = 0;
    // Justification pixels after the run's blanks.
    int32_t gap = 0;

    std::u16string_view text(const std::vector<TextWord>& words) const;
};

// One line: its words, its size, where it lies, and its runs.
struct TextLine {
    int32_t first_word = 0;
    int32_t word_count = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t descent = 0; // the largest word descent: the shared baseline
    int32_t top = 0; // from the top of the text
    int32_t x = 0; // the left edge of the first run, from the element's left
    int32_t right = 0; // where its last run ends, justification included
    int32_t left_inset = 0;
    int32_t right_inset = 0;
    int32_t first_run = 0;
    int32_t run_count = 0;
    // The caret before the line's first character and after its last (line
    // breaks excluded).
    TextPosition start;
    TextPosition end;

    int32_t bottom() const { return top + height; }
};

// What the lines are laid out for.
struct TextLayoutParams {
    int32_t width = 0;
    TextFloat left;
    TextFloat right;
    HAlign halign = HAlign::Left;
    bool wrap = false;
    // A text field: a single line holds every word (it scrolls to its caret
    // instead of cutting).
    bool edit = false;

    bool operator==(const TextLayoutParams&) const = default;
};

// Where a caret stands: x from the element's left (before scrolling) and
// the line it is on.
struct CaretPlace {
    int32_t x = 0;
    int32_t line = 0;
};

// The words of a text element and their lines. The words are measured once
// when the text changes; a new width only lays out the lines again; drawing
// walks the stored runs.
class TextLayout {
public:
    const std::vector<TextWord>& words() const { return m_words; }
    // For the text field, which edits the words next to its caret; call
    // words_changed() after.
    std::vector<TextWord>& edit_words() { return m_words; }

    // The words of text in one font and colour, replacing all.
    void set_text(std::u16string_view text, const RefPtr<FontRep>& font, Colour colour, bool wrap);
    // More words after the present ones.
    void append_text(
        std::u16string_view text, const RefPtr<FontRep>& font, Colour colour, const PictureRef& backdrop, bool wrap);
    // Measures every word again with its own font (the widths change when
    // the screen turns).
    void remeasure(bool wrap);
    // After the words were edited in place: the lines go (they point into
    // the words) and the natural width is counted again.
    void words_changed(bool wrap);
    void clear();

    // Lays the lines out for params; nothing to do when the words and the
    // params are what the present lines were made from.
    void layout(const TextLayoutParams& params);
    const TextLayoutParams& params() const { return m_params; }

    const std::vector<TextLine>& lines() const { return m_lines; }
    const std::vector<TextRun>& runs() const { return m_runs; }
    // The natural width: the widest line between line breaks with wrapping,
    // all the words side by side without.
    int32_t content_width() const { return m_content_width; }
    int32_t content_height() const { return m_content_height; }
    // The line layout ended early at a word too wide for any line.
    bool stopped() const { return m_stopped; }
    // Index of the first run of a word, -1 when the word was not laid out.
    int32_t first_run_of(int32_t word) const;

    // How far down the lines are drawn in a box of this height: the first
    // line lies at its top plus this.
    int32_t block_offset(int32_t height, double vscroll, VAlign valign) const;

    // The caret's place; a position in words that were not laid out goes
    // to the end of the last line.
    CaretPlace caret_place(TextPosition position) const;
    // The position nearest a point given from the element's top-left
    // (scrolling already taken off): the line under it, and in the line
    // the gap before the first character whose middle lies right of it.
    TextPosition position_at(Point point) const;
    // The line a vertical position (from the text's top) falls into,
    // clamped to the first and the last; -1 without lines.
    int32_t line_at(int32_t y) const;

    // Draws the lines into target, the element's top-left at origin and
    // its size `size`: backdrops, then the text of every run on the shared
    // baseline of its line, clipped to the target's clip.
    void draw(DrawTarget& target, Point origin, Point size, double vscroll, int32_t hscroll, VAlign valign) const;

private:
    class Builder;
    friend class Builder;

    std::vector<TextWord> m_words;
    std::vector<TextLine> m_lines;
    std::vector<TextRun> m_runs;
    std::vector<int32_t> m_word_runs;
    TextLayoutParams m_params;
    // The lines were laid out for the present words with m_params.
    bool m_lines_current = false;
    int32_t m_content_width = 0;
    int32_t m_content_height = 0;
    bool m_stopped = false;
};
