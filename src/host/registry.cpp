#include "host/registry.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/text.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace host {

namespace fs = std::filesystem;

namespace {

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const struct stat& info)
{
    return FileStamp { true, info.st_dev, info.st_ino, info.st_size,
        int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

// The lookup key of a value: the root, the subkey and the value name folded
// to lower case, separated by NUL (which no name can hold). Built into a
// caller's buffer so that a query does not allocate once it has warmed up.
void make_lookup_key(std::u16string& out, RegRoot root, std::u16string_view subkey, std::u16string_view name)
{
    out.clear();
    out += char16_t(u'0' + int(root));
    for (char16_t unit : subkey) {
        if (unit == u'\\' && (out.size() == 1 || out.back() == u'\\'))
            continue;
        out += fold_case(unit);
    }
    if (out.size() > 1 && out.back() == u'\\')
        out.pop_back();
    out += u'\0';
    for (char16_t unit : name)
        out += fold_case(unit);
}

bool read_fd(int fd, std::string& bytes)
{
    bytes.clear();
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, size_t(n));
    }
}

bool write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads the registry file as it is now; a missing file is an empty registry.
bool load(const fs::path& file, RegistryDocument& document, FileStamp& stamp)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return false;
        document = RegistryDocument();
        stamp = FileStamp();
        return true;
    }
    struct stat info { };
    std::string bytes;
    bool ok = ::fstat(fd, &info) == 0 && read_fd(fd, bytes);
    ::close(fd);
    if (!ok)
        return false;
    document = RegistryDocument::parse(bytes);
    stamp = stamp_of(info);
    return true;
}

std::atomic<uint64_t> s_change_count { 0 };

