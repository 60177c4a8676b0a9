#pragma once
#include "skin/form.h"
#include "skin/properties.h"
#include "widgets/button.h"

#include <string>
#include <string_view>

// A dialog shown over another screen, bound to the skin node named at
// construction. Its children `btnOk` and `btnCancel` (buttons) and `caption`
// and `text` (text elements) are each optional. A press of any of its
// buttons first takes the dialog off the screen and then reaches the
// listener, so the listener may show whatever comes next.
class DialogForm : public Form, public SkinListener, public ButtonListener {
public:
    DialogForm(Properties& properties, ButtonListener* listener, std::u16string node_name);
    ~DialogForm() override;

    const std::u16string& node_name() const { return m_node_name; }
    ButtonListener* listener() const { return m_listener; }
    Button* ok_button() const { return m_ok; }
    Button* cancel_button() const { return m_cancel; }
    Element* caption() const { return m_caption; }
    Element* text() const { return m_text; }
    // Into `caption` or `text`, when the skin has them.
    void fill_caption(std::u16string_view text);
    void fill_text(std::u16string_view text);

    void reload_skin(Properties& properties) override;
    void on_click(Button& button, Point point) override;

protected:
    // Kinds with buttons of their own make this dialog their listener too.
    void listen_to(Button& button) { button.set_button_listener(this); }

private:
    void bind();

    std::u16string m_node_name;
    ButtonListener* m_listener;
    Button* m_ok = nullptr; // children belong to the element tree
    Button* m_cancel = nullptr;
    Element* m_caption = nullptr;
    Element* m_text = nullptr;
};
