#pragma once
#include "chats/types/message.h"
#include "store/mapi_session.h"
#include "store/store_folder.h"

#include <array>
#include <cstdint>
#include <memory>

namespace host {
class StoreReadHold;
}

// The SMS store with its standard folders, opened when this is made. A
// folder that could not be opened stays closed, and standard_folder() then
// answers nullptr for it.
class SmsStore {
public:
    SmsStore();
    ~SmsStore();
    SmsStore(const SmsStore&) = delete;
    SmsStore& operator=(const SmsStore&) = delete;

    MapiSession& session() { return m_session; }

    StoreFolder& inbox() { return m_inbox; }
    StoreFolder& sent_items() { return m_sent_items; }
    StoreFolder& drafts() { return m_drafts; }
    StoreFolder& outbox() { return m_outbox; }
    StoreFolder& top_folder() { return m_top_folder; }

    // The open folder of a kind, or nullptr.
    StoreFolder* standard_folder(FolderKind kind);

private:
    // Declared first so that it is destroyed last: the folders are released
    // (in reverse order) while the session is still open.
    MapiSession m_session;
    StoreFolder m_inbox;
    StoreFolder m_sent_items;
    StoreFolder m_drafts;
    StoreFolder m_outbox;
    StoreFolder m_top_folder;
};

// While this lives, the reads of the store see one state of it, as one pass
// over the folders' listings and the messages they name needs; on this
// host that also makes the pass cheap (one read transaction instead of one
// per call). Writes (read flags, moves) still go through at once. A store
// that is missing, or replaced while this lives, is no problem.
class StoreReadPass {
public:
    explicit StoreReadPass(SmsStore* store);
    ~StoreReadPass();
    StoreReadPass(const StoreReadPass&) = delete;
    StoreReadPass& operator=(const StoreReadPass&) = delete;

private:
    std::unique_ptr<host::StoreReadHold> m_hold;
};

// Opens the folder whose entry identifier is the given store property into
// `folder`.
void open_folder(MapiSession& session, uint32_t property_tag, StoreFolder& folder);

// What the chat model holds of the store: the store itself, its standard
// folders by kind (not owned; nullptr when absent) and the program's own
// folders Incoming, Sent and Drafts inside the folder Pellora (nullptr when
// absent).
using StandardFolders = std::array<StoreFolder*, folder_kind_count>;
using OwnFolders = std::array<std::unique_ptr<StoreFolder>, 3>;

// Replaces `store` with a freshly opened one and opens the own folders in it.
// Own folders of the previous store are released before that store closes
// and are never carried over: when Pellora cannot be opened in the new
// store they stay absent until a later open_store succeeds.
void open_store(std::unique_ptr<SmsStore>& store, StandardFolders& standard, OwnFolders& own);
