#include "screens/chat_item.h"

#include "chats/chat_model.h"
#include "chats/date_display.h"
#include "host/text.h"
#include "screens/screen_node.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

#include <string>

namespace {

// A row shows one line of the last message: its line breaks become blanks,
// or a message of several lines would stand out of its row.
std::u16string one_line(std::u16string text)
{
    for (char16_t& unit : text) {
        if (unit == u'\r' || unit == u'\n')
            unit = u' ';
    }
    return text;
}

}

ChatItem::ChatItem(Properties& skin, ChatModel& model)
    : m_model(model)
{
    load_screen_node(*this, skin, u"ChatItem");
    m_title = &require<TextBox>(u"title");
    m_body = &require<TextBox>(u"body");
    m_unread = &require<TextBox>(u"unread");
    m_day = &require<TextBox>(u"day");
    m_unread_exists = &require(u"unread_exists");
    m_no_unread = &require(u"no_unread");
}

void ChatItem::refresh(VList& list, bool first_time)
{
    Chat* chat = m_model.chat(list.index_of(*this));
    if (!chat)
        return;
    // Only the newest message of each chat is read at start; one that came
    // from the cache alone is read now, so the row can show it.
    if (!chat->messages.empty())
        m_model.ensure_loaded(chat->messages.back());
    const Message& last = chat->last_message();
    m_title->set_text(chat->display_name());
    m_body->set_text(one_line(last.text));
    m_day->set_text(day_month(last.time));
    m_unread->set_text(u"(" + host::to_utf16(std::to_string(chat->unread)) + u")");
    bool has_unread = chat->unread > 0;
    m_unread->set_visible(has_unread);
    m_unread_exists->set_visible(has_unread);
    m_no_unread->set_visible(!has_unread);
}
