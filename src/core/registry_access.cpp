#include "core/registry_access.h"

#include "host/registry.h"

#include <algorithm>
#include <string>

namespace {

struct RootName {
    std::u16string_view name;
    host::RegRoot root;
};

constexpr RootName root_names[] = {
    { u"HKEY_CLASSES_ROOT", host::RegRoot::ClassesRoot },
    { u"HKEY_LOCAL_MACHINE", host::RegRoot::LocalMachine },
    { u"HKEY_USERS", host::RegRoot::Users },
    { u"HKEY_CURRENT_USER", host::RegRoot::CurrentUser },
};

// The key that the last read of a missing value opened (and so created), in
// the registry of which device.
struct OpenedKey {
    std::string registry;
    host::RegRoot root = host::RegRoot::CurrentUser;
    std::u16string subkey;

    bool is(const host::Registry& in, const RegistryKeyName& name) const
    {
        return root == name.root && subkey == name.subkey && !registry.empty() && registry == in.file().native();
    }
};

OpenedKey s_opened_key;

// The value, read from a key that is opened (and so created) for reading.
// The log reads its switch through here for every line, so a read costs one
// query: a value that exists proves its key exists, and a missing value needs
// the key opened only once, not again for every line that finds it missing.
std::optional<host::RegValue> read_value(std::u16string_view key, std::u16string_view value)
{
    std::optional<RegistryKeyName> name = split_key_name(key);
    if (!name)
        return std::nullopt;
    host::Registry& registry = host::Registry::the();
    std::optional<host::RegValue> data = registry.query(name->root, name->subkey, value);
    if (data || s_opened_key.is(registry, *name))
        return data;
    if (registry.create_key(name->root, name->subkey))
        s_opened_key = { registry.file().native(), name->root, std::u16string(name->subkey) };
    return data;
}

bool write_value(std::u16string_view key, std::u16string_view value, const host::RegValue& data)
{
    std::optional<RegistryKeyName> name = split_key_name(key);
    if (!name)
        return false;
    host::Registry& registry = host::Registry::the();
    if (!registry.create_key(name->root, name->subkey))
        return false;
    return registry.set(name->root, name->subkey, value, data);
}

}

std::optional<RegistryKeyName> split_key_name(std::u16string_view key)
{
    for (const RootName& root : root_names) {
        if (!key.starts_with(root.name))
            continue;
        // A bare root name has no separator to skip.
        size_t start = std::min(key.size(), root.name.size() + 1);
        return RegistryKeyName { root.root, key.substr(start) };
    }
    return std::nullopt;
}

bool reg_read_string(std::u16string_view key, std::u16string_view value, std::u16string& out)
{
    std::optional<host::RegValue> data = read_value(key, value);
    if (!data)
        return false;
    if (data->type == host::RegType::String) {
        std::u16string_view text = data->text;
        out = text.substr(0, text.find(u'\0'));
        return true;
    }
    if (data->data_size() <= 1) {
        out.clear();
        return true;
    }
    return false;
}

bool reg_write_string(std::u16string_view key, std::u16string_view value, std::u16string_view text)
{
    return write_value(key, value, host::RegValue::string(text));
}

bool reg_read_dword(std::u16string_view key, std::u16string_view value, uint32_t& out)
{
    std::optional<host::RegValue> data = read_value(key, value);
    if (!data || data->type != host::RegType::Dword)
        return false;
    out = data->dword;
    return true;
}

bool reg_write_dword(std::u16string_view key, std::u16string_view value, uint32_t number)
{
    return write_value(key, value, host::RegValue::number(number));
}
