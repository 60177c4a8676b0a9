/*
 * Keeps a caret inside the text's words and turns characters, keys and presses into edits or caret
 * moves. The caret is stored as a word and an index in it; edits convert it to a plain character
 * offset, since the words are cut anew while offsets still compare. Insertion and deletion both go
 * through replace, which rebuilds a few words, then the lines, and last tells the listener. The
 * focus is not stored here: the window layer's input element decides it, and blinking, drawing and
 * key handling all ask for it.
 */
#include "widgets/text_edit.h"

#include "draw/blit.h"
#include "shell/game_base.h"
#include "widgets/keypad.h"

#include <algorithm>

namespace {

constexpr double s_blink_half = 0.5;
constexpr double s_blink_period = 1.0;

GameBase* window_layer()
{
    return GameBase::instance();
}

int32_t char_total(const std::vector<TextWord>& words)
{
    int32_t total = 0;
    for (const TextWord& word : words)
        total += word.char_count();
    return total;
}

// The order must match the caret's indices (characters, blanks, breaks), because replace uses
// caret offsets directly as indices into a string built this way.
void append_word_text(std::u16string& out, const TextWord& word)
{
    out += word.text;
    out.append(size_t(word.spaces), u' ');
    out.append(size_t(word.newlines), u'\n');
}

}

TextEdit::TextEdit(Element* parent)
    : TextBox(parent)
{
    register_input();
}

TextEdit::~TextEdit()
{
    // The window layer must not keep pointing at a field that is gone.
    if (has_focus())
        window_layer()->set_input_element(nullptr);
}

void TextEdit::load(Properties& properties, SkinRecord node)
{
    TextBox::load(properties, node);
    m_caret_colour = colour();
    // The loaded text may have fewer words than before; the trip through an offset brings the
    // caret back to a place that exists.
    m_caret = position_of(offset_of(m_caret));
}

bool TextEdit::has_focus() const
{
    GameBase* window = window_layer();
    return window && window->input_element() == this;
}

void TextEdit::focus()
{
    GameBase* window = window_layer();
    if (!window || has_focus())
        return;
    window->set_input_element(this);
    m_caret = end_position();
    int32_t blank = font()->measure(u" ").x;
    // A quarter of a blank, rounded: a blank 6 wide gives a caret 2 wide. The height serves only
    // while there is no text; otherwise the caret is as high as its line.
    m_caret_size = { int32_t(blank * 0.25 + 0.5), font()->height() };
    relayout_lines();
    mark_redraw();
}

std::u16string TextEdit::text() const
{
    std::u16string out;
    for (const TextWord& word : text_layout().words())
        append_word_text(out, word);
    return out;
}

// Counts the characters before the caret, 0 being the start of the text. With words of 3 and 2
// characters, { 1, 0 } gives 3 + 0 + 1 = 4.
int32_t TextEdit::offset_of(TextPosition position) const
{
    const std::vector<TextWord>& words = text_layout().words();
    int32_t offset = 0;
    for (int32_t i = 0; i < position.word && size_t(i) < words.size(); ++i)
        offset += words[size_t(i)].char_count();
    return offset + position.index + 1;
}

// The inverse of offset_of, held within the text. A gap between two words belongs to the earlier
// one: with words of 3 and 2 characters, offset 3 gives { 0, 2 }, not { 1, -1 }, and anything
// above 5 gives the end.
TextPosition TextEdit::position_of(int32_t offset) const
{
    const std::vector<TextWord>& words = text_layout().words();
    int32_t before = 0;
    for (size_t i = 0; i < words.size() && offset > 0; ++i) {
        int32_t count = words[i].char_count();
        if (offset <= before + count)
            return { int32_t(i), offset - before - 1 };
        before += count;
    }
    return offset <= 0 ? TextPosition {} : end_position();
}

TextPosition TextEdit::end_position() const
{
    const std::vector<TextWord>& words = text_layout().words();
    if (words.empty())
        return {};
    return { int32_t(words.size()) - 1, words.back().char_count() - 1 };
}

