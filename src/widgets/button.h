#pragma once
#include "shell/key_code.h"
#include "skin/element.h"

#include <string>
#include <string_view>

class Button;

// What a button tells its owner (a screen, or the check box it belongs to).
class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    // Released over the button without being cancelled.
    virtual void on_click(Button& button, Point point) { }
    // The button was pressed or let go (or the press was cancelled).
    virtual void on_hold_changed(Button& button, Point point, bool cancelled) { }
    // The stylus moved while holding the button; the listener may say how
    // much of the movement it used up, so the next delta starts from there.
    virtual void on_drag(Button& button, Point position, Point delta, Point& consumed) { }
};

// A press-and-release control ("button"). It draws nothing itself: its
// looks are the descendants "#normal", "#pressed" and "#disabled", of which
// exactly the one for the present state is shown (missing ones fall back to
// "#normal"). A skin may bind a hardware key to it: the key down presses it,
// the key up clicks it. The caption goes to the descendant "#text".
class Button : public Element {
public:
    explicit Button(Element* parent);

    void load(Properties& properties, SkinRecord node) override;
    void on_enabled_changed(bool enabled) override;
    void on_pointer_move(const PointerMove& move) override;
    bool on_pointer_button(const PointerEvent& event) override;
    bool on_key(const KeyEvent& event) override;

    const std::u16string& caption() const { return m_caption; }
    void set_caption(std::u16string_view caption);
    ButtonListener* button_listener() const { return m_button_listener; }
    void set_button_listener(ButtonListener* listener) { m_button_listener = listener; }

    KeyCode bind_key() const { return m_bind_key; }
    void set_bind_key(KeyCode key) { m_bind_key = key; }
    bool held() const { return m_held_by_pointer || m_held_by_key; }
    bool held_by_pointer() const { return m_held_by_pointer; }
    bool held_by_key() const { return m_held_by_key; }

    Element* normal_look() const { return m_normal_look; }
    Element* pressed_look() const { return m_pressed_look; }
    Element* disabled_look() const { return m_disabled_look; }

private:
    void update_look();
    void held_changed(bool was_held, Point point, bool cancelled);

    ButtonListener* m_button_listener = nullptr;
    Element* m_normal_look = nullptr;
    Element* m_pressed_look = nullptr;
    Element* m_disabled_look = nullptr;
    KeyCode m_bind_key = KeyCode::None;
    std::u16string m_caption;
    bool m_held_by_pointer = false;
    bool m_held_by_key = false;
    Point m_last_pos;
};
