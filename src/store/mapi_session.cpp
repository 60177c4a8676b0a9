/*
 * Brings up MAPI, logs on and searches the message stores for the one to use, keeping whatever
 * succeeded. Failures are only logged, so callers learn from the pointers what is there. The
 * destructor undoes the steps in reverse, because the store depends on the session and the session
 * on MAPI.
 */
#include "store/mapi_session.h"

#include "core/log.h"
#include "host/store_session.h"
#include "host/store_table.h"

MapiSession::MapiSession()
{
    if (host::failed(host::mapi_initialize()))
        log() << "MAPIInitialize failed\n";
    else
        m_initialised = true;

    if (host::failed(host::StoreSession::logon(0, nullptr, nullptr, 0, m_session))) {
        m_session.reset();
        log() << "MAPILogonEx failed";
    }

    if (m_initialised && m_session)
        choose_sms_store();
    // Whatever stopped the search, a session without a store says so.
    if (!m_store)
        log() << "SMS store not found\n";
}

MapiSession::~MapiSession()
{
    m_store.reset();
    if (m_session) {
        m_session->logoff(0, 0, 0);
        m_session.reset();
    }
    // Balances only a successful initialise; a failed one has nothing to undo.
    if (m_initialised)
        host::mapi_uninitialize();
}

void MapiSession::choose_sms_store()
{
    std::unique_ptr<host::MapiTable> table;
    if (host::failed(m_session->get_msg_stores_table(0, table))) {
        log() << "GetMsgStoresTable failed\n";
        table.reset();
    }
    while (table && !m_store) {
        host::RowSet rows;
        // Rows come one per call and an empty set marks the end of the table, so each `continue`
        // below goes on with the next store.
        if (host::failed(table->query_rows(1, 0, rows)) || rows.empty())
            break;
        const host::PropRow& row = rows.front();
        if (row.empty() || row.front().tag != host::PR_ENTRYID) {
            log() << "QueryRows failed\n";
            continue;
        }
        std::unique_ptr<host::MsgStore> store;
        if (host::failed(m_session->open_msg_store(0, row.front().bytes, 0, store))) {
            log() << "OpenMsgStore failed\n";
            continue;
        }
        std::vector<host::PropValue> values;
        host::HResult result = store->get_props({ host::PR_DISPLAY_NAME }, host::MAPI_UNICODE, values);
        // GetProps can succeed with a warning and put an error value in the property's place, so
        // both S_OK and the tag are checked.
        if (result != host::S_OK || values.empty() || values.front().tag != host::PR_DISPLAY_NAME) {
            log() << "Unable to get DISPLAY_NAME\n";
            continue;
        }
        if (values.front().text.find(u"SMS") != std::u16string::npos)
            m_store = std::move(store);
    }
}
