/*
 * Serves listings of stores, of a folder's messages and of ready-made rows through one cursor. The
 * base class makes the common checks and keeps the cursor, while the subclasses count rows and
 * fetch a page at a given offset. Fetching moves the cursor by the rows delivered, and seeking
 * sets it. A folder listing also leaves a mark on the shared connection, so that the next page can
 * go on from the last message instead of counting from the start.
 */
#include "host/store_table.h"

#include "host/store_transport.h"

#include <algorithm>

namespace host {

namespace {

using Step = StoreStatement::Step;

class StoresTable final : public MapiTable {
public:
    explicit StoresTable(ConnectionRef connection)
        : MapiTable(std::move(connection))
    {
    }

private:
    bool count_rows(StoreDatabase& database, uint32_t& count) override
    {
        StoreStatement statement = database.prepare("SELECT count(*) FROM stores");
        if (statement.step() != Step::Row)
            return false;
        count = uint32_t(statement.integer(0));
        return true;
    }

    bool fetch_rows(StoreDatabase& database, int64_t offset, int32_t limit, RowSet& rows) override
    {
        // Ordering by id gives successive pages a fixed order, without which an offset would have
        // no settled meaning.
        StoreStatement statement = database.prepare("SELECT id, display_name FROM stores ORDER BY id LIMIT ? OFFSET ?");
        statement.bind(1, limit).bind(2, offset);
        Step step;
        while ((step = statement.step()) == Step::Row) {
            PropRow row;
            row.push_back(
                PropValue::binary(PR_ENTRYID, make_entry_id(database.uid(), EntryKind::Store, statement.integer(0))));
            row.push_back(PropValue::unicode(PR_DISPLAY_NAME, statement.text(1)));
            rows.push_back(std::move(row));
        }
        // The loop also ends when a step fails, so only Done counts as success.
        return step == Step::Done;
    }
};

class ContentsTable final : public MapiTable {
public:
    ContentsTable(ConnectionRef connection, int64_t folder)
        : MapiTable(std::move(connection))
        , m_folder(folder)
    {
    }

private:
    // Runs for get_row_count only; seeking from the end and fetching rows do not start the
    // transport.
    void before_count(StoreDatabase& database) override { run_transport(database); }

    bool count_rows(StoreDatabase& database, uint32_t& count) override
    {
        StoreStatement statement = database.prepare("SELECT count(*) FROM messages WHERE folder = ?");
        statement.bind(1, m_folder);
        if (statement.step() != Step::Row)
            return false;
        count = uint32_t(statement.integer(0));
        return true;
    }

    bool fetch_rows(StoreDatabase& database, int64_t offset, int32_t limit, RowSet& rows) override
    {
        // Identifiers only: the folder index covers them, so listing a
        // large folder never visits the message rows themselves.
        StoreDatabase::ChangeStamp stamp = database.change_stamp();
        // Marks are kept by folder on the connection, so tables of the same folder share one. The
        // reference lets the code below update it in place.
        ListingMark& mark = m_connection->listing_marks[m_folder];
        // The mark serves only a page that starts where the last one ended, with the change stamp
        // equal. After 50 rows from offset 0, a call at offset 50 goes on after the last entered
        // value; a call at offset 20 uses OFFSET.
        bool goes_on = mark.position == offset && mark.stamp == stamp;
        StoreStatement statement = goes_on
            ? database.prepare("SELECT id, entered FROM messages WHERE folder = ? AND entered > ? ORDER BY entered "
                               "LIMIT ?")
            : database.prepare("SELECT id, entered FROM messages WHERE folder = ? ORDER BY entered LIMIT ? OFFSET ?");
        // The two statements order their parameters differently: the limit is third in one and
        // second in the other.
        if (goes_on)
            statement.bind(1, m_folder).bind(2, mark.entered).bind(3, limit);
        else
            statement.bind(1, m_folder).bind(2, limit).bind(3, offset);
        uint32_t uid = database.uid();
        int64_t last_entered = 0;
        Step step;
        while ((step = statement.step()) == Step::Row) {
            PropRow& row = rows.emplace_back(1);
            row[0].tag = PR_ENTRYID;
            row[0].bytes = make_entry_id(uid, EntryKind::Message, statement.integer(0));
            last_entered = statement.integer(1);
        }
        // A failed or empty page gives no last message to go on from, so the mark is cleared. An
        // empty page is still a success.
        if (step != Step::Done || rows.empty()) {
            mark = {};
            return step == Step::Done;
        }
        // The row set arrives empty from query_rows, so its size is this page's: 20 rows from
        // offset 50 put the mark at 70. The stamp is the one taken before reading.
        mark = { offset + int64_t(rows.size()), last_entered, stamp };
        return true;
    }

