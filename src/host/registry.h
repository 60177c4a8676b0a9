#pragma once
#include "host/registry_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The phone's registry, kept as REGEDIT4 text in the device folder. Values are
// read from memory and the file is parsed again only after it changed on disk
// (its mtime, size or inode), because the program reads a value for every log
// line: query() costs one stat() and a lookup. Every change takes a lock file
// beside the registry, reads the file again, applies itself and replaces the
// file atomically, so two processes writing at once lose nothing.
namespace host {

class Registry {
public:
    // The registry of the current device (one that fails every call when no
    // device is open).
    static Registry& the();

    explicit Registry(std::filesystem::path file);
    ~Registry();

    const std::filesystem::path& file() const { return m_file; }

    // RegCreateKeyEx: opening a key creates it (and writes the file when it
    // is new).
    bool create_key(RegRoot root, std::u16string_view subkey);
    bool key_exists(RegRoot root, std::u16string_view subkey);

    std::optional<RegValue> query(RegRoot root, std::u16string_view subkey, std::u16string_view value);
    bool set(RegRoot root, std::u16string_view subkey, std::u16string_view value, const RegValue& data);
    bool remove_value(RegRoot root, std::u16string_view subkey, std::u16string_view value);
    // Removes the key and its subkeys; false when it did not exist.
    bool remove_key(RegRoot root, std::u16string_view subkey);

    // Names and values of one key, in file order (for notifications and tools).
    std::vector<std::pair<std::u16string, RegValue>> values(RegRoot root, std::u16string_view subkey);
    std::vector<std::u16string> subkeys(RegRoot root, std::u16string_view subkey);

    // "line N: ..." for the lines of the file that are not REGEDIT4.
    std::vector<std::string> problems();

    // Why the last change failed: the file and the system's reason; empty
    // when it failed for want of the key or value.
    const std::string& last_error() const { return m_error; }

    // Moves whenever what a registry of this process answers may have
    // changed: a change written here, its file read again after a change
    // made elsewhere, another device made current. While it stands still a
    // value read before is still what this process knows; a change made by
    // another process shows only once the file is looked at again.
    static uint64_t change_count();
    static void note_change();

private:
    struct Snapshot;

    bool refresh_locked();
    bool modify(const std::function<int(RegistryDocument&)>& edit);

    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::unique_ptr<Snapshot> m_snapshot;
    std::string m_error;
};

}
