#pragma once
#include "host/store_connection.h"
#include "host/store_props.h"

#include <memory>

// The store's tables: the session's message stores, a folder's contents and
// a message's recipients. A table is read by position: seek, then fetch rows
// from the cursor on.
namespace host {

constexpr uint32_t BOOKMARK_BEGINNING = 0;
constexpr uint32_t BOOKMARK_CURRENT = 1;
constexpr uint32_t BOOKMARK_END = 2;

class MapiTable {
public:
    virtual ~MapiTable() = default;

    HResult get_row_count(uint32_t flags, uint32_t& count);
    // Moves the cursor `rows` from the bookmark (clamped at the beginning);
    // `sought`, when given, receives how far it moved.
    HResult seek_row(uint32_t bookmark, int32_t rows, int32_t* sought);
    // Up to `count` rows from the cursor on; none at the end, which is not
    // an error. The cursor moves past the rows returned.
    HResult query_rows(int32_t count, uint32_t flags, RowSet& rows);

protected:
    explicit MapiTable(ConnectionRef connection);

    virtual bool count_rows(StoreDatabase& database, uint32_t& count) = 0;
    virtual bool fetch_rows(StoreDatabase& database, int64_t offset, int32_t limit, RowSet& rows) = 0;
    virtual void before_count(StoreDatabase&) { }

    ConnectionRef m_connection;
    int64_t m_cursor = 0;
};

// The session's stores: PR_ENTRYID, PR_DISPLAY_NAME per row.
std::unique_ptr<MapiTable> make_stores_table(ConnectionRef connection);
// A folder's messages in the order they entered it: PR_ENTRYID per row.
// Counting its rows runs the transport.
std::unique_ptr<MapiTable> make_contents_table(ConnectionRef connection, int64_t folder);
// Rows fixed when the table was made (recipient tables).
std::unique_ptr<MapiTable> make_fixed_table(ConnectionRef connection, RowSet rows);

}
