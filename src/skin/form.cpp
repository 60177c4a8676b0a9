/*
 * Routes stylus and key events from the root of an element tree to the elements that registered
 * for input. Keys go down m_interactive until one element handles them. A press fills m_captured,
 * later moves go to that list first, and the release empties it.
 */
#include "skin/form.h"

#include "skin/properties.h"

#include <algorithm>

Form::Form()
    : Element(nullptr)
{
}

Form::~Form()
{
    // Children must go while both lists still exist. Left to the base destructor, they would be
    // destroyed after the form's own members, and a remove_input call from a dying child would
    // reach dead vectors.
    m_captured.clear();
    destroy_children();
}

void Form::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_outside_colour = properties.get_colour(node, u"outside_color", m_outside_colour);
}

void Form::add_input(Element* element)
{
    // Inserting at the front is what makes every front-to-back walk ask the newest element first.
    m_interactive.insert(m_interactive.begin(), element);
}

void Form::remove_input(Element* element)
{
    std::erase(m_interactive, element);
    std::erase(m_captured, element);
}

// Not destroyed (or unregistered) by an earlier handler.
bool Form::is_registered(Element* element) const
{
    // Only addresses are compared, so a pointer to a destroyed element may be passed. takes_input
    // relies on this and dereferences only after this check.
    return std::find(m_interactive.begin(), m_interactive.end(), element) != m_interactive.end();
}

bool Form::takes_input(Element* element) const
{
    return is_registered(element) && element->is_active();
}

void Form::set_visible(bool visible)
{
    Element::set_visible(visible);
    if (visible)
        return;
    // The list is emptied before any handler runs, so handlers already see a form with nothing
    // captured. The cancel tests registration alone: an inactive element must still learn that its
    // press ended.
    std::vector<Element*> captured = std::move(m_captured);
    m_captured.clear();
    PointerEvent cancel;
    cancel.x = -1;
    cancel.y = -1;
    cancel.time = 0;
    cancel.pressed = false;
    cancel.cancelled = true;
    for (Element* element : captured) {
        if (is_registered(element))
            element->on_pointer_button(cancel);
    }
}

bool Form::on_key(const KeyEvent& event)
{
    std::vector<Element*> elements = m_interactive;
    for (Element* element : elements) {
        if (takes_input(element) && element->on_key(event))
            return true;
    }
    return false;
}

bool Form::on_char(char16_t character)
{
    std::vector<Element*> elements = m_interactive;
    for (Element* element : elements) {
        if (takes_input(element) && element->on_char(character))
            return true;
    }
    return false;
}

void Form::on_pointer_move(const PointerMove& move)
{
    // The captured list is rebuilt from the elements that still take input before and after their
    // handler. If none remain, the same move goes on to the hover pass below.
    std::vector<Element*> captured = std::move(m_captured);
    m_captured.clear();
    for (Element* element : captured) {
        if (!takes_input(element))
            continue;
        element->on_pointer_move(move);
        if (takes_input(element))
            m_captured.push_back(element);
    }
    if (!m_captured.empty())
        return;
    // Nothing holds the stylus: every element under it hovers.
    std::vector<Element*> elements = m_interactive;
    for (Element* element : elements) {
        if (takes_input(element) && element->hit_test({ move.x, move.y }))
            element->on_pointer_move(move);
    }
}

bool Form::on_pointer_button(const PointerEvent& event)
{
    if (!m_captured.empty() && !event.pressed) {
        std::vector<Element*> captured = std::move(m_captured);
        m_captured.clear();
        for (Element* element : captured) {
            if (takes_input(element))
                element->on_pointer_button(event);
        }
    }
    // A further press while something is captured skips both branches: nobody receives it, and the
    // result is true.
    if (m_captured.empty() && event.pressed) {
        std::vector<Element*> elements = m_interactive;
        for (Element* element : elements) {
            if (!takes_input(element) || !element->hit_test({ event.x, event.y }))
                continue;
            // The element is captured even if it returns false; the result only decides whether
            // those beneath are asked too. If the top one returns false and the next true, both
            // are captured and the search stops.
            bool taken = element->on_pointer_button(event);
            if (is_registered(element))
                m_captured.push_back(element);
            if (taken)
                break;
        }
    }
    return !m_captured.empty();
}
