#include "host/registry.h"

#include "host/device.h"
#include "host/device_files.h"
#include "host/faults.h"
#include "host/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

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

// Every key of the file and each of its parents, as a tree of folded name
// parts: a key nested thousands of levels deep costs one node a level, not
// a copy of every parent's full name, and a lookup walks the parts of the
// name it is given, whatever the number of keys.
class KeyTree {
public:
    void clear()
    {
        m_nodes.clear();
        m_next = s_roots;
        std::fill(std::begin(m_used), std::end(m_used), false);
    }

    void add(RegRoot root, std::u16string_view subkey)
    {
        m_used[int(root)] = true;
        uint32_t node = uint32_t(root);
        for_each_part(subkey, [&](std::u16string_view part) {
            auto [found, fresh] = m_nodes.try_emplace(node_key(node, part), m_next);
            if (fresh)
                ++m_next;
            node = found->second;
            return true;
        });
    }

    bool contains(RegRoot root, std::u16string_view subkey)
    {
        if (!m_used[int(root)])
            return false;
        uint32_t node = uint32_t(root);
        return for_each_part(subkey, [&](std::u16string_view part) {
            auto found = m_nodes.find(node_key(node, part));
            if (found == m_nodes.end())
                return false;
            node = found->second;
            return true;
        });
    }

private:
    static constexpr uint32_t s_roots = 4;

    // Calls `visit` with each non-empty part of the subkey, until it answers false.
    template<typename Visit> static bool for_each_part(std::u16string_view subkey, Visit visit)
    {
        while (!subkey.empty()) {
            size_t slash = subkey.find(u'\\');
            std::u16string_view part = subkey.substr(0, slash);
            subkey = slash == std::u16string_view::npos ? std::u16string_view() : subkey.substr(slash + 1);
            if (!part.empty() && !visit(part))
                return false;
        }
        return true;
    }

    // The parent's number in two units, then the folded part, built in a
    // buffer that is reused so a warm lookup does not allocate.
    const std::u16string& node_key(uint32_t parent, std::u16string_view part)
    {
        m_scratch.clear();
        m_scratch += char16_t(parent & 0xFFFF);
        m_scratch += char16_t(parent >> 16);
        for (char16_t unit : part)
            m_scratch += fold_case(unit);
        return m_scratch;
    }

    std::unordered_map<std::u16string, uint32_t> m_nodes;
    uint32_t m_next = s_roots;
    bool m_used[s_roots] = {};
    std::u16string m_scratch;
};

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
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = "cannot lock " + path.string() + ": " + std::strerror(errno);
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = "cannot lock " + path.string() + ": " + std::strerror(errno);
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
    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

}

struct Registry::Snapshot {
    FileStamp stamp;
    bool loaded = false;
    RegistryDocument document; // indexes its keys and values itself
    KeyTree keys; // every key and all its parents

    void index()
    {
        Registry::note_change();
        keys.clear();
        for (const RegistryDocument::Key& entry : document.keys()) {
            if (!entry.verbatim_header)
                keys.add(entry.root, entry.subkey);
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
    m_error.clear();
    if (m_file.empty())
        return false;
    LockFile lock(m_file);
    if (!lock.locked()) {
        m_error = lock.error();
        return false;
    }
    RegistryDocument document;
    FileStamp stamp;
    if (!load(m_file, document, stamp)) {
        m_error = "cannot read " + m_file.string() + ": " + std::strerror(errno);
        return false;
    }
    int result = edit(document);
    if (result <= 0) {
        m_snapshot->document = std::move(document);
        m_snapshot->stamp = stamp;
        m_snapshot->loaded = true;
        m_snapshot->index();
        return result == 0;
    }
    // The temporary of a write that was killed is removed here too: the
    // lock is held, so no live writer of ours is using it.
    struct stat info { };
    if (!replace_file(m_file, document.format(), m_error, &info))
        return false;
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
    if (refresh_locked() && m_snapshot->keys.contains(root, subkey))
        return true;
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
    return m_snapshot->keys.contains(root, subkey);
}

std::optional<RegValue> Registry::query(RegRoot root, std::u16string_view subkey, std::u16string_view value)
{
    std::lock_guard guard(m_mutex);
    if (should_fail("registry.query") || !refresh_locked())
        return std::nullopt;
    const RegValue* found = m_snapshot->document.find_value(root, subkey, value);
    if (!found)
        return std::nullopt;
    return *found;
}

bool Registry::set(RegRoot root, std::u16string_view subkey, std::u16string_view value, const RegValue& data)
{
    std::lock_guard guard(m_mutex);
    if (should_fail("registry.set") || !valid_registry_name(subkey) || !valid_registry_name(value))
        return false;
    // A value that holds this data already, in a snapshot as current as any
    // read gets, needs neither the lock nor the file read again: the
    // program sets its settings at every start, and they rarely change.
    if (refresh_locked()) {
        const RegValue* old = m_snapshot->document.find_value(root, subkey, value);
        if (old && *old == data)
            return true;
    }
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
