#pragma once
#include "host/store_database.h"
#include "host/store_props.h"
#include "host/store_rows.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a session shares with everything opened through it: the database and
// whether the session is still logged on. An object kept past the session's
// Logoff answers MAPI_E_END_OF_SESSION instead of touching a closed store.
namespace host {

// Where the last block of a folder's listing ended: the next block can go on
// from that row by the folder's order instead of counting its way past every
// earlier row, which made listing a large folder cost the square of its size.
struct ListingMark {
    int64_t position = -1; // the position after the last row fetched
    int64_t entered = 0; // that row's place in the folder's order
    StoreDatabase::ChangeStamp stamp; // the mark holds only while this does
};

struct StoreConnection {
    std::unique_ptr<StoreDatabase> database;
    std::unordered_map<int64_t, ListingMark> listing_marks; // by folder
    // The store of each folder asked about: a folder never changes stores
    // and its row is never given to another, so the answer is kept.
    std::unordered_map<int64_t, int64_t> folder_stores;

    // Messages read ahead in one statement for a pass that opens them one
    // by one: they stand for the messages only in the read transaction they
    // were read in, while this connection has written nothing, so opening
    // one from here finds just what reading it then would.
    std::vector<StoredRow> read_ahead; // in the order of their rows
    std::vector<bool> read_ahead_taken;
    StoreDatabase::ReadSnapshot read_ahead_snapshot;
    uint64_t read_ahead_hits = 0; // messages opened from what was read ahead

    bool open() const { return database != nullptr; }
    // The store a folder belongs to; nullopt when there is no such folder.
    std::optional<int64_t> store_of_folder(int64_t folder);
    // The message of `row` as read ahead, taken out; nullopt when it was not,
    // or when the store may have changed since.
    std::optional<StoredMessage> take_read_ahead(int64_t row);
    void forget_read_ahead();
};

using ConnectionRef = std::shared_ptr<StoreConnection>;

// Entry identifiers: a kind byte, the store file's four identity bytes and
// the row's eight (all little-endian), 13 bytes that the program treats as
// opaque.
enum class EntryKind : uint8_t { Store = 0x01, Folder = 0x02, Message = 0x03 };

constexpr size_t s_entry_id_size = 13;

EntryBytes make_entry_id(uint32_t uid, EntryKind kind, int64_t row);
// The row of an identifier of this store and kind; 0 when the bytes are not
// such an identifier.
int64_t entry_row(uint32_t uid, EntryKind kind, std::span<const uint8_t> bytes);

// Fault injection for one store call: "store.<call>", and for property calls
// also "store.<call>.<tag as 8 hex digits>" so a single property can fail.
bool store_call_fails(std::string_view call);
bool store_property_fails(std::string_view call, uint32_t tag);
// Whether a property call fails for any of `tags`.
bool store_properties_fail(std::string_view call, const std::vector<uint32_t>& tags);

// The values of a get_props call, one per tag from `value_of(tag)`. A tag
// without a value comes back as an error value and the result is then
// MAPI_W_ERRORS_RETURNED.
template<typename ValueOf>
HResult collect_props(const std::vector<uint32_t>& tags, std::vector<PropValue>& values, ValueOf value_of)
{
    values.reserve(tags.size());
    bool errors = false;
    for (uint32_t tag : tags) {
        PropValue value = value_of(tag);
        errors = errors || value.is_error();
        values.push_back(std::move(value));
    }
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

}