// Going through the offset gives each gap a single form and pulls a position beyond the text back
// to its end. It does not scroll to the caret.
void TextEdit::set_caret(TextPosition caret)
{
    m_caret = position_of(offset_of(caret));
    mark_redraw();
}

void TextEdit::set_text(std::u16string_view text)
{
    std::u16string before = this->text();
    TextBox::set_text(text);
    // The caret keeps its place in the characters, as far as they reach.
    m_caret = position_of(offset_of(m_caret));
    // Compares the text as the words hold it, so a new source that yields the same words does not
    // call the listener.
    if (this->text() != before)
        text_changed();
}

void TextEdit::text_changed()
{
    if (m_edit_listener)
        m_edit_listener->on_text_changed(*this);
}

void TextEdit::on_visible_changed(bool visible)
{
    TextBox::on_visible_changed(visible);
    // A field that is shown or hidden gives up the focus; one that does not
    // have it leaves the focused field alone.
    if (has_focus())
        window_layer()->set_input_element(nullptr);
}

void TextEdit::tick(double seconds)
{
    Element::tick(seconds);
    mutable_tracker().tick(seconds);
    if (!has_focus()) {
        if (m_blink < s_blink_half)
            mark_redraw(); // the caret goes
        // Parking the blink at the full period makes the redraw above happen once, and lets the
        // first tick after gaining the focus wrap to 0 and show the caret at once.
        m_blink = s_blink_period;
        return;
    }
    double before = m_blink;
    m_blink += seconds;
    // Redraws only on the step that crosses the half, such as 0.4 to 0.6, not on every tick of the
    // hidden half.
    if (before < s_blink_half && m_blink >= s_blink_half)
        mark_redraw();
    if (m_blink >= s_blink_period) {
        m_blink = 0;
        mark_redraw();
    }
}

void TextEdit::replace(int32_t from, int32_t to, std::u16string_view inserted)
{
    std::vector<TextWord>& words = mutable_layout().edit_words();
    // Only the caret's word and its two neighbours are built again, from
    // the word before them on, which decides how their first blanks count.
    int32_t word = std::clamp(m_caret.word, 0, std::max(int32_t(words.size()) - 1, 0));
    int32_t first = std::max(word - 1, 0);
    int32_t last = std::min(word + 1, int32_t(words.size()) - 1);
    // The context word is rebuilt from a copy of itself, not from its characters, so it stays
    // outside the window string; -1 means the window starts at the first word.
    int32_t context = first > 0 ? first - 1 : -1;

    int32_t start = 0; // offset where the rebuilt words start (the context's start)
    for (int32_t i = 0; i < (context >= 0 ? context : first); ++i)
        start += words[size_t(i)].char_count();
    std::u16string window;
    int32_t window_start = start;
    if (context >= 0)
        window_start += words[size_t(context)].char_count();
    for (int32_t i = first; i <= last && size_t(i) < words.size(); ++i)
        append_word_text(window, words[size_t(i)]);
    // Turns text offsets into window indices. With words of 3, 3, 3 and 2 characters and the caret
    // at { 2, 0 }, the context is word 0, the window starts at 3, and offset 7 becomes index 4.
    from = std::clamp(from - window_start, 0, int32_t(window.size()));
    to = std::clamp(to - window_start, from, int32_t(window.size()));
    window.replace(size_t(from), size_t(to - from), inserted);

    // Used twice: on the window up to the end of the inserted part, whose count gives the new
    // caret offset, and on the whole window for the words themselves. Both start from the context
    // word, so its characters are in the count and start must leave them out.
    auto build = [&](std::u16string_view text) {
        std::vector<TextWord> built;
        if (context >= 0)
            built.push_back(words[size_t(context)]);
        TextWordBuilder(built, wrap()).append(text, font(), colour());
        return built;
    };
    // What survives of the text before the caret tells where it stands:
    // blanks that start a line are dropped, tabs become four blanks.
    int32_t caret = start + char_total(build(std::u16string_view(window).substr(0, size_t(from) + inserted.size())));
    std::vector<TextWord> rebuilt = build(window);

    int32_t replaced_from = context >= 0 ? context : first;
    int32_t replaced_to = words.empty() ? 0 : last + 1;
    words.erase(words.begin() + replaced_from, words.begin() + replaced_to);
    words.insert(words.begin() + replaced_from, rebuilt.begin(), rebuilt.end());
    mutable_layout().words_changed(wrap());
    // Later rebuilds of the words, as for another font, start from the source text, so it has to
    // follow each edit.
    set_source_text(text());
    // Only now do the words match the offset. The caret must be right before the lines are laid
    // out, because that scrolls the field to it.
    m_caret = position_of(caret);
    relayout_lines();
    mark_layout_dirty();
    // Comes last, so that the listener sees the finished words, caret and lines.
    text_changed();
}

