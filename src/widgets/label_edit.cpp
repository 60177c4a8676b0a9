#include "widgets/label_edit.h"

#include "skin/skin_errors.h"

LabelEdit::LabelEdit(Element* parent)
    : Element(parent)
{
}

void LabelEdit::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_edit = dynamic_cast<TextEdit*>(find_element(u"#edit"));
    if (!m_edit)
        throw NodeNotFound { id(), u"#edit" };
    m_hint = find_element(u"#text");
    if (!m_hint)
        throw NodeNotFound { id(), u"#text" };
    m_edit->set_listener(static_cast<EditListener*>(this));
    m_hint->set_listener(static_cast<PlacementListener*>(nullptr));
}

void LabelEdit::on_text_changed(TextEdit& edit)
{
    bool empty = edit.text().empty();
    if (empty && !m_hint->visible())
        m_hint->set_visible(true);
    else if (!empty && m_hint->visible())
        m_hint->set_visible(false);
    if (m_edit_listener)
        m_edit_listener->on_text_changed(edit);
}
