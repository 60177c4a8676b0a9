#pragma once
#include "draw/colour.h"
#include "draw/font_rep.h"
#include "draw/picture_ref.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One word of a text element: a run of non-blank characters with the
// blanks and then the line breaks that follow it, measured once with its
// own font. A word with an empty text stands for blanks or line breaks
// that no word precedes (leading line breaks, a blank line's blanks).
//
// The characters of a word, as a caret counts them, are its text, then
// its blanks, then its line breaks.
struct TextWord {
    RefPtr<FontRep> font;
    Colour colour;
    std::u16string text;
    int32_t spaces = 0;
    int32_t newlines = 0;
    int32_t space_width = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t descent = 0;
    // The right edge of every character of text.
    std::vector<int32_t> positions;
    PictureRef backdrop;
    // Whether backdrop is a picture of its own rather than the default.
    bool has_backdrop = false;

    int32_t trailing_width() const { return spaces * space_width; }
    // What the word takes on a line with its blanks.
    int32_t full_width() const { return width + trailing_width(); }
    int32_t length() const { return int32_t(text.size()); }
    int32_t char_count() const { return length() + spaces + newlines; }
    // The width of text[0..count).
    int32_t prefix_width(int32_t count) const { return count <= 0 ? 0 : positions[size_t(count) - 1]; }
    // How many characters from `first` on fit in `room` pixels.
    int32_t fit_from(int32_t first, int32_t room) const;
    // How many of the last characters fit in `room` pixels.
    int32_t fit_tail(int32_t room) const;

    // Takes the width, height, descent and positions of the text and the
    // width of a blank from the font. An empty text is as high as a blank.
    void measure();
    // The same with the blank's size known already.
    void measure(Point blank);
};

// Breaks text into words. Tabs count as four blanks; without wrapping,
// carriage returns and line feeds are blanks as well. With wrapping a line
// feed is a line break and any other white space a blank. Blanks at the
// start of a line are dropped, unless a line feed follows (then they make
// an empty word of their own: a line of blanks keeps its blanks).
//
// Appending continues the words already built: blanks and line breaks at
// the start of the new text belong to the last word, as they would in the
// whole text, but a new text never continues the last word's characters,
// because it may come in another font or colour.
class TextWordBuilder {
public:
    TextWordBuilder(std::vector<TextWord>& words, bool wrap);

    // Appends the words of text, measuring every word it creates or
    // extends.
    void append(std::u16string_view text, const RefPtr<FontRep>& font, Colour colour,
        const PictureRef& backdrop = PictureRef {});

    static bool is_blank(char16_t character);

private:
    // What the last word takes next: more characters, more blanks, or (once
    // it has line breaks) only more line breaks.
    enum class Phase { Text, Blanks, Breaks };

    void blank(bool before_line_feed);
    void line_feed();
    void letter(char16_t character);
    TextWord& start_word();
    // At the very start, or after a line break.
    bool at_line_start() const { return m_words.empty() || m_phase == Phase::Breaks; }

    std::vector<TextWord>& m_words;
    bool m_wrap;
    Phase m_phase = Phase::Breaks;
    // What the words started by the running append are made of.
    const RefPtr<FontRep>* m_font = nullptr;
    Colour m_colour;
    const PictureRef* m_backdrop = nullptr;
};

// The natural width of the words: the widest line between line breaks
// with wrapping, every word side by side without.
int32_t content_width_of(const std::vector<TextWord>& words, bool wrap);
