#pragma once
#include "widgets/list_item.h"

#include <array>

class ChatModel;
class Properties;
class TextBox;
struct Chat;

// One message of a conversation in the chat screen's list: its text, its
// time, a marker for its kind (incoming, sent, draft, outbox; exactly one
// shows) and, above the first message of each day, a separator with the
// date. The row's index is the message's position in the chat.
class SMSItem final : public ListItem {
public:
    // Bound to the skin node SMSItem; every child is required.
    SMSItem(Properties& properties, ChatModel& model, Chat& chat);

    void refresh(VList& list, bool first_time) override;

    TextBox& body() const { return *m_body; }
    TextBox& day() const { return *m_day; }
    TextBox& time() const { return *m_time; }
    Element& day_node() const { return *m_day_node; }
    // The marker shown for a message of this folder kind (0 to 3).
    Element& marker(int kind) const { return *m_markers[size_t(kind)]; }

private:
    bool separator_above(int32_t index) const;

    ChatModel& m_model;
    Chat& m_chat;
    TextBox* m_body = nullptr; // children belong to the element tree
    TextBox* m_day = nullptr;
    TextBox* m_time = nullptr;
    Element* m_day_node = nullptr;
    std::array<Element*, 4> m_markers {};
};
