#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The registry's file format, REGEDIT4 text:
//
//     REGEDIT4
//
//     [HKEY_CURRENT_USER\Software\Korvane]
//     "Log"=dword:00000001
//     "Language"="german"
//     "Data"=hex:01,02
//     @="default"
//
// Strings escape \" and \\; a string holding a line break or NUL is written as
// hex(1): its UTF-16LE units. A line that is not REGEDIT4 is skipped by the
// reader, reported by problems() with its line number and written back as it
// stands, in the same key, so nothing the user typed is lost.
namespace host {

enum class RegRoot { ClassesRoot, LocalMachine, Users, CurrentUser };

enum class RegType : uint32_t { None = 0, String = 1, Binary = 3, Dword = 4 };

struct RegValue {
    RegType type = RegType::None;
    std::u16string text; // String
    uint32_t dword = 0; // Dword
    std::vector<uint8_t> bytes; // Binary and any other type

    static RegValue string(std::u16string_view text);
    static RegValue number(uint32_t dword);
    static RegValue binary(std::vector<uint8_t> bytes, RegType type = RegType::Binary);

    // The size of the value's data as the phone reports it (a string counts
    // its terminating NUL).
    size_t data_size() const;
    bool operator==(const RegValue&) const = default;
};

std::u16string_view root_name(RegRoot root); // u"HKEY_CURRENT_USER", ...

// Splits "HKEY_CURRENT_USER\Software\Korvane" (or the short HKCU, HKLM, HKCR,
// HKU) into root and subkey; false for an unknown root.
bool parse_key_name(std::u16string_view full_name, RegRoot& root, std::u16string& subkey);

// "Software\\Korvane\\" and "Software\Korvane" are the same key: separators
// collapse, none leads or trails.
std::u16string normalize_subkey(std::u16string_view subkey);

// Key and value names cannot hold control characters: the file has no way to
// spell a line break in a name.
bool valid_registry_name(std::u16string_view name);

// One parsed registry file. Keys and values keep their order and the case of
// their first spelling; lookups ignore case. Keys and values are indexed by
// their folded names, so reading a file of many keys (or a key of many
// values) costs time in proportion to the file, and a lookup costs the
// length of the name, not the number of keys.
class RegistryDocument {
public:
    struct Item {
        // A value, or (when `verbatim` is set) a line kept as it stood.
        std::u16string name; // empty for the default value @
        RegValue value;
        std::optional<std::string> verbatim;
    };
    struct Key {
        RegRoot root = RegRoot::CurrentUser;
        std::u16string subkey;
        std::optional<std::string> verbatim_header; // a header line that is not REGEDIT4
        std::vector<Item> items;
    };

    static RegistryDocument parse(std::string_view text);
    std::string format() const;

    // "line N: ..." for every line that is not REGEDIT4.
    const std::vector<std::string>& problems() const { return m_problems; }

    const Key* find_key(RegRoot root, std::u16string_view subkey) const;
    Key& ensure_key(RegRoot root, std::u16string_view subkey);
    // Removes the key with its subkeys; false when it did not exist.
    bool remove_key(RegRoot root, std::u16string_view subkey);

    const RegValue* find_value(RegRoot root, std::u16string_view subkey, std::u16string_view name) const;
    void set_value(RegRoot root, std::u16string_view subkey, std::u16string_view name, const RegValue& value);
    bool remove_value(RegRoot root, std::u16string_view subkey, std::u16string_view name);

    // The direct subkeys' names of a key (empty subkey: the root's keys).
    std::vector<std::u16string> subkey_names(RegRoot root, std::u16string_view subkey) const;
    const std::vector<Key>& keys() const { return m_keys; }

private:
    Key* find_key_mutable(RegRoot root, std::u16string_view subkey);
    Key& add_key(Key key);
    Item* find_item(size_t key, std::u16string_view name);
    void add_item(size_t key, Item item);
    void rebuild_index();

    std::vector<std::string> m_preamble; // kept lines before the first key
    std::vector<Key> m_keys;
    std::vector<std::string> m_problems;
    // Folded root and subkey -> position in m_keys (keys that are REGEDIT4).
    std::unordered_map<std::u16string, size_t> m_key_index;
    // Key position and folded value name -> position in that key's items.
    std::unordered_map<std::u16string, size_t> m_value_index;
    // The lookup key being built; a lookup allocates nothing once warm.
    mutable std::u16string m_scratch;
};

// The folded form of a key name that lookups compare: the root, then the
// subkey with its separators collapsed, every unit case-folded.
void fold_key_name(std::u16string& out, RegRoot root, std::u16string_view subkey);

}
