#pragma once
#include "chats/chat.h"
#include "chats/chat_event.h"
#include "chats/message.h"
#include "chats/number_entry.h"
#include "core/singleton.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The program's picture of the phone's SMS: the chats in display order (the
// newest last message first), one sorted pool of known message identifiers
// per folder kind, and what the screens pass between each other through it.
// There is one model, reachable through instance(); the screens listen to it
// for every change of the chat list.
class ChatModel : public Singleton<ChatModel> {
public:
    ChatModel();
    ~ChatModel();

    // The chat list. The model owns the chats; screens hold plain pointers
    // and drop them when told a chat was inserted or removed.
    int chat_count() const { return int(m_chats.size()); }
    Chat* chat(int position) const;
    const std::vector<std::unique_ptr<Chat>>& chats() const { return m_chats; }
    // The position of the first chat with exactly this key, -1 when none.
    int find_chat(std::u16string_view key) const;
    // The caller tells the listeners (an insertion event).
    void insert_chat(int position, std::unique_ptr<Chat> chat);
    // Hands the chat out of the list; the caller tells the listeners.
    std::unique_ptr<Chat> remove_chat(int position);

    void add_listener(ChatListener* listener);
    void remove_listener(ChatListener* listener);
    // Every listener, in the order they were added.
    void broadcast(const ChatEvent& event);

    // Identifiers of the messages in the chats, one pool per folder kind,
    // kept sorted by identifier order; an identifier is in its pool once
    // however many chats hold the message.
    std::vector<EntryId>& id_pool(FolderKind kind) { return m_id_pools[kind_index(kind)]; }
    const std::vector<EntryId>& id_pool(FolderKind kind) const { return m_id_pools[kind_index(kind)]; }
    bool pool_contains(FolderKind kind, const EntryId& id) const;

    // The newest unread incoming message of the last update, for the alert
    // screen.
    const Message* pending_alert() const { return m_pending_alert.get(); }
    void set_pending_alert(const Message& message);
    void clear_pending_alert() { m_pending_alert.reset(); }
    std::unique_ptr<Message> take_pending_alert() { return std::move(m_pending_alert); }

    // The key whose numbers the recipient picker marks.
    const std::u16string& selection_key() const { return m_selection_key; }
    void set_selection_key(std::u16string key) { m_selection_key = std::move(key); }

    // Text carried from a forward command into the next conversation's edit field.
    const std::u16string& forward_text() const { return m_forward_text; }
    void set_forward_text(std::u16string text) { m_forward_text = std::move(text); }

    // The numbers of the contacts and of the chats that match no contact, at
    // most one entry per key.
    std::vector<NumberEntry>& numbers() { return m_numbers; }
    const std::vector<NumberEntry>& numbers() const { return m_numbers; }

private:
    std::vector<ChatListener*> m_listeners;
    std::vector<std::unique_ptr<Chat>> m_chats;
    std::array<std::vector<EntryId>, folder_kind_count> m_id_pools;
    std::unique_ptr<Message> m_pending_alert;
    std::u16string m_selection_key;
    std::u16string m_forward_text;
    std::vector<NumberEntry> m_numbers;
};
