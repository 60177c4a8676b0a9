/*
 * Opens the SMS store's standard folders and swaps a whole store for a new one. Each folder is
 * found through a store property that holds its entry identifier, and one that fails to open does
 * not stop the others. Replacing a store follows a fixed order, because the folder objects and
 * pointers held outside depend on the session inside it.
 */
#include "store/sms_store.h"

#include "core/log.h"
#include "host/store_folder.h"
#include "host/store_session.h"

SmsStore::SmsStore()
{
    open_folder(m_session, host::PR_CE_IPM_INBOX_ENTRYID, m_inbox);
    open_folder(m_session, host::PR_IPM_SENTMAIL_ENTRYID, m_sent_items);
    open_folder(m_session, host::PR_CE_IPM_DRAFTS_ENTRYID, m_drafts);
    open_folder(m_session, host::PR_IPM_OUTBOX_ENTRYID, m_outbox);
    open_folder(m_session, host::PR_IPM_SUBTREE_ENTRYID, m_top_folder);
}

SmsStore::~SmsStore() = default;

StoreFolder* SmsStore::standard_folder(FolderKind kind)
{
    StoreFolder* folder = nullptr;
    switch (kind) {
    case FolderKind::Incoming:
        folder = &m_inbox;
        break;
    case FolderKind::Sent:
        folder = &m_sent_items;
        break;
    case FolderKind::Drafts:
        folder = &m_drafts;
        break;
    case FolderKind::Outbox:
        folder = &m_outbox;
        break;
    }
    // The pointer leads to a member of this store and is valid only as long as the store is.
    return folder && folder->is_open() ? folder : nullptr;
}

StoreReadPass::StoreReadPass(SmsStore* store)
    : m_hold(std::make_unique<host::StoreReadHold>(store ? store->session().store() : nullptr))
{
}

// Defined here because the header only declares StoreReadHold, and unique_ptr needs the complete
// type to delete it.
StoreReadPass::~StoreReadPass() = default;

void open_folder(MapiSession& session, uint32_t property_tag, StoreFolder& folder)
{
    host::MsgStore* store = session.store();
    std::vector<host::PropValue> values;
    if (!store || host::failed(store->get_props({ property_tag }, host::MAPI_UNICODE, values)) || values.empty()
        || values.front().tag != property_tag) {
        log() << "Unable to GetProps\n";
        return;
    }
    // If the property cannot be read, `folder` keeps what it had; from here on a failure leaves it
    // closed.
    folder.set_folder(nullptr);
    std::unique_ptr<host::MapiFolder> opened;
    // Opened for changes, since messages are created in, moved between and deleted from these
    // folders.
    if (host::failed(store->open_folder(values.front().bytes, host::MAPI_MODIFY, opened))) {
        log() << "Unable to OpenEntry\n";
        return;
    }
    folder.set_folder(std::move(opened));
}

void open_store(std::unique_ptr<SmsStore>& store, StandardFolders& standard, OwnFolders& own)
{
    auto fresh = std::make_unique<SmsStore>();
    // The own folders and the folder references belong to the old session.
    for (std::unique_ptr<StoreFolder>& folder : own)
        folder.reset();
    // These pointers lead into the old SmsStore and would dangle once the next line destroys it.
    standard.fill(nullptr);
    store = std::move(fresh);

    if (std::unique_ptr<StoreFolder> pellora = create_folder(store->top_folder(), u"Pellora")) {
        log() << "create folder Pellora\n";
        // `own` has three places, so these kinds need the indexes 0 to 2. The outbox has no own
        // folder and appears only in `standard`.
        own[kind_index(FolderKind::Incoming)] = create_folder(*pellora, u"Incoming");
        own[kind_index(FolderKind::Sent)] = create_folder(*pellora, u"Sent");
        own[kind_index(FolderKind::Drafts)] = create_folder(*pellora, u"Drafts");
    }

    for (FolderKind kind : { FolderKind::Incoming, FolderKind::Sent, FolderKind::Drafts, FolderKind::Outbox })
        standard[kind_index(kind)] = store->standard_folder(kind);
}
