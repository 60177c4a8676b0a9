/*
 * Keeps one of several buttons visible and the caption on that button. load collects the buttons
 * and makes the box their listener, so a click arrives in on_click. That either leaves the
 * decision to the check listener or goes through next_state to set_state, which makes the switch
 * and reports it.
 */
#include "widgets/check_box.h"

#include "skin/properties.h"

#include <string>

namespace {

std::u16string state_id(int index)
{
    std::string digits = std::to_string(index);
    return u"#state_" + std::u16string(digits.begin(), digits.end());
}

}

CheckBox::CheckBox(Element* parent)
    : Element(parent)
{
}

void CheckBox::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    int count = properties.get_integer(node, u"states", 2);
    m_caption = properties.translate(properties.get_text_view(node, u"text", u""));
    m_states.clear();
    for (int i = 0; i < count; ++i)
        m_states.push_back(&require<Button>(state_id(i)));
    // A reload may bring fewer states than before; an index past the new end falls back to the
    // first state.
    if (m_current >= state_count())
        m_current = 0;
    for (int i = 0; i < state_count(); ++i) {
        m_states[i]->set_button_listener(this);
        m_states[i]->set_visible(i == m_current);
    }
    if (Button* current = state_button(m_current))
        current->set_caption(m_caption);
}

Button* CheckBox::state_button(int index) const
{
    if (index < 0 || index >= state_count())
        return nullptr;
    return m_states[index];
}

void CheckBox::set_caption(std::u16string_view caption)
{
    m_caption = caption;
    if (Button* current = state_button(m_current))
        current->set_caption(m_caption);
}

void CheckBox::set_state(int index, bool by_user)
{
    Button* next = state_button(index);
    // Choosing the current state again reports no change.
    if (index == m_current || !next)
        return;
    if (Button* current = state_button(m_current))
        current->set_visible(false);
    m_current = index;
    // set_caption writes only to the shown button, so the next one may still carry an older
    // caption.
    next->set_caption(m_caption);
    next->set_visible(true);
    if (m_check_listener)
        m_check_listener->on_state_changed(*this, by_user);
}

void CheckBox::next_state(bool by_user)
{
    // A skin may give no states at all; there is nothing to cycle then.
    if (m_states.empty())
        return;
    // The last state wraps to the first: with three states, 2 gives (2 + 1) % 3 = 0.
    set_state((m_current + 1) % state_count(), by_user);
}

void CheckBox::on_click(Button& button, Point point)
{
    if (&button != state_button(m_current))
        return;
    if (m_check_listener) {
        m_check_listener->on_check_click(*this);
        return;
    }
    next_state(true);
}
