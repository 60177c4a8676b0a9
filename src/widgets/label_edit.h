#pragma once
#include "skin/element.h"
#include "widgets/text_edit.h"

// A text field with a hint ("label_edit"): the descendant "#text" shows
// only while the field "#edit" is empty. Every change of the field's text
// goes on to the label edit's own listener.
class LabelEdit : public Element, public EditListener {
public:
    explicit LabelEdit(Element* parent);

    // Throws NodeNotFound when "#edit" (a field) or "#text" is missing.
    void load(Properties& properties, SkinRecord node) override;

    TextEdit* edit() const { return m_edit; }
    Element* hint() const { return m_hint; }
    EditListener* edit_listener() const { return m_edit_listener; }
    void set_edit_listener(EditListener* listener) { m_edit_listener = listener; }

    void on_text_changed(TextEdit& edit) override;

private:
    TextEdit* m_edit = nullptr;
    Element* m_hint = nullptr;
    EditListener* m_edit_listener = nullptr;
};