void TextEdit::insert_text(std::u16string_view text)
{
    if (!has_focus() || text.empty())
        return;
    int32_t at = offset_of(m_caret);
    replace(at, at, text);
}

bool TextEdit::on_char(char16_t character)
{
    // A keypad phone cannot tap the field: typing is what focuses it.
    if (!has_focus() && keypad_phone())
        focus();
    // Still without focus when the field was not tapped, or when there is no window layer to give
    // it.
    if (!has_focus())
        return false;
    insert_text(std::u16string_view(&character, 1));
    return true;
}

void TextEdit::backspace()
{
    // At the very start there is nothing before the caret to delete.
    if (m_caret.index < 0 && m_caret.word <= 0)
        return;
    int32_t at = offset_of(m_caret);
    replace(at - 1, at, u"");
}

bool TextEdit::on_key(const KeyEvent& event)
{
    if (!event.pressed || !has_focus())
        return false;
    // On a keypad phone these keys choose and click rows of the screen's
    // list; the caret still moves with Left and Right.
    KeyCode code = event.code();
    if (keypad_phone() && (code == KeyCode::Up || code == KeyCode::Down || code == KeyCode::Enter))
        return false;
    // Restarts the visible half, so the caret does not vanish while keys are pressed.
    m_blink = 0;
    mark_redraw();
    KeyCode key = event.code();
    switch (key) {
    case KeyCode::Backspace:
        if (text_layout().words().empty())
            return false;
        backspace();
        return true;
    case KeyCode::Enter:
        insert_text(u"\n");
        return true;
    case KeyCode::Left:
    case KeyCode::Right:
    case KeyCode::Up:
    case KeyCode::Down:
        return move_caret(key);
    default:
        return false;
    }
}

// Returns false when the key has no meaning here (no words, or Up and Down without wrapping), but
// true at either end of the text, where the caret stays put.
bool TextEdit::move_caret(KeyCode key)
{
    const std::vector<TextWord>& words = text_layout().words();
    bool vertical = key == KeyCode::Up || key == KeyCode::Down;
    if (words.empty() || size_t(m_caret.word) >= words.size() || (vertical && !wrap()))
        return false;
    const TextWord& word = words[size_t(m_caret.word)];
    if (key == KeyCode::Right) {
        // The end of one word and the start of the next are the same gap, so stepping on lands
        // after the next word's first character: from { 0, 2 } to { 1, 0 }, and Left goes back the
        // same way.
        if (m_caret.index + 1 < word.char_count())
            ++m_caret.index;
        else if (size_t(m_caret.word) + 1 < words.size())
            m_caret = { m_caret.word + 1, 0 };
    } else if (key == KeyCode::Left) {
        if (m_caret.index > 0)
            --m_caret.index;
        else if (m_caret.index == 0 && m_caret.word > 0)
            m_caret = { m_caret.word - 1, words[size_t(m_caret.word) - 1].char_count() - 1 };
        else if (m_caret.index == 0)
            m_caret.index = -1;
    } else {
        // Aims at the same x on the neighbouring line. No column is remembered, so passing through
        // a short line moves the caret left for good.
        const TextLayout& layout = text_layout();
        CaretPlace place = layout.caret_place(m_caret);
        int32_t line = place.line + (key == KeyCode::Up ? -1 : 1);
        if (line >= 0 && size_t(line) < layout.lines().size())
            m_caret = layout.position_at({ place.x, layout.lines()[size_t(line)].top });
    }
    scroll_to_caret(key);
    mark_redraw();
    return true;
}

