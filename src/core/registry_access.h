#pragma once
#include "host/registry_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Registry access by a full key name such as
// "HKEY_CURRENT_USER\Software\Korvane\Pellora". Opening a key creates it, as
// the phone's RegCreateKeyEx does. Each call answers whether it succeeded and
// leaves `out` alone when it did not.

struct RegistryKeyName {
    host::RegRoot root;
    std::u16string_view subkey;
};

// The root is the first root name the key name begins with (compared
// exactly); the subkey is what follows that name and the one separator after
// it. A name with no known root gives nothing.
std::optional<RegistryKeyName> split_key_name(std::u16string_view key);

// Succeeds for a string value (out = its text up to the first NUL) and for
// data of at most one byte (out = empty).
bool reg_read_string(std::u16string_view key, std::u16string_view value, std::u16string& out);
bool reg_write_string(std::u16string_view key, std::u16string_view value, std::u16string_view text);
// Succeeds only for a DWORD value.
bool reg_read_dword(std::u16string_view key, std::u16string_view value, uint32_t& out);
bool reg_write_dword(std::u16string_view key, std::u16string_view value, uint32_t number);
