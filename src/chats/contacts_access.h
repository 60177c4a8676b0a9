#pragma once
#include "chats/contact_record.h"
#include "host/window_messages.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace host {
class ContactsDatabase;
}

class ChatModel;
class ContactsAccess;

// Told of what happens in the contacts database (the chat model is the one
// receiver). Each call names its source, so a receiver can ignore an access
// it does not own.
class ContactEvents {
public:
    virtual ~ContactEvents() = default;
    virtual void on_contact_added(ContactsAccess* source, const ContactRecord& record) = 0;
    virtual void on_load_progress(ContactsAccess* source, double fraction) = 0;
    virtual void on_contact_changed(ContactsAccess* source, int32_t object_id) = 0;
    virtual void on_contact_removed(ContactsAccess* source, int32_t object_id) = 0;
};

// The connection to the phone's contacts: it fills the chat model's number
// list, names chats after the contacts their numbers belong to, looks single
// numbers up and hands change messages of the database to the receiver.
// Without a database (it could not be opened) every call finds nothing.
class ContactsAccess {
public:
    // The change messages of the contacts database, by the window message
    // they arrive as; two codes each (local and remote changes).
    static constexpr uint32_t item_created_local = 0x8100;
    static constexpr uint32_t item_deleted_local = 0x8101;
    static constexpr uint32_t item_changed_local = 0x8102;
    static constexpr uint32_t item_created_remote = 0x8105;
    static constexpr uint32_t item_deleted_remote = 0x8106;
    static constexpr uint32_t item_changed_remote = 0x8107;

    ContactsAccess(ChatModel& model, ContactEvents* receiver);
    // Ends the subscription: nothing is posted for an access that is gone.
    ~ContactsAccess();
    ContactsAccess(const ContactsAccess&) = delete;
    ContactsAccess& operator=(const ContactsAccess&) = delete;

    bool logged_on() const { return m_application != nullptr; }

    // Every contact's numbers into the number list, then rematch_chats.
    void load_contacts();
    // The record's mobile, business and home numbers into the number list
    // (replacing entries of the same key); false for a contact without a
    // name, which adds nothing.
    bool add_contact_numbers(const ContactRecord& record);
    // Gives every chat whose key has a number-list entry that entry's
    // contact id and (when it has one) name, telling the listeners; the
    // numbers of the other chats join the number list.
    void rematch_chats();

    // A failed read leaves an empty record.
    bool read_contact(int32_t object_id, ContactRecord& record);
    // The contact the database matches to the number (for the alert screen,
    // which still compares the last seven digits itself).
    bool find_contact_by_phone(std::u16string_view number, ContactRecord& record);
    // The database's own view (edit false) or editor (edit true) of a contact.
    bool show_contact(int32_t object_id, bool edit);

    // Has the contacts database post its change messages to `window`, once
    // a run, from the connection the contacts were read with (one is made
    // when there is none). A failure leaves the connection as it was and the
    // subscription off. True once subscribed.
    bool subscribe(host::WindowHandle window);
    bool subscribed() const { return m_subscribed; }
    // The subscribed window (none before subscribe).
    host::WindowHandle window() const { return m_window; }

    // The database's change messages: wparam is the contact's object id.
    // Other messages are ignored. The shell passes every window message here
    // once the access is its message hook.
    void on_window_message(uint32_t message, uintptr_t wparam);

private:
    ChatModel& m_model;
    host::WindowHandle m_window = 0;
    ContactEvents* m_receiver;
    std::unique_ptr<host::ContactsDatabase> m_application;
    bool m_subscribed = false;
};
