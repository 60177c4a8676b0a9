/*
 * Turns stylus and key input into a held state, a visible look and listener calls.
 * on_pointer_button and on_key each change one held flag and pass the earlier combined state to
 * held_changed, which acts only when that state really changed. It updates the look, then reports
 * the hold and lastly the click. Disabling drops the stylus hold on a path of its own that reports
 * a cancel and no click.
 */
#include "widgets/button.h"

#include "skin/properties.h"

namespace {

Element* find_look(Element& button, std::u16string_view id)
{
    Element* look = button.find_element(id);
    // A look is shown and hidden by the button alone; whoever placed it
    // before has no say any more.
    if (look)
        look->set_placement_listener(nullptr);
    return look;
}

}

Button::Button(Element* parent)
    : Element(parent)
{
    register_input();
}

void Button::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_normal_look = find_look(*this, u"#normal");
    m_pressed_look = find_look(*this, u"#pressed");
    m_disabled_look = find_look(*this, u"#disabled");
    m_bind_key = key_code_of_name(properties.get_text_view(node, u"bind_key", u"")).value_or(KeyCode::None);
    set_caption(properties.translate(properties.get_text_view(node, u"text", u"")));
    update_look();
}

void Button::set_caption(std::u16string_view caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    Element::set_text(u"#text", m_caption);
}

void Button::update_look()
{
    // Disabled wins over held, and held over normal. If the normal look is missing too, nothing is
    // chosen and the looks that exist are all hidden.
    Element* chosen = !effectively_enabled() ? m_disabled_look : held() ? m_pressed_look : m_normal_look;
    if (!chosen)
        chosen = m_normal_look;
    for (Element* look : { m_normal_look, m_pressed_look, m_disabled_look }) {
        if (look)
            look->set_visible(look == chosen);
    }
}

void Button::held_changed(bool was_held, Point point, bool cancelled)
{
    // The two holds count as one. If the stylus lifts while the bound key is still down, nothing
    // is reported; the key's release then ends the hold and may click.
    bool now = held();
    if (now == was_held)
        return;
    // The look follows first: a click often closes or destroys the screen
    // the button lies on, and nothing of the button may be touched after.
    update_look();
    ButtonListener* listener = m_button_listener;
    bool clicked = was_held && !now && !cancelled && hit_test(point);
    if (!listener)
        return;
    listener->on_hold_changed(*this, point, cancelled);
    if (clicked)
        listener->on_click(*this, point);
}

bool Button::on_pointer_button(const PointerEvent& event)
{
    bool was_held = held();
    m_held_by_pointer = event.pressed;
    m_last_pos = { event.x, event.y };
    held_changed(was_held, m_last_pos, event.cancelled);
    return true;
}

void Button::on_pointer_move(const PointerMove& move)
{
    if (!m_held_by_pointer)
        return;
    Point position { move.x, move.y };
    Point consumed;
    if (m_button_listener)
        m_button_listener->on_drag(*this, position, position - m_last_pos, consumed);
    m_last_pos = position - consumed;
}

bool Button::on_key(const KeyEvent& event)
{
    if (m_bind_key == KeyCode::None || event.code() != m_bind_key)
        return false;
    bool was_held = held();
    m_held_by_key = event.pressed;
    // A key has no point of its own, so the button's centre stands in for the hit test that
    // decides a click on release.
    held_changed(was_held, position() + Point { width() / 2, height() / 2 }, false);
    return true;
}

void Button::on_enabled_changed(bool enabled)
{
    bool was_held = held();
    // A bound key that is still down keeps the button held; its release later goes through
    // held_changed.
    m_held_by_pointer = false;
    if (was_held && !held() && m_button_listener)
        m_button_listener->on_hold_changed(*this, {}, true);
    update_look();
    Element::on_enabled_changed(enabled);
}