    int64_t m_folder;
};

class FixedTable final : public MapiTable {
public:
    FixedTable(ConnectionRef connection, RowSet rows)
        : MapiTable(std::move(connection))
        , m_rows(std::move(rows))
    {
    }

private:
    bool count_rows(StoreDatabase&, uint32_t& count) override
    {
        count = uint32_t(m_rows.size());
        return true;
    }

    bool fetch_rows(StoreDatabase&, int64_t offset, int32_t limit, RowSet& rows) override
    {
        // Both bounds apply: with 3 rows, offset 2 and limit 5 give just the last row, and an
        // offset past the end gives none. Rows are copied, so they can be fetched again after
        // seeking back.
        for (int64_t i = offset; i < int64_t(m_rows.size()) && i < offset + limit; ++i)
            rows.push_back(m_rows[size_t(i)]);
        return true;
    }

    RowSet m_rows;
};

}

MapiTable::MapiTable(ConnectionRef connection)
    : m_connection(std::move(connection))
{
}

HResult MapiTable::get_row_count(uint32_t, uint32_t& count)
{
    count = 0;
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("get_row_count"))
        return MAPI_E_CALL_FAILED;
    // This comes before counting so that the count reflects whatever it changed.
    before_count(*m_connection->database);
    if (!count_rows(*m_connection->database, count))
        return MAPI_E_CALL_FAILED;
    return S_OK;
}

HResult MapiTable::seek_row(uint32_t bookmark, int32_t rows, int32_t* sought)
{
    if (sought)
        *sought = 0;
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (store_call_fails("seek_row"))
        return MAPI_E_CALL_FAILED;
    int64_t origin = 0;
    switch (bookmark) {
    case BOOKMARK_BEGINNING:
        break;
    case BOOKMARK_CURRENT:
        origin = m_cursor;
        break;
    case BOOKMARK_END: {
        uint32_t count = 0;
        if (!count_rows(*m_connection->database, count))
            return MAPI_E_CALL_FAILED;
        origin = count;
        break;
    }
    default:
        return E_INVALIDARG;
    }
    // The target is held at zero but not at the end; a fetch from beyond the end finds no rows.
    // With the cursor at 3, seeking -10 from the current place gives target 0 and reports -3. The
    // sum is made in 64 bits, so it cannot overflow.
    int64_t target = std::max<int64_t>(0, origin + rows);
    if (sought)
        *sought = int32_t(target - m_cursor);
    m_cursor = target;
    return S_OK;
}

HResult MapiTable::query_rows(int32_t count, uint32_t, RowSet& rows)
{
    rows.clear();
    if (!m_connection->open())
        return MAPI_E_END_OF_SESSION;
    if (count < 0)
        return E_INVALIDARG;
    if (store_call_fails("query_rows"))
        return MAPI_E_CALL_FAILED;
    if (count == 0)
        return S_OK;
    // The cap keeps a huge requested count from reserving memory for rows that may not exist.
    rows.reserve(size_t(std::min(count, 1000)));
    // On failure the partial rows are dropped and the cursor stays, so the same page can be asked
    // for again.
    if (!fetch_rows(*m_connection->database, m_cursor, count, rows)) {
        rows.clear();
        return MAPI_E_CALL_FAILED;
    }
    // Moves by the rows delivered, not requested: asking for 10 with 4 left advances 4, and the
    // next call answers an empty set with S_OK.
    m_cursor += int64_t(rows.size());
    // A row that lost its identifier column, as a damaged table would give.
    if (store_call_fails("query_rows.missing_entryid")) {
        // The rows themselves remain, so their number still matches the cursor's move; a folder
        // listing's rows become empty, having held only this column.
        for (PropRow& row : rows)
            std::erase_if(row, [](const PropValue& value) { return value.tag == PR_ENTRYID; });
    }
    return S_OK;
}

std::unique_ptr<MapiTable> make_stores_table(ConnectionRef connection)
{
    return std::make_unique<StoresTable>(std::move(connection));
}

std::unique_ptr<MapiTable> make_contents_table(ConnectionRef connection, int64_t folder)
{
    return std::make_unique<ContentsTable>(std::move(connection), folder);
}

std::unique_ptr<MapiTable> make_fixed_table(ConnectionRef connection, RowSet rows)
{
    return std::make_unique<FixedTable>(std::move(connection), std::move(rows));
}

}
