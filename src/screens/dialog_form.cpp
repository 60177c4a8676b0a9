/*
 * Ties a dialog to its skin node and turns a button press into removal from the screen followed by
 * a call to the listener. The constructor and reload_skin share bind, so the child pointers and
 * button listeners are set again for each loaded skin.
 */
#include "screens/dialog_form.h"

#include "screen_layer/application.h"
#include "screens/screen_node.h"

namespace {

void put_text(Element* element, std::u16string_view text)
{
    if (element)
        element->set_text(element->id(), text);
}

}

DialogForm::DialogForm(Properties& properties, ButtonListener* listener, std::u16string node_name)
    : SkinListener(properties)
    , m_node_name(std::move(node_name))
    , m_listener(listener)
{
    bind();
}

DialogForm::~DialogForm()
{
    // The forms stack does not own its screens: a dialog replaced while it
    // is shown must not stay on it.
    if (Application* application = Application::instance())
        application->remove_form(this);
}

void DialogForm::bind()
{
    load_screen_node(*this, properties(), m_node_name);
    // A missing child and one that is not a button both give null here, which is why the loop
    // below tests each pointer.
    m_cancel = dynamic_cast<Button*>(find_element(u"btnCancel"));
    m_ok = dynamic_cast<Button*>(find_element(u"btnOk"));
    for (Button* button : { m_cancel, m_ok }) {
        if (button)
            listen_to(*button);
    }
    m_caption = find_element(u"caption");
    m_text = find_element(u"text");
}

void DialogForm::reload_skin(Properties&)
{
    bind();
}

void DialogForm::fill_caption(std::u16string_view text)
{
    put_text(m_caption, text);
}

void DialogForm::fill_text(std::u16string_view text)
{
    put_text(m_text, text);
}

void DialogForm::on_click(Button& button, Point point)
{
    if (Application* application = Application::instance())
        application->remove_form(this);
    if (m_listener)
        m_listener->on_click(button, point);
}
