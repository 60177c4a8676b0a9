#include "screens/sms_item.h"

#include "chats/chat_model.h"
#include "screens/screen_node.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

namespace {

constexpr std::u16string_view s_marker_ids[] = { u"incoming", u"sent", u"drafts", u"outbox" };

}

SMSItem::SMSItem(Properties& properties, ChatModel& model, Chat& chat)
    : m_model(model)
    , m_chat(chat)
{
    load_screen_node(*this, properties, u"SMSItem");
    m_body = &require<TextBox>(u"body");
    m_day = &require<TextBox>(u"day");
    m_time = &require<TextBox>(u"time");
    m_day_node = &require(u"day_node");
    for (size_t kind = 0; kind < m_markers.size(); ++kind)
        m_markers[kind] = &require(s_marker_ids[kind]);
}

void SMSItem::refresh(VList& list, bool first_time)
{
    int32_t index = list.index_of(*this);
    if (index < 0 || size_t(index) >= m_chat.messages.size())
        return;
    Message& message = m_chat.messages[size_t(index)];
    // A row bound again after a removal shows the message that moved up
    // into its place, which may not have been read yet.
    m_model.ensure_loaded(message);
    m_body->set_text(message.text);
    bool separator = separator_above(index);
    if (separator)
        m_day->set_text(message.date_text);
    m_day_node->set_visible(separator);
    m_time->set_text(message.time_text);
    for (size_t kind = 0; kind < m_markers.size(); ++kind)
        m_markers[kind]->set_visible(int(kind) == kind_index(message.kind));
}

// The first message of a day gets the separator; so does one whose previous
// message cannot be read, as nothing tells that they share the day.
bool SMSItem::separator_above(int32_t index) const
{
    if (index == 0)
        return true;
    Message& previous = m_chat.messages[size_t(index) - 1];
    if (!m_model.ensure_loaded(previous))
        return true;
    return previous.date_text != m_chat.messages[size_t(index)].date_text;
}
