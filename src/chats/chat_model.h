#pragma once
#include "chats/chat_event.h"
#include "chats/contacts_access.h"
#include "chats/number_list.h"
#include "chats/types/chat.h"
#include "chats/types/message.h"
#include "chats/types/number_entry.h"
#include "core/singleton.h"
#include "store/sms_store.h"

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
//
// Building it opens the store with the program's own folders, connects to
// the contacts, loads the chat cache (rebuilding the chats from the own
// folders when there is none) and registers the program for new messages.
class ChatModel : public Singleton<ChatModel>, public ContactEvents {
public:
    ChatModel();
    ~ChatModel() override;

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
    // Sets the selection key, marks exactly its numbers and sorts them first
    // (an empty key clears every mark).
    void select_by_key(std::u16string_view key);
    // Sorts the number list with the selection-key order.
    void sort_numbers() { m_numbers.sort(m_selection_key); }

    // Text carried from a forward command into the next conversation's edit field.
    const std::u16string& forward_text() const { return m_forward_text; }
    void set_forward_text(std::u16string text) { m_forward_text = std::move(text); }

    // The numbers of the contacts and of the chats that match no contact, at
    // most one entry per key.
    NumberList& numbers() { return m_numbers; }
    const NumberList& numbers() const { return m_numbers; }
    ContactsAccess& contacts() { return *m_contacts; }

    // The store connection (replaced when a listing turns out stale) and its
    // folders; a folder that is missing is nullptr.
    SmsStore* store() const { return m_store.get(); }
    StoreFolder* standard_folder(FolderKind kind) const { return m_standard_folders[kind_index(kind)]; }
    // The program's own folder of kind Incoming, Sent or Drafts.
    StoreFolder* own_folder(FolderKind kind) const;
    // Whether more than one message of the chats has this identifier (a
    // message written to several numbers); a received one never has.
    bool has_copies(const Message& message) const;

    // True when the message has an identifier and is loaded, or could be
    // read from the store now; a message read now gets its time and date
    // texts.
    bool ensure_loaded(Message& message);
    // Deletes the message in the store (its standard folder, and for kinds 0
    // to 2 also the own folder) and forgets its identifier in the pool of its
    // kind; the outbox pool is rebuilt by the next full update. While the
    // chats hold it more than once (a message written to several numbers
    // has a copy in the chat of each), the store keeps it: the caller takes
    // one copy away. The chats are the caller's to change.
    void delete_message(const Message& message);
    // The sum of the chats' unread counts into the registry value Unread.
    void write_unread_total();

    // Brings the chats up to date with the store. `full` lists the standard
    // folders (and refreshes the outbox and moves what was read into the own
    // folders); otherwise the own folders are listed. True when a new message
    // was filed into a chat.
    bool update_chats(bool full, bool notify, ProgressListener* progress);
    // True when the last update found a standard inbox, sent items or drafts
    // listing that named a message filed before: the row cache outlived a
    // move, so new messages may have been hidden behind it, and the store
    // was reopened for a fresh look.
    bool listing_was_stale() const { return m_listing_was_stale; }
    // Appends the identifiers listed in the standard or own folder of a kind.
    void scan_folder(FolderKind kind, bool standard, std::vector<EntryId>& ids);
    // Run once behind the splash screen: drops cached messages the store no
    // longer has, runs a full update with progress and loads the contacts.
    void start(ProgressListener* progress);

    // The chat cache (see chat_cache.h). load_cache fills an empty chat list
    // and, after a complete load, the id pools.
    void save_cache();
    bool load_cache();

    // Contact events from the model's own contacts access.
    void on_contact_added(ContactsAccess* source, const ContactRecord& record) override;
    void on_load_progress(ContactsAccess* source, double fraction) override;
    void on_contact_changed(ContactsAccess* source, int32_t object_id) override;
    void on_contact_removed(ContactsAccess* source, int32_t object_id) override;

private:
    void open_store();
    void refresh_outbox(const std::vector<EntryId>& scanned, bool notify);
    void move_to_own_folders(
        const std::array<std::vector<EntryId>, folder_kind_count>& scanned, int total, ProgressListener* progress);

    // Declared in the reverse order of their release: the store connection
    // goes last, the number list first.
    std::unique_ptr<SmsStore> m_store;
    StandardFolders m_standard_folders {};
    std::vector<ChatListener*> m_listeners;
    std::vector<std::unique_ptr<Chat>> m_chats;
    OwnFolders m_own_folders;
    std::array<std::vector<EntryId>, folder_kind_count> m_id_pools;
    std::unique_ptr<Message> m_pending_alert;
    bool m_listing_was_stale = false;
    std::u16string m_selection_key;
    std::u16string m_forward_text;
    std::unique_ptr<ContactsAccess> m_contacts;
    NumberList m_numbers;
};
