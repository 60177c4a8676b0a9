#pragma once
#include <memory>

namespace host {
class StoreSession;
class MsgStore;
}

// The connection to the phone's message store: the MAPI subsystem, a logon
// session and the message store that holds the SMS (the first store whose
// display name contains "SMS"). Any of them may be missing after a failure;
// users ask store() before working with it.
class MapiSession {
public:
    MapiSession();
    ~MapiSession();
    MapiSession(const MapiSession&) = delete;
    MapiSession& operator=(const MapiSession&) = delete;

    bool initialised() const { return m_initialised; }
    host::StoreSession* session() const { return m_session.get(); }
    // The SMS store, or nullptr when none was found.
    host::MsgStore* store() const { return m_store.get(); }

private:
    void choose_sms_store();

    bool m_initialised = false;
    std::unique_ptr<host::StoreSession> m_session;
    std::unique_ptr<host::MsgStore> m_store;
};
