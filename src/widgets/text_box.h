#pragma once
#include "draw/colour.h"
#include "draw/font_rep.h"
#include "draw/picture_ref.h"
#include "draw/text_align.h"
#include "host/orientation.h"
#include "skin/element.h"
#include "widgets/drag_tracker.h"
#include "widgets/text_layout.h"

#include <cstdint>
#include <string>
#include <string_view>

// The text element ("text"): a text broken into words and laid out in
// lines, wrapped at the element's width or kept on one line, flowing beside
// the floats "#left" and "#right" (descendants placed at its top corners),
// aligned line by line and as a block, and scrolled with the stylus when it
// does not fit. Message bodies, titles and labels are text elements; the
// text field is one with a caret.
//
// Text elements take no input of their own accord (a label inside a button
// must leave the button its presses); the field and the screens that want
// a text scrolled by hand pass the stylus on to it.
class TextBox : public Element, public host::OrientationListener {
public:
    explicit TextBox(Element* parent);
    ~TextBox() override;

    void set_text(std::u16string_view id, std::u16string_view text) override;
    void load(Properties& properties, SkinRecord node) override;
    void remove_child(Element* child) override;
    void draw_content(DrawTarget& target, Point offset) override;
    // Glyphs blend with what lies below: a text box covers nothing.
    void add_content_cover(std::vector<Area>&, Point, const Area&) override { }
    void layout_x() override;
    void layout_y() override;
    void measure_x(SizeRange& range) override;
    void measure_y(SizeRange& range) override;
    void on_pointer_move(const PointerMove& move) override;
    bool on_pointer_button(const PointerEvent& event) override;
    void on_orientation_changed() override;

    // Replaces the text (when it differs, or when words were appended since).
    virtual void set_text(std::u16string_view text);
    // More text after the present one, in its own font and colour, with a
    // picture behind its words unless the backdrop is the default one.
    void append_text(std::u16string_view text, const RefPtr<FontRep>& font, Colour colour,
        const PictureRef& backdrop = PictureRef {});

    // The source text, appended parts included.
    const std::u16string& text() const { return m_text; }
    const RefPtr<FontRep>& font() const { return m_font; }
    Colour colour() const { return m_colour; }
    HAlign halign() const { return m_halign; }
    VAlign valign() const { return m_valign; }
    bool wrap() const { return m_wrap; }
    bool grow() const { return m_grow; }
    bool grow_min() const { return m_grow_min; }
    // What load reads from the skin; each rebuilds what it affects.
    void set_font(RefPtr<FontRep> font);
    void set_colour(Colour colour);
    void set_alignment(HAlign halign, VAlign valign);
    void set_wrap(bool wrap);
    // grow_min implies grow.
    void set_grow(bool grow, bool grow_min = false);

    Element* left_float() const { return m_left_float; }
    Element* right_float() const { return m_right_float; }

    int32_t content_width() const { return m_layout.content_width(); }
    int32_t content_height() const { return m_layout.content_height(); }
    double vscroll() const { return m_vscroll; }
    int32_t hscroll() const { return m_hscroll; }
    // Both kept within the text: 0 .. max(0, content height - height) and
    // -content width .. 0.
    void set_vscroll(double vscroll);
    void set_hscroll(int32_t hscroll);
    const TextLayout& text_layout() const { return m_layout; }
    const DragTracker& tracker() const { return m_tracker; }

    static void register_type();
    static void unregister_type();

protected:
    // A text field lays every word on one line and scrolls it to its caret.
    virtual bool is_edit() const { return false; }
    virtual TextPosition caret() const { return {}; }

    TextLayout& mutable_layout() { return m_layout; }
    DragTracker& mutable_tracker() { return m_tracker; }
    void set_source_text(std::u16string text) { m_text = std::move(text); }
    // The words again from the source text in the element's font.
    void rebuild_words();
    // The lines again at the present width (and a field's scroll to its
    // caret); the scroll positions stay within the new text.
    void relayout_lines();
    TextLayoutParams layout_params() const;
    // The element's top-left plus this is where the text's top-left is
    // drawn (vertical placement and scrolling).
    Point text_origin() const;

private:
    void find_floats();
    void follow_caret();
    void clamp_scroll();
    // After a change of the words: a growing box asks for a new layout,
    // any other only for a redraw.
    void words_updated();

    RefPtr<FontRep> m_font = NullFont::instance();
    Colour m_colour { 0, 0, 0, 255 };
    std::u16string m_text;
    HAlign m_halign = HAlign::Center;
    VAlign m_valign = VAlign::VCenter;
    bool m_wrap = false;
    bool m_grow = false;
    bool m_grow_min = false;
    // Words in other fonts or colours were appended after the text.
    bool m_appended = false;
    Element* m_left_float = nullptr;
    Element* m_right_float = nullptr;
    TextLayout m_layout;
    double m_vscroll = 0;
    int32_t m_hscroll = 0;
    DragTracker m_tracker;
};
