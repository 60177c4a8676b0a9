#include "host/store_connection.h"

#include "host/faults.h"

#include <cstdio>
#include <string>

namespace host {

EntryBytes make_entry_id(uint32_t uid, EntryKind kind, int64_t row)
{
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
    if (row == 0 || row > uint64_t(INT64_MAX))
        return 0;
    return int64_t(row);
}

bool store_call_fails(std::string_view call)
{
    std::string name = "store.";
    name += call;
    return should_fail(name);
}

bool store_property_fails(std::string_view call, uint32_t tag)
{
    if (store_call_fails(call))
        return true;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08X", unsigned(tag));
    std::string name = "store.";
    name += call;
    name += suffix;
    return should_fail(name);
}

}
