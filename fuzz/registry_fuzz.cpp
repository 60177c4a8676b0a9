// registry.reg is text that people edit: any bytes must parse without a
// crash, and what the parser made of them must survive a write and a read.
// The registry answers from a snapshot of the file with an index of its keys
// and values; every answer it gives must be the parsed file's, also after
// the file was replaced under it.
#include "host/registry.h"
#include "host/registry_file.h"
#include "host/text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unistd.h>
#include <vector>

using host::RegistryDocument;
using host::RegRoot;
using host::RegValue;

namespace fs = std::filesystem;

namespace {

// Registry files grow over years of settings; the fuzzer's default of 4 KB
// would never reach the larger shapes of the index.
constexpr const char* s_max_len = "-max_len=1048576";
// Listing a key's values searches the parsed file's keys; this many listings
// for one input keep a large one linear.
constexpr size_t s_listings = 64;

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "registry broken: %s\n", what);
    std::abort();
}

// What a parsed file says, looked up as the phone does: case folded, the
// first spelling of a key and of a value name counting. Built the plain way,
// so that it can judge the registry's own index.
class Expected {
public:
    explicit Expected(const RegistryDocument& document)
    {
        for (const RegistryDocument::Key& key : document.keys()) {
            if (key.verbatim_header)
                continue;
            std::u16string subkey = host::lower(key.subkey);
            for (const RegistryDocument::Item& item : key.items) {
                if (!item.verbatim)
                    m_values.emplace(std::tuple(key.root, subkey, host::lower(item.name)), item.value);
            }
            // A key exists with all its parents.
            while (true) {
                m_keys.emplace(key.root, subkey);
                size_t slash = subkey.rfind(u'\\');
                if (subkey.empty())
                    break;
                subkey.resize(slash == std::u16string::npos ? 0 : slash);
            }
        }
    }

    const RegValue* value(RegRoot root, std::u16string_view subkey, std::u16string_view name) const
    {
        auto found = m_values.find(std::tuple(root, host::lower(subkey), host::lower(name)));
        return found == m_values.end() ? nullptr : &found->second;
    }
    bool key_exists(RegRoot root, std::u16string_view subkey) const
    {
        return m_keys.contains({ root, host::lower(subkey) });
    }

private:
    std::map<std::tuple<RegRoot, std::u16string, std::u16string>, RegValue> m_values;
    std::set<std::pair<RegRoot, std::u16string>> m_keys;
};

bool same_answer(const RegValue* expected, const std::optional<RegValue>& answer)
{
    return expected ? answer && *answer == *expected : !answer;
}

// The registry file of this run, removed again at its end.
class RegistryFile {
public:
    RegistryFile()
        : m_path(fs::temp_directory_path() / ("pellora-registry-fuzz-" + std::to_string(getpid())))
    {
    }
    ~RegistryFile()
    {
        std::error_code error;
        fs::remove(m_path, error);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

const fs::path& registry_path()
{
    static const RegistryFile file;
    return file.path();
}

// Replaces the file as the registry itself does: a new file renamed over the
// old one, so the snapshot sees another inode.
void write_registry(std::string_view text)
{
    fs::path temporary = registry_path();
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        check(bool(out), "the fuzzer cannot write its registry file");
    }
    fs::rename(temporary, registry_path());
}

// Every key with its parents and every value of the document through the
// registry's index, under their own spelling and in upper case; and the
// values of some keys listed in file order.
void check_index(host::Registry& registry, const RegistryDocument& document)
{
    check(registry.problems() == document.problems(), "the registry reports other problems than the file has");
    Expected expected(document);
    size_t listings = 0;
    for (const RegistryDocument::Key& key : document.keys()) {
        if (key.verbatim_header)
            continue;
        std::u16string_view subkey = key.subkey;
        while (true) {
            check(registry.key_exists(key.root, subkey), "a key or one of its parents is missing");
            size_t slash = subkey.rfind(u'\\');
            if (subkey.empty())
                break;
            subkey = slash == std::u16string_view::npos ? std::u16string_view() : subkey.substr(0, slash);
        }
        std::u16string upper_key = host::upper(key.subkey);
        check(registry.key_exists(key.root, upper_key) == expected.key_exists(key.root, upper_key),
            "the index and the file disagree on a key in upper case");

        for (const RegistryDocument::Item& item : key.items) {
            if (item.verbatim)
                continue;
            check(same_answer(&item.value, registry.query(key.root, key.subkey, item.name)),
                "a value of the file is missing or changed");
            std::u16string upper_name = host::upper(item.name);
            check(same_answer(
                      expected.value(key.root, upper_key, upper_name), registry.query(key.root, upper_key, upper_name)),
                "the index and the file disagree on a value in upper case");
        }

        if (listings++ >= s_listings)
            continue;
        std::vector<std::pair<std::u16string, RegValue>> listed = registry.values(key.root, key.subkey);
        size_t position = 0;
        for (const RegistryDocument::Item& item : key.items) {
            if (item.verbatim)
                continue;
            check(position < listed.size() && listed[position].first == item.name
                    && listed[position].second == item.value,
                "values are listed other than the file has them");
            ++position;
        }
        check(position == listed.size(), "the registry lists values the file does not have");
    }
}

}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> arguments(*argv, *argv + *argc);
    for (char* argument : arguments) {
        if (std::string_view(argument).starts_with("-max_len="))
            return 0;
    }
    arguments.push_back(const_cast<char*>(s_max_len));
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RegistryDocument first = RegistryDocument::parse(text);
    std::string written = first.format();
    RegistryDocument second = RegistryDocument::parse(written);
    check(second.format() == written, "writing what was read again changes the file");
    check(second.problems().size() <= first.problems().size(), "writing made new problems");

    // Every value the first read found is there after the write, unchanged.
    Expected after_write(second);
    for (const RegistryDocument::Key& key : first.keys()) {
        if (key.verbatim_header)
            continue;
        for (const RegistryDocument::Item& item : key.items) {
            if (item.verbatim)
                continue;
            const RegValue* value = after_write.value(key.root, key.subkey, item.name);
            check(value && *value == item.value, "a value was lost or changed");
        }
    }

    // The registry on the file as it came, then on the file as it was
    // written back: the snapshot must follow the replacement.
    write_registry(text);
    host::Registry registry(registry_path());
    check_index(registry, first);
    write_registry(written);
    check_index(registry, second);
    return 0;
}
