/*
 * Keeps what a session's objects share between store calls, turns rows into entry identifiers and
 * back, and decides whether a store call is to fail on purpose. Folder stores and messages read
 * ahead live in StoreConnection and are tried before a caller goes to the database. Whoever fills
 * read_ahead must sort it by row, give read_ahead_taken the same length and set the snapshot,
 * since take_read_ahead relies on all three.
 */
#include "host/store_connection.h"

#include "host/faults.h"
#include "host/store_rows.h"

#include <algorithm>
#include <cstring>

namespace host {

std::optional<int64_t> StoreConnection::store_of_folder(int64_t folder)
{
    if (auto known = folder_stores.find(folder); known != folder_stores.end())
        return known->second;
    std::optional<int64_t> store = database ? folder_store(*database, folder) : std::nullopt;
    // Only a found store is kept, so a folder without an answer is looked up again next time.
    if (store)
        folder_stores.emplace(folder, *store);
    return store;
}

std::optional<StoredMessage> StoreConnection::take_read_ahead(int64_t row)
{
    if (read_ahead.empty())
        return std::nullopt;
    std::optional<StoreDatabase::ReadSnapshot> now = database ? database->read_snapshot() : std::nullopt;
    // One mismatch drops the whole read-ahead, not just this row: a new read pass or a write of
    // our own makes all of it stale.
    if (!now || *now != read_ahead_snapshot) {
        forget_read_ahead();
        return std::nullopt;
    }
    auto found = std::lower_bound(read_ahead.begin(), read_ahead.end(), row,
        [](const StoredRow& stored, int64_t wanted) { return stored.row < wanted; });
    size_t index = size_t(found - read_ahead.begin());
    if (found == read_ahead.end() || found->row != row || read_ahead_taken[index])
        return std::nullopt;
    // The emptied entry stays in place, so both vectors keep matching positions and the search its
    // order; asking for the row again gives nullopt.
    read_ahead_taken[index] = true;
    ++read_ahead_hits;
    return std::move(found->message);
}

void StoreConnection::forget_read_ahead()
{
    read_ahead.clear();
    read_ahead_taken.clear();
}

EntryBytes make_entry_id(uint32_t uid, EntryKind kind, int64_t row)
{
    // Uid 0x11223344, kind Message and row 258 give 03, 44 33 22 11, 02 01 and six zero bytes.
    EntryBytes bytes(s_entry_id_size);
    bytes[0] = uint8_t(kind);
    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = uint8_t(uid >> (8 * i));
    for (int i = 0; i < 8; ++i)
        bytes[5 + i] = uint8_t(uint64_t(row) >> (8 * i));
    return bytes;
}

int64_t entry_row(uint32_t uid, EntryKind kind, std::span<const uint8_t> bytes)
{
    if (bytes.size() != s_entry_id_size || bytes[0] != uint8_t(kind))
        return 0;
    uint32_t stored_uid = 0;
    for (int i = 0; i < 4; ++i)
        stored_uid |= uint32_t(bytes[1 + i]) << (8 * i);
    if (stored_uid != uid)
        return 0;
    uint64_t row = 0;
    for (int i = 0; i < 8; ++i)
        row |= uint64_t(bytes[5 + i]) << (8 * i);
    // 0 already means "not ours", and a larger value would turn negative as int64_t.
    if (row == 0 || row > uint64_t(INT64_MAX))
        return 0;
    return int64_t(row);
}

namespace {

// "store.<call>", and ".<tag in 8 hex digits>" when a tag is given, built
// on the stack: these checks come before every property read, where a heap
// string (or printf) each time would show.
class FaultName {
public:
    explicit FaultName(std::string_view call)
    {
        append("store.");
        append(call);
    }

    void append_tag(uint32_t tag)
    {
        static const char s_digits[] = "0123456789ABCDEF";
        char text[9] = { '.' };
        // Highest digit first: tag 0x0037001F becomes ".0037001F".
        for (int i = 0; i < 8; ++i)
            text[1 + i] = s_digits[(tag >> (28 - 4 * i)) & 0xF];
        append(std::string_view(text, sizeof text));
    }

    // Too long a name (no call has one) is cut; it then names no fault.
    std::string_view view() const { return { m_text, m_length }; }

private:
    void append(std::string_view part)
    {
        size_t count = std::min(part.size(), sizeof m_text - m_length);
        std::memcpy(m_text + m_length, part.data(), count);
        m_length += count;
    }

    char m_text[64];
    size_t m_length = 0;
};

}

bool store_call_fails(std::string_view call)
{
    return faults_injected() && should_fail(FaultName(call).view());
}

bool store_property_fails(std::string_view call, uint32_t tag)
{
    if (!faults_injected())
        return false;
    FaultName name(call);
    if (should_fail(name.view()))
        return true;
    // The same buffer grows from "store.<call>" to the name with the tag.
    name.append_tag(tag);
    return should_fail(name.view());
}

bool store_properties_fail(std::string_view call, const std::vector<uint32_t>& tags)
{
    if (!faults_injected())
        return false;
    // With no tags the bare call name is not tested either, and the answer is false.
    for (uint32_t tag : tags) {
        if (store_property_fails(call, tag))
            return true;
    }
    return false;
}

}
