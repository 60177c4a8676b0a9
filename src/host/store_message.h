#pragma once
#include "host/store_connection.h"
#include "host/store_props.h"
#include "host/store_rows.h"

#include <map>
#include <memory>
#include <vector>

namespace host {

class MapiTable;

// One message. An opened message writes the store directly (a changed
// property is stored at once, as on the phone) but answers reads from what
// it read when it was opened, kept up to date by its own writes: like the
// phone's store, a message opened before another process changed it shows
// the state at open time. A message made by MapiFolder::create_message lives
// in memory until save_changes or submit_message puts it into the store, so
// one given up halfway leaves nothing behind.
class MapiMessage {
public:
    static std::unique_ptr<MapiMessage> open_existing(
        ConnectionRef connection, int64_t store, int64_t message, StoredMessage stored);
    static std::unique_ptr<MapiMessage> create_new(ConnectionRef connection, int64_t store, int64_t folder);

    HResult get_props(const std::vector<uint32_t>& tags, uint32_t flags, std::vector<PropValue>& values);
    // All or nothing: a value of an unusable type (an error value, a
    // read-only property) fails the call with E_INVALIDARG and sets none.
    HResult set_props(const std::vector<PropValue>& values);
    // PR_ROWID, PR_RECIPIENT_TYPE, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS,
    // PR_ADDRTYPE per recipient; values the recipient lacks are error values.
    HResult get_recipient_table(uint32_t flags, std::unique_ptr<MapiTable>& table);
    // MODRECIP_ADD appends the rows; 0 replaces all recipients.
    HResult modify_recipients(uint32_t flags, const RowSet& rows);
    // Property identifiers of named properties (string names only), as tags
    // of type 0; with MAPI_CREATE a new name gets an identifier.
    HResult get_ids_from_names(const std::vector<PropName>& names, uint32_t flags, std::vector<uint32_t>& tags);
    HResult save_changes(uint32_t flags);
    // Moves the message to the outbox, where the transport takes it after
    // the device's transport delay. Needs at least one recipient.
    HResult submit_message(uint32_t flags);

    int64_t row() const { return m_message; }

private:
    MapiMessage(ConnectionRef connection, int64_t store, int64_t folder, int64_t message);

    HResult check_open() const;
    const PropValue* extra_value(uint32_t tag);
    const std::vector<RecipientRecord>& recipients();
    int64_t store_pending(int64_t folder);

    ConnectionRef m_connection;
    int64_t m_store;
    int64_t m_folder;
    int64_t m_message; // 0 while the message exists only here

    MessageRecord m_record;
    // nullopt: not read yet (or to be read again after a change).
    std::optional<ExtraProperties> m_extra;
    std::optional<std::vector<RecipientRecord>> m_recipients;
};

}
