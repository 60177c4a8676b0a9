/*
 * Listens to the text field, shows the hint while the field is empty, and then passes the change
 * on.
 */
#include "widgets/label_edit.h"

LabelEdit::LabelEdit(Element* parent)
    : Element(parent)
{
}

void LabelEdit::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_edit = &require<TextEdit>(u"#edit");
    m_hint = &require(u"#text");
    // This takes the field's listener slot; outside listeners belong in the label edit's own.
    m_edit->set_edit_listener(this);
    m_hint->set_placement_listener(nullptr);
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
