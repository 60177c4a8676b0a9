/*
 * Holds the chat list and its companions and keeps them in step with the store, the cache and the
 * contacts. The constructor loads the cache and falls back to an update from the own folders when
 * that leaves no chats. Changing the list and telling the listeners are separate calls, so that a
 * caller can work silently or announce each step. Contact events refresh the number list first and
 * then have the chats matched against it again.
 */
#include "chats/chat_model.h"

#include "chats/chat_cache.h"
#include "chats/date_display.h"
#include "chats/message_settings.h"
#include "core/log.h"
#include "core/registry_access.h"
#include "store/message_operations.h"

#include <algorithm>

namespace {

const char16_t* const s_program_key = u"HKEY_CURRENT_USER\\Software\\Korvane\\Pellora";

}

ChatModel::ChatModel()
{
    register_instance(this);
    // The store comes before the cache step, because the rebuild below lists its folders.
    open_store();
    m_contacts = std::make_unique<ContactsAccess>(*this, this);
    if (!load_cache()) {
        log() << "load_cache failed\n";
        // A cache that breaks off midway leaves the chats parsed so far; they go, so that the
        // rebuild starts from nothing. The pools were not filled in that case.
        m_chats.clear();
    }
    if (m_chats.empty()) {
        log() << "кэш пуст - в этом случае, если есть смс-ки в наших папках, их надо взять\n";
        // Not a full update: it lists the own folders, where earlier updates moved the messages,
        // and tells no listener.
        update_chats(false, false, nullptr);
    }
    apply_message_settings();
    set_app_notification(s_notification_name, notification_command());
}

ChatModel::~ChatModel() = default;

void ChatModel::open_store()
{
    ::open_store(m_store, m_standard_folders, m_own_folders);
}

Chat* ChatModel::chat(int position) const
{
    if (position < 0 || position >= chat_count())
        return nullptr;
    return m_chats[position].get();
}

int ChatModel::find_chat(std::u16string_view key) const
{
    // A linear search, since the list is in display order and not sorted by key.
    for (size_t position = 0; position < m_chats.size(); ++position) {
        if (m_chats[position]->key == key)
            return int(position);
    }
    return -1;
}

void ChatModel::insert_chat(int position, std::unique_ptr<Chat> chat)
{
    // A position past the end appends: 9 in a list of 3 becomes 3.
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
    // Correct only while the pool is sorted, so whatever adds to a pool must keep its order.
    return std::binary_search(pool.begin(), pool.end(), id);
}

void ChatModel::set_pending_alert(const Message& message)
{
    // A copy, so the alert does not depend on the message staying in its chat.
    m_pending_alert = std::make_unique<Message>(message);
}

void ChatModel::select_by_key(std::u16string_view key)
{
    m_selection_key = std::u16string(key);
    m_numbers.select_by_key(key);
}

StoreFolder* ChatModel::own_folder(FolderKind kind) const
{
    if (kind == FolderKind::Outbox)
        return nullptr;
    return m_own_folders[kind_index(kind)].get();
}

bool ChatModel::ensure_loaded(Message& message)
{
    if (message.id.empty())
        return false;
    if (message.loaded())
        return true;
    // Asks again whether the message is loaded, because a successful read alone does not count as
    // enough.
    if (!m_store || !read_sms(*m_store, message.id, message) || !message.loaded())
        return false;
    // Set only on the read that loads the message; later calls return before this.
    message.time_text = format_time(message.time);
    message.date_text = format_date(message.time);
    return true;
}

bool ChatModel::has_copies(const Message& message) const
{
    // Skips the walk through every message, as a received one has no copies.
    if (message.kind == FolderKind::Incoming)
        return false;
    int copies = 0;
    for (const std::unique_ptr<Chat>& chat : m_chats) {
        for (const Message& other : chat->messages) {
            // The message being deleted counts as well, so the search stops at the second match.
            if (other.id == message.id && ++copies > 1)
                return true;
        }
    }
    return false;
}

void ChatModel::delete_message(const Message& message)
{
    // A message written to several numbers is one message of the store with
    // a copy in the chat of each: deleted in one chat, it stays in the
    // others, and in the store for them, until its last copy goes.
    if (has_copies(message))
        return;
    // Both folders are tried, since a message stays in the standard one until a full update moves
    // it.
    if (StoreFolder* folder = standard_folder(message.kind))
        delete_sms(*folder, message.id);
    if (message.kind == FolderKind::Outbox)
        return;
    if (StoreFolder* folder = own_folder(message.kind))
        delete_sms(*folder, message.id);
    // Erasing keeps the remaining identifiers in order.
    std::erase(id_pool(message.kind), message.id);
}

void ChatModel::write_unread_total()
{
    uint32_t total = 0;
    for (const std::unique_ptr<Chat>& chat : m_chats)
        total += uint32_t(chat->unread);
    reg_write_dword(s_program_key, u"Unread", total);
}

void ChatModel::save_cache()
{
    write_cache_file(m_chats);
}

bool ChatModel::load_cache()
{
    return load_cache_file(m_chats, m_id_pools);
}

void ChatModel::on_contact_added(ContactsAccess* source, const ContactRecord& record)
{
    // While the constructor is still creating the contacts access, m_contacts is null, so an event
    // from that time is ignored here.
    if (source != m_contacts.get())
        return;
    log() << "on_contact_added for id:" << record.object_id << "\n";
    if (m_contacts->add_contact_numbers(record))
        m_contacts->rematch_chats();
}

void ChatModel::on_load_progress(ContactsAccess*, double) { }

void ChatModel::on_contact_changed(ContactsAccess* source, int32_t object_id)
{
    if (source != m_contacts.get())
        return;
    // The old numbers go first, so that one taken off the contact does not linger beside the new
    // ones.
    m_numbers.remove_contact(object_id);
    ContactRecord record;
    m_contacts->read_contact(object_id, record);
    log() << "on_contact_changed for id:" << object_id << "\n";
    if (m_contacts->add_contact_numbers(record))
        m_contacts->rematch_chats();
}

void ChatModel::on_contact_removed(ContactsAccess* source, int32_t object_id)
{
    if (source != m_contacts.get())
        return;
    log() << "on_contact_removed for id:" << object_id << "\n";
    // Removed before the rematch, so the chats can no longer match this contact's numbers.
    m_numbers.remove_contact(object_id);
    m_contacts->rematch_chats();
}
