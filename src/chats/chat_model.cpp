#include "chats/chat_model.h"

#include <algorithm>

ChatModel::ChatModel() = default;

ChatModel::~ChatModel() = default;

Chat* ChatModel::chat(int position) const
{
    if (position < 0 || position >= chat_count())
        return nullptr;
    return m_chats[position].get();
}

int ChatModel::find_chat(std::u16string_view key) const
{
    for (size_t position = 0; position < m_chats.size(); ++position) {
        if (m_chats[position]->key == key)
            return int(position);
    }
    return -1;
}

void ChatModel::insert_chat(int position, std::unique_ptr<Chat> chat)
{
    position = std::clamp(position, 0, chat_count());
    m_chats.insert(m_chats.begin() + position, std::move(chat));
}

std::unique_ptr<Chat> ChatModel::remove_chat(int position)
{
    if (position < 0 || position >= chat_count())
        return nullptr;
    std::unique_ptr<Chat> chat = std::move(m_chats[position]);
    m_chats.erase(m_chats.begin() + position);
    return chat;
}

void ChatModel::add_listener(ChatListener* listener)
{
    m_listeners.push_back(listener);
}

void ChatModel::remove_listener(ChatListener* listener)
{
    std::erase(m_listeners, listener);
}

void ChatModel::broadcast(const ChatEvent& event)
{
    // By position, so a listener that adds another while it is told does not
    // pull the list out from under this loop.
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->on_chat_event(event);
}

bool ChatModel::pool_contains(FolderKind kind, const EntryId& id) const
{
    const std::vector<EntryId>& pool = id_pool(kind);
    return std::binary_search(pool.begin(), pool.end(), id);
}

void ChatModel::set_pending_alert(const Message& message)
{
    m_pending_alert = std::make_unique<Message>(message);
}
