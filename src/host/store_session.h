#pragma once
#include "host/store_connection.h"
#include "host/store_props.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// The message store's session layer: initialising the store subsystem,
// logging on, the table of message stores and one opened message store.
// Every call answers the phone's result code; objects hand out what they
// open through unique_ptr out-parameters.
namespace host {

class MapiTable;
class MapiFolder;
class MapiMessage;

// Per process, counted: every successful initialise needs its uninitialise.
HResult mapi_initialize();
void mapi_uninitialize();

// The reason of the last refused logon (the store file missing, damaged or
// newer), for tools that want to tell the user; empty when none.
std::string last_store_error();

class StoreSession {
public:
    // MAPILogonEx on the current device's store. Needs mapi_initialize. The
    // first refusal of a damaged or newer store file is also written to
    // stderr as one line: the program itself can only log that logon failed.
    static HResult logon(uintptr_t window, const char16_t* profile, const char16_t* password, uint32_t flags,
        std::unique_ptr<StoreSession>& session);

    ~StoreSession();

    HResult get_msg_stores_table(uint32_t flags, std::unique_ptr<MapiTable>& table);
    HResult open_msg_store(
        uintptr_t window, std::span<const uint8_t> entry_id, uint32_t flags, std::unique_ptr<class MsgStore>& store);
    // Ends the session: everything opened through it stops working.
    HResult logoff(uintptr_t window, uint32_t flags, uint32_t reserved);

private:
    explicit StoreSession(ConnectionRef connection);

    ConnectionRef m_connection;
};

class MsgStore {
public:
    MsgStore(ConnectionRef connection, int64_t store);

    // Reads properties by tag; a property the store does not have comes back
    // as an error value and the result is MAPI_W_ERRORS_RETURNED.
    HResult get_props(const std::vector<uint32_t>& tags, uint32_t flags, std::vector<PropValue>& values);
    // OpenEntry for a folder or a message of this store.
    HResult open_folder(std::span<const uint8_t> entry_id, uint32_t flags, std::unique_ptr<MapiFolder>& folder);
    HResult open_message(std::span<const uint8_t> entry_id, uint32_t flags, std::unique_ptr<MapiMessage>& message);
    // Reads these messages at once, for a pass under a StoreReadHold that
    // opens each of them next: its open_message calls take them from what
    // was read here instead of reading the store once for each. Outside a
    // hold, or when reading fails, it reads nothing and they are opened as
    // ever.
    void read_ahead(const std::vector<std::span<const uint8_t>>& entry_ids);
    // How many messages the session's open_message calls took from what was
    // read ahead.
    uint64_t read_ahead_hits() const { return m_connection->read_ahead_hits; }

    int64_t row() const { return m_store; }

private:
    friend class StoreReadHold;

    ConnectionRef m_connection;
    int64_t m_store;
};

// While this lives, the reads made through the store's session see one
// state of the store, as one pass over a listing and the messages it names
// would on the phone; see StoreDatabase::hold_reads. Writes still go through
// at once. A session that ends first makes the release do nothing.
class StoreReadHold {
public:
    // nullptr (no store open) holds nothing.
    explicit StoreReadHold(MsgStore* store);
    ~StoreReadHold();
    StoreReadHold(const StoreReadHold&) = delete;
    StoreReadHold& operator=(const StoreReadHold&) = delete;

private:
    ConnectionRef m_connection;
    StoreDatabase* m_database = nullptr;
};

}
