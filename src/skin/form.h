#pragma once
#include "skin/element.h"
#include "draw/colour.h"

#include <vector>

// A screen: the root of an element tree that routes the stylus and the keys
// to the elements that take input. Those register while they are built and
// are asked newest first, so an element lying deeper or later in the tree
// comes before the one it covers. An element that took a stylus press keeps
// receiving the moves and the release (it is captured) until the release.
//
// The handlers work on copies of the lists and skip elements that left
// them meanwhile, so an element may unregister itself, or be destroyed by
// another's handler, while an event is being delivered.
class Form : public Element {
public:
    Form();
    ~Form() override;

    void load(Properties& properties, SkinRecord node) override;
    // Hiding a form cancels the stylus for every captured element.
    void set_visible(bool visible) override;
    void on_pointer_move(const PointerMove& move) override;
    bool on_pointer_button(const PointerEvent& event) override;
    bool on_key(const KeyEvent& event) override;
    bool on_char(char16_t character) override;
    Form* as_form() override { return this; }

    // Read from the skin and kept; nothing draws it.
    Colour outside_colour() const { return m_outside_colour; }

    const std::vector<Element*>& interactive() const { return m_interactive; }
    const std::vector<Element*>& captured() const { return m_captured; }
    void add_input(Element* element);
    // From both lists.
    void remove_input(Element* element);
    void clear_captured() { m_captured.clear(); }

private:
    bool is_registered(Element* element) const;
    bool takes_input(Element* element) const;

    std::vector<Element*> m_interactive;
    std::vector<Element*> m_captured;
    Colour m_outside_colour;
};