void TextEdit::scroll_to_caret(KeyCode key)
{
    const TextLayout& layout = text_layout();
    if (layout.lines().empty())
        return;
    CaretPlace place = layout.caret_place(m_caret);
    // hscroll is 0 or negative, so place.x + hscroll is where the caret shows. With 100 visible
    // and the caret at 130 it becomes -30; moving back to 20 then makes it -20.
    if (key == KeyCode::Right || (key == KeyCode::Left && !wrap())) {
        const TextLine& line = layout.lines()[size_t(place.line)];
        int32_t visible = width() - line.left_inset - line.right_inset;
        if (place.x + hscroll() > visible)
            set_hscroll(visible - place.x);
        else if (place.x + hscroll() < 0)
            set_hscroll(-place.x);
    }
    const TextLine& line = layout.lines()[size_t(place.line)];
    // Scrolls by the least that shows the whole line: a line from 40 to 60 in a box 50 high moves
    // vscroll from 0 to 10.
    if (line.top < vscroll())
        set_vscroll(line.top);
    else if (line.bottom() > vscroll() + height())
        set_vscroll(vscroll() + (line.bottom() - (vscroll() + height())));
}

bool TextEdit::on_pointer_button(const PointerEvent& event)
{
    if (event.pressed) {
        // The press that gives the focus leaves the caret at the end; only later presses place it.
        // The base class gets the event either way, for dragging.
        if (has_focus()) {
            Point origin = position() + text_origin();
            set_caret(text_layout().position_at({ event.x - origin.x, event.y - origin.y }));
        } else {
            focus();
        }
    }
    return TextBox::on_pointer_button(event);
}

void TextEdit::layout_y()
{
    TextBox::layout_y();
    if (!has_focus() || text_layout().lines().empty())
        return;
    // The height may just have changed, so the caret's line is brought back into view; this must
    // follow the base layout, which settles lines and height.
    const TextLine& line = text_layout().lines()[size_t(text_layout().caret_place(m_caret).line)];
    if (line.top < vscroll())
        set_vscroll(line.top);
    else if (line.bottom() > vscroll() + height())
        set_vscroll(vscroll() + (line.bottom() - (vscroll() + height())));
}

void TextEdit::draw_content(DrawTarget& target, Point offset)
{
    TextBox::draw_content(target, offset);
    if (caret_shown())
        draw_caret(target, offset);
}

void TextEdit::draw_caret(DrawTarget& target, Point offset)
{
    ClipScope clip(target, offset, size());
    const TextLayout& layout = text_layout();
    // Both are tested because an empty text can still have a line: the one that skips floats too
    // wide for the box.
    if (layout.lines().empty() || layout.words().empty()) {
        int32_t free = height() - m_caret_size.y;
        int32_t down = valign() == VAlign::Bottom ? free : valign() == VAlign::VCenter ? (free + 1) / 2 : 0;
        fill_rect(target, { offset.x, offset.y + std::max(down, 0) }, m_caret_size, m_caret_colour);
        return;
    }
    CaretPlace place = layout.caret_place(m_caret);
    const TextLine& line = layout.lines()[size_t(place.line)];
    Point origin = offset + text_origin();
    int32_t x = origin.x + place.x;
    // At the right edge the caret moves in by its own width, or the clip would cut it: 2 wide at
    // 99 in a box of 100 is drawn at 97.
    if (x + m_caret_size.x > offset.x + width())
        x -= m_caret_size.x;
    fill_rect(target, { x, origin.y + line.top }, { m_caret_size.x, line.height }, m_caret_colour);
}