// flock on a file beside the registry, held for one read-change-write.
class LockFile {
public:
    explicit LockFile(const fs::path& registry)
    {
        fs::path path = registry;
        path += ".lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~LockFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}

struct Registry::Snapshot {
    FileStamp stamp;
    bool loaded = false;
    RegistryDocument document;
    std::unordered_map<std::u16string, RegValue> values;
    std::unordered_set<std::u16string> keys; // every key and all its parents
    std::u16string scratch; // the lookup key buffer of query()

    void index()
    {
        Registry::note_change();
        values.clear();
        keys.clear();
        std::u16string key;
        for (const RegistryDocument::Key& entry : document.keys()) {
            if (entry.verbatim_header)
                continue;
            for (const RegistryDocument::Item& item : entry.items) {
                if (item.verbatim)
                    continue;
                make_lookup_key(key, entry.root, entry.subkey, item.name);
                values[key] = item.value;
            }
            std::u16string_view subkey = entry.subkey;
            while (true) {
                make_lookup_key(key, entry.root, subkey, {});
                keys.insert(key);
                size_t slash = subkey.rfind(u'\\');
                if (subkey.empty())
                    break;
                subkey = slash == std::u16string_view::npos ? std::u16string_view() : subkey.substr(0, slash);
            }
        }
    }
};

Registry::Registry(fs::path file)
    : m_file(std::move(file))
    , m_snapshot(std::make_unique<Snapshot>())
{
}

Registry::~Registry() = default;

uint64_t Registry::change_count()
{
    return s_change_count.load(std::memory_order_acquire);
}

void Registry::note_change()
{
    s_change_count.fetch_add(1, std::memory_order_acq_rel);
}

Registry& Registry::the()
{
    static std::unique_ptr<Registry> s_registry;
    static Registry s_no_device { fs::path() };
    Device* device = Device::current();
    if (!device)
        return s_no_device;
    fs::path file = device->registry_path();
    if (!s_registry || s_registry->file() != file)
        s_registry = std::make_unique<Registry>(file);
    return *s_registry;
}

bool Registry::refresh_locked()
{
    if (m_file.empty())
        return false;
    struct stat info { };
    FileStamp now;
    if (::stat(m_file.c_str(), &info) == 0)
        now = stamp_of(info);
    else if (errno != ENOENT)
        return false;
    if (m_snapshot->loaded && now == m_snapshot->stamp)
        return true;
    if (!load(m_file, m_snapshot->document, m_snapshot->stamp))
        return false;
    m_snapshot->loaded = true;
    m_snapshot->index();
    return true;
}

// One change: under the lock file, the registry as it is on disk now, the
// edit, then a temporary file that replaces the registry. `edit` answers -1
// to fail, 0 when nothing changed (no write), 1 to write.
bool Registry::modify(const std::function<int(RegistryDocument&)>& edit)
{
    if (m_file.empty())
        return false;
    LockFile lock(m_file);
    if (!lock.locked())
        return false;
    RegistryDocument document;
    FileStamp stamp;
    if (!load(m_file, document, stamp))
        return false;
    int result = edit(document);
    if (result <= 0) {
        m_snapshot->document = std::move(document);
        m_snapshot->stamp = stamp;
        m_snapshot->loaded = true;
        m_snapshot->index();
        return result == 0;
    }
    fs::path temporary = m_file;
    temporary += ".tmp." + std::to_string(getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat info { };
    bool ok = write_all(fd, document.format()) && ::fsync(fd) == 0 && ::fstat(fd, &info) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), m_file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    m_snapshot->document = std::move(document);
    m_snapshot->stamp = stamp_of(info);
    m_snapshot->loaded = true;
    m_snapshot->index();
    return true;
}

bool Registry::create_key(RegRoot root, std::u16string_view subkey)
{
    std::lock_guard guard(m_mutex);
    if (should_fail("registry.create_key") || !valid_registry_name(subkey))
        return false;
    std::u16string& key = m_snapshot->scratch;
    if (refresh_locked()) {
        make_lookup_key(key, root, subkey, {});
        if (m_snapshot->keys.contains(key))
            return true;
    }
    return modify([&](RegistryDocument& document) {
        if (document.find_key(root, subkey))
            return 0;
        document.ensure_key(root, subkey);
        return 1;
    });
}

bool Registry::key_exists(RegRoot root, std::u16string_view subkey)
{
    std::lock_guard guard(m_mutex);
    if (!refresh_locked())
        return false;
    make_lookup_key(m_snapshot->scratch, root, subkey, {});
    return m_snapshot->keys.contains(m_snapshot->scratch);
}

std::optional<RegValue> Registry::query(RegRoot root, std::u16string_view subkey, std::u16string_view value)
{
    std::lock_guard guard(m_mutex);
    if (should_fail("registry.query") || !refresh_locked())
        return std::nullopt;
    make_lookup_key(m_snapshot->scratch, root, subkey, value);
    auto found = m_snapshot->values.find(m_snapshot->scratch);
    if (found == m_snapshot->values.end())
        return std::nullopt;
    return found->second;
}

bool Registry::set(RegRoot root, std::u16string_view subkey, std::u16string_view value, const RegValue& data)
{
    std::lock_guard guard(m_mutex);
    if (should_fail("registry.set") || !valid_registry_name(subkey) || !valid_registry_name(value))
        return false;
    return modify([&](RegistryDocument& document) {
        const RegValue* old = document.find_value(root, subkey, value);
        if (old && *old == data)
            return 0;
        document.set_value(root, subkey, value, data);
        return 1;
    });
}

bool Registry::remove_value(RegRoot root, std::u16string_view subkey, std::u16string_view value)
{
    std::lock_guard guard(m_mutex);
    if (should_fail("registry.remove"))
        return false;
    return modify([&](RegistryDocument& document) { return document.remove_value(root, subkey, value) ? 1 : -1; });
}

bool Registry::remove_key(RegRoot root, std::u16string_view subkey)
{
    std::lock_guard guard(m_mutex);
    if (should_fail("registry.remove"))
        return false;
    return modify([&](RegistryDocument& document) { return document.remove_key(root, subkey) ? 1 : -1; });
}

std::vector<std::pair<std::u16string, RegValue>> Registry::values(RegRoot root, std::u16string_view subkey)
{
    std::lock_guard guard(m_mutex);
    std::vector<std::pair<std::u16string, RegValue>> out;
    if (!refresh_locked())
        return out;
    const RegistryDocument::Key* key = m_snapshot->document.find_key(root, subkey);
    if (!key)
        return out;
    for (const RegistryDocument::Item& item : key->items) {
        if (!item.verbatim)
            out.emplace_back(item.name, item.value);
    }
    return out;
}

std::vector<std::u16string> Registry::subkeys(RegRoot root, std::u16string_view subkey)
{
    std::lock_guard guard(m_mutex);
    if (!refresh_locked())
        return {};
    return m_snapshot->document.subkey_names(root, subkey);
}

std::vector<std::string> Registry::problems()
{
    std::lock_guard guard(m_mutex);
    if (!refresh_locked())
        return { "cannot read " + m_file.string() };
    return m_snapshot->document.problems();
}

}
