#pragma once
#include "skin/element.h"
#include "widgets/button.h"

#include <string>
#include <string_view>
#include <vector>

class CheckBox;

class CheckBoxListener {
public:
    virtual ~CheckBoxListener() = default;
    // The shown state's button was clicked. With a listener the box does
    // not move on by itself: the listener decides.
    virtual void on_check_click(CheckBox& box) { }
    virtual void on_state_changed(CheckBox& box, bool by_user) { }
};

// A cycle of states ("checkbox"), each shown by a button of its own: the
// descendants "#state_0", "#state_1", ... of which only the current one is
// visible. A click on it moves to the next state (or asks the listener).
class CheckBox : public Element, public ButtonListener {
public:
    explicit CheckBox(Element* parent);

    // Throws NodeNotFound when a state's button is missing.
    void load(Properties& properties, SkinRecord node) override;

    int state() const { return m_current; }
    int state_count() const { return int(m_states.size()); }
    Button* state_button(int index) const;
    // Indexes outside the states are ignored.
    void set_state(int index, bool by_user);
    void next_state(bool by_user);

    const std::u16string& caption() const { return m_caption; }
    void set_caption(std::u16string_view caption);
    CheckBoxListener* check_listener() const { return m_check_listener; }
    void set_check_listener(CheckBoxListener* listener) { m_check_listener = listener; }

    void on_click(Button& button, Point point) override;

private:
    std::vector<Button*> m_states;
    int m_current = 0;
    std::u16string m_caption;
    CheckBoxListener* m_check_listener = nullptr;
};
