#pragma once
#include "draw/colour.h"
#include "widgets/text_box.h"

#include <string>
#include <string_view>

class TextEdit;

class EditListener {
public:
    virtual ~EditListener() = default;
    // After every change of the text: typing, deletion or set_text.
    virtual void on_text_changed(TextEdit& edit) { }
};

// The text field ("edit"): a text element with a blinking caret that takes
// typed characters, Backspace, Enter and the arrow keys, and places its
// caret where it is tapped. At most one field has the focus: it is the
// window layer's input element, which brings up the soft keyboard.
//
// The caret stands after a character of a word (its text, then its blanks,
// then its line breaks); index -1 of word 0 is before the first character.
class TextEdit : public TextBox {
public:
    explicit TextEdit(Element* parent);
    ~TextEdit() override;

    void load(Properties& properties, SkinRecord node) override;
    using TextBox::set_text;
    void set_text(std::u16string_view text) override;
    void on_visible_changed(bool visible) override;
    void tick(double seconds) override;
    void draw_content(DrawTarget& target, Point offset) override;
    void layout_y() override;
    bool on_pointer_button(const PointerEvent& event) override;
    bool on_key(const KeyEvent& event) override;
    bool on_char(char16_t character) override;

    // Takes the focus (when it has not got it): the caret goes to the end.
    void focus();
    bool has_focus() const;
    // The text as the words hold it: each word's characters, blanks and
    // line breaks.
    std::u16string text() const;
    // Typed text, inserted after the caret; the caret follows it.
    void insert_text(std::u16string_view text);

    TextPosition caret() const override { return m_caret; }
    void set_caret(TextPosition caret);
    Colour caret_colour() const { return m_caret_colour; }
    void set_caret_colour(Colour colour) { m_caret_colour = colour; }
    Point caret_size() const { return m_caret_size; }
    double blink() const { return m_blink; }
    // The caret shows for the first half of every second.
    bool caret_shown() const { return has_focus() && m_blink < 0.5; }
    EditListener* edit_listener() const { return m_edit_listener; }
    void set_edit_listener(EditListener* listener) { m_edit_listener = listener; }

protected:
    bool is_edit() const override { return true; }

private:
    void backspace();
    bool move_caret(KeyCode key);
    void scroll_to_caret(KeyCode key);
    // Replaces the characters from..to of the text (caret offsets) by
    // `inserted` and rebuilds the words around the caret; the caret ends
    // after the inserted part.
    void replace(int32_t from, int32_t to, std::u16string_view inserted);
    void text_changed();
    int32_t offset_of(TextPosition position) const;
    TextPosition position_of(int32_t offset) const;
    TextPosition end_position() const;
    void draw_caret(DrawTarget& target, Point offset);

    TextPosition m_caret;
    Colour m_caret_colour { 0, 0, 0, 255 };
    Point m_caret_size;
    double m_blink = 1;
    EditListener* m_edit_listener = nullptr;
};
