#pragma once
#include "widgets/list_item.h"

class ChatModel;
class Properties;
class TextBox;

// One row of the chat list: the chat's name, the text and day of its last
// message, and its unread count, which shows only while there is one
// (`unread_exists` beside it, `no_unread` instead).
class ChatItem final : public ListItem {
public:
    // Built from the skin's node ChatItem; a skin without it or one of the
    // six children is refused.
    ChatItem(Properties& skin, ChatModel& model);

    // Fills the row from the chat at the row's index in the chat list.
    void refresh(VList& list, bool first_time) override;

    TextBox& title() const { return *m_title; }
    TextBox& body() const { return *m_body; }
    TextBox& unread() const { return *m_unread; }
    TextBox& day() const { return *m_day; }
    Element& unread_exists() const { return *m_unread_exists; }
    Element& no_unread() const { return *m_no_unread; }

private:
    ChatModel& m_model;
    // The row's children, owned by its element tree.
    TextBox* m_title = nullptr;
    TextBox* m_body = nullptr;
    TextBox* m_unread = nullptr;
    TextBox* m_day = nullptr;
    Element* m_unread_exists = nullptr;
    Element* m_no_unread = nullptr;
};
