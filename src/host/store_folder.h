#pragma once
#include "host/store_connection.h"
#include "host/store_props.h"

#include <memory>
#include <string_view>
#include <vector>

namespace host {

class MapiTable;
class MapiMessage;

// A folder of a message store: its contents table, subfolders, and the moves
// and deletions of its messages.
class MapiFolder {
public:
    MapiFolder(ConnectionRef connection, int64_t store, int64_t folder);

    // PR_ENTRYID, PR_DISPLAY_NAME, PR_CONTENT_COUNT, PR_CONTENT_UNREAD.
    HResult get_props(const std::vector<uint32_t>& tags, uint32_t flags, std::vector<PropValue>& values);
    // Getting the table runs the transport first.
    HResult get_contents_table(uint32_t flags, std::unique_ptr<MapiTable>& table);
    // With OPEN_IF_EXISTS an existing subfolder of that name (compared
    // ignoring case) is opened and MAPI_E_COLLISION answered with it; without
    // it the collision gives no folder.
    HResult create_folder(uint32_t folder_type, std::u16string_view name, const char16_t* comment, uint32_t flags,
        std::unique_ptr<MapiFolder>& folder);
    // Answers MAPI_E_NOT_FOUND when none of the messages was in this folder
    // and MAPI_W_PARTIAL_COMPLETION when only some were.
    HResult delete_messages(const std::vector<EntryRef>& messages, uint32_t flags);
    // Copies (or with MESSAGE_MOVE moves) messages of this folder to the end
    // of `destination`, in list order; results as for delete_messages.
    HResult copy_messages(
        const std::vector<EntryRef>& messages, MapiFolder& destination, uintptr_t window, uint32_t flags);
    // A new message of this folder; it exists in the store only once saved
    // or submitted.
    HResult create_message(uint32_t flags, std::unique_ptr<MapiMessage>& message);

    int64_t row() const { return m_folder; }

private:
    ConnectionRef m_connection;
    int64_t m_store;
    int64_t m_folder;
};

}
