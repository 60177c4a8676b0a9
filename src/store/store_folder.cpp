/*
 * Reads the contents table of a message store folder by position, and opens or creates subfolders.
 * get_id answers from a block of rows kept in the StoreFolder; on a miss, fetch_rows opens a
 * table, seeks to the position and stores the block that starts there. get_length asks a newly
 * opened table on each call and leaves the cached block alone. Failures come back as 0, an empty
 * identifier or a null folder.
 */
#include "store/store_folder.h"

#include "core/log.h"
#include "host/store_folder.h"
#include "host/store_table.h"

namespace {

// One table query per this many rows keeps listing a large folder cheap.
constexpr int32_t s_rows_per_fetch = 1000;

bool cache_covers(const StoreFolder& folder, int position);
bool fetch_rows(StoreFolder& folder, int position);

}

// Both are defined here because the header only forward-declares host::MapiFolder, and unique_ptr
// needs the complete type to destroy it.
StoreFolder::StoreFolder() = default;
StoreFolder::~StoreFolder() = default;

void StoreFolder::set_folder(std::unique_ptr<host::MapiFolder> folder)
{
    m_folder = std::move(folder);
}

void StoreFolder::set_cached_rows(int first, std::unique_ptr<host::RowSet> rows)
{
    m_first_cached_row = first;
    m_cached_rows = std::move(rows);
}

int get_length(StoreFolder& folder)
{
    std::unique_ptr<host::MapiTable> table;
    if (!folder.is_open() || host::failed(folder.folder()->get_contents_table(0, table))) {
        log() << "GetContentsTable in get_length failed\n";
        return 0;
    }
    uint32_t count = 0;
    if (host::failed(table->get_row_count(0, count))) {
        log() << "GetRowCount failed\n";
        return 0;
    }
    // Converting a larger count to int could turn it negative: 3000000000 is returned as
    // 2147483647.
    return count > uint32_t(INT32_MAX) ? INT32_MAX : int(count);
}

namespace {

bool cache_covers(const StoreFolder& folder, int position)
{
    const host::RowSet* rows = folder.cached_rows();
    if (!rows)
        return false;
    int first = folder.first_cached_row();
    // The sum is taken in 64 bits so that it cannot overflow near the top of the int range. A
    // block of 1000 rows starting at 2000 covers positions 2000 to 2999.
    return position >= first && int64_t(position) < int64_t(first) + int64_t(rows->size());
}

bool fetch_rows(StoreFolder& folder, int position)
{
    std::unique_ptr<host::MapiTable> table;
    if (!folder.is_open() || host::failed(folder.folder()->get_contents_table(0, table))) {
        log() << "GetContentsTable in get_id failed\n";
        return false;
    }
    if (position < 0 || host::failed(table->seek_row(host::BOOKMARK_BEGINNING, position, nullptr))) {
        log() << "SeekRow failed\n";
        return false;
    }
    auto rows = std::make_unique<host::RowSet>();
    // The old block goes before the query, so a failed or empty query leaves no cache and the next
    // get_id asks the store again.
    folder.drop_cached_rows();
    if (host::failed(table->query_rows(s_rows_per_fetch, 0, *rows)) || rows->empty()) {
        log() << "QueryRows failed\n";
        return false;
    }
    folder.set_cached_rows(position, std::move(rows));
    return true;
}

}

EntryId get_id(StoreFolder& folder, int position)
{
    if (!cache_covers(folder, position) && !fetch_rows(folder, position))
        return {};
    // Both ways here leave a block that covers the position, so the index is in range: position
    // 2005 in a block starting at 2000 is row 5.
    const host::PropRow& row = (*folder.cached_rows())[size_t(position - folder.first_cached_row())];
    // The table's first column is the entry identifier; a row without it
    // names no message.
    if (row.empty() || host::prop_type(row.front().tag) != host::PT_BINARY)
        return {};
    const std::vector<uint8_t>& bytes = row.front().bytes;
    return EntryId(bytes.data(), bytes.size());
}

std::unique_ptr<StoreFolder> create_folder(StoreFolder& parent, std::u16string_view name)
{
    if (!parent.is_open())
        return nullptr;
    std::unique_ptr<host::MapiFolder> opened;
    host::HResult result = parent.folder()->create_folder(
        host::FOLDER_GENERIC, name, nullptr, host::MAPI_UNICODE | host::OPEN_IF_EXISTS, opened);
    if ((result != host::S_OK && result != host::MAPI_E_COLLISION) || !opened) {
        log() << "failed CreateFolder:" << result << "\n";
        return nullptr;
    }
    auto folder = std::make_unique<StoreFolder>();
    folder->set_folder(std::move(opened));
    return folder;
}
