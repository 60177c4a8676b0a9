#include "screens/form_alert.h"

#include "chats/chat_model.h"
#include "chats/contacts_access.h"
#include "chats/types/number_key.h"
#include "core/log.h"
#include "screen_layer/application.h"
#include "screens/screen_node.h"
#include "widgets/text_box.h"

namespace {

constexpr std::u16string_view s_open_prefix = u"open:";

// The phone kinds whose numbers name a sender: the ones the number list
// keeps, so that the alert names the sender as the chat list does.
constexpr int32_t s_sender_kinds[] = {
    ContactRecord::kind_mobile,
    ContactRecord::kind_business,
    ContactRecord::kind_home,
};

}

FormAlert::FormAlert(Properties& skin, AlertButtonListener& controller)
    : SkinListener(skin)
    , m_skin(skin)
    , m_controller(controller)
{
    bind();
}

FormAlert::~FormAlert()
{
    if (Application* application = Application::instance())
        application->remove_form(this);
}

void FormAlert::bind()
{
    m_title = m_message = nullptr;
    m_view = m_cancel = nullptr;
    load_screen_node(*this, m_skin, u"FormAlert");
    m_title = &require<TextBox>(u"title");
    m_message = &require<TextBox>(u"message");
    m_view = &require<Button>(u"btnView");
    m_cancel = &require<Button>(u"btnCancel");
    m_view->set_button_listener(this);
    m_cancel->set_button_listener(this);
    m_title->set_text(m_sender);
    m_message->set_text(m_shown.text);
}

std::u16string FormAlert::contact_name(std::u16string_view number)
{
    ChatModel* model = ChatModel::instance();
    ContactRecord contact;
    if (!model || !model->contacts().find_contact_by_phone(number, contact))
        return {};
    // The database matches numbers its own way; the name is used only when
    // one of the contact's numbers is the sender's by the key chats are
    // grouped by.
    std::u16string key = number_key(number);
    std::u16string name;
    for (int32_t kind : s_sender_kinds) {
        if (number_key(contact.phone(kind)) == key) {
            name = contact.display_name();
            break;
        }
    }
    log() << "find_contact_by_phone:" << number << " to " << name << "\n";
    return name;
}

void FormAlert::fill(const Message& message)
{
    const Address& sender = message.address;
    m_sender = contact_name(sender.number);
    if (m_sender.empty())
        m_sender = sender.name.empty() ? sender.number : sender.name;
    m_shown = message;
    m_title->set_text(m_sender);
    m_message->set_text(m_shown.text);
    m_view_action = std::u16string(s_open_prefix) + (sender.number.empty() ? sender.name : sender.number);
    log() << "form_alert message:" << message.text << "\n";
}

void FormAlert::on_click(Button& button, Point point)
{
    m_controller.on_alert_button(button);
    // The owner may have taken the card off already (to open a chat).
    if (Application* application = Application::instance())
        application->remove_form(this);
}
