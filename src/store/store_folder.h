#pragma once
#include "chats/types/shared_bytes.h"
#include "host/store_props.h"

#include <memory>
#include <string_view>

namespace host {
class MapiFolder;
}

// A folder of the message store with the block of contents-table rows last
// fetched from it. A folder that failed to open has no folder interface;
// nothing is ever asked of the store through it.
class StoreFolder {
public:
    StoreFolder();
    ~StoreFolder();
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    bool is_open() const { return m_folder != nullptr; }
    host::MapiFolder* folder() const { return m_folder.get(); }
    void set_folder(std::unique_ptr<host::MapiFolder> folder);

    // The row cache of get_id. It is kept when the folder's contents change:
    // a listing that names a moved message tells the update that the store
    // must be reopened.
    const host::RowSet* cached_rows() const { return m_cached_rows.get(); }
    int first_cached_row() const { return m_first_cached_row; }
    void set_cached_rows(int first, std::unique_ptr<host::RowSet> rows);
    void drop_cached_rows() { m_cached_rows.reset(); }

private:
    std::unique_ptr<host::MapiFolder> m_folder;
    std::unique_ptr<host::RowSet> m_cached_rows;
    int m_first_cached_row = 0;
};

// The number of messages in the folder; 0 on failure.
int get_length(StoreFolder& folder);
// The identifier of the message at a position of the folder's contents
// table, from the row cache when it covers the position; empty on failure.
EntryId get_id(StoreFolder& folder, int position);
// The subfolder of that name, made when it does not exist; none on failure.
std::unique_ptr<StoreFolder> create_folder(StoreFolder& parent, std::u16string_view name);
