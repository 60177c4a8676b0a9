#include "host/files.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/text.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

namespace {

std::vector<std::u16string> split_device_path(std::u16string_view path)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    auto flush = [&] {
        if (part.empty() || part == u".") {
            part.clear();
            return;
        }
        parts.push_back(std::move(part));
        part.clear();
    };
    for (char16_t unit : path) {
        if (unit == u'\\' || unit == u'/')
            flush();
        else
            part += unit;
    }
    flush();
    return parts;
}

bool is_inside(const fs::path& path, const fs::path& root)
{
    auto [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

// The entry of `dir` named like `name` ignoring case; the exact spelling
// wins, then the first in name order, so the answer does not depend on the
// order the directory happens to list. `link` tells whether the entry found
// may be a symbolic link.
std::optional<std::string> find_entry(const fs::path& dir, const std::string& name, bool& link)
{
    struct stat info { };
    if (::lstat((dir / name).c_str(), &info) == 0) {
        link = S_ISLNK(info.st_mode);
        return name;
    }
    DIR* listing = ::opendir(dir.c_str());
    if (!listing)
        return std::nullopt;
    std::u16string wanted = to_utf16(name);
    std::optional<std::string> best;
    while (dirent* entry = ::readdir(listing)) {
        std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..")
            continue;
        if (equal_ignoring_case(to_utf16(candidate), wanted) && (!best || candidate < *best))
            best = candidate;
    }
    ::closedir(listing);
    link = !best || ::lstat((dir / *best).c_str(), &info) != 0 || S_ISLNK(info.st_mode);
    return best;
}

// Splits "\Folder\pattern" into the folder's device path and the last part.
void split_last(std::u16string_view path, std::u16string_view& folder, std::u16string_view& last)
{
    size_t separator = path.find_last_of(u"\\/");
    if (separator == std::u16string_view::npos) {
        folder = {};
        last = path;
        return;
    }
    folder = path.substr(0, separator);
    last = path.substr(separator + 1);
}

int open_flags(FileAccess access, FileCreation creation)
{
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read:
        // Creating a file anew is a write, even for a handle that only reads.
        flags |= creation == FileCreation::CreateAlways ? O_RDWR : O_RDONLY;
        break;
    case FileAccess::Write:
        flags |= O_WRONLY;
        break;
    case FileAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    if (creation != FileCreation::OpenExisting)
        flags |= O_CREAT;
    return flags;
}

}

File::~File()
{
    close();
}

File::File(File&& other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool File::open(std::u16string_view device_path, FileAccess access, FileCreation creation)
{
    close();
    if (should_fail("file.open"))
        return false;
    std::optional<fs::path> path = native_path(device_path, creation != FileCreation::OpenExisting);
    return path && open_native(*path, access, creation);
}

bool File::open_native(const fs::path& path, FileAccess access, FileCreation creation)
{
    close();
    int fd = ::open(path.c_str(), open_flags(access, creation), 0644);
    if (fd < 0)
        return false;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Every open shares reading only: a handle that writes holds an exclusive
    // lock until it closes, and a second writer fails instead of waiting.
    bool writes = access != FileAccess::Read || creation == FileCreation::CreateAlways;
    if (writes && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Truncate only now that the file is ours: an open that fails above must
    // not have emptied the file the other handle is writing.
    if (creation == FileCreation::CreateAlways && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

int64_t File::read(void* buffer, int64_t count)
{
    if (m_fd < 0 || count < 0 || should_fail("file.read"))
        return -1;
    int64_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(m_fd, bytes + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? done : -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t File::write(const void* buffer, int64_t count)
{
    if (m_fd < 0 || count < 0 || should_fail("file.write"))
        return -1;
    int64_t done = 0;
    auto* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(m_fd, bytes + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

std::optional<int64_t> File::seek(int64_t offset, SeekFrom from)
{
    if (m_fd < 0 || should_fail("file.seek"))
        return std::nullopt;
    int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(m_fd, off_t(offset), whence);
    if (position < 0)
        return std::nullopt;
    return int64_t(position);
}

std::optional<int64_t> File::tell() const
{
    if (m_fd < 0)
        return std::nullopt;
    off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        return std::nullopt;
    return int64_t(position);
}

std::optional<int64_t> File::size() const
{
    struct stat info { };
    if (m_fd < 0 || should_fail("file.size") || ::fstat(m_fd, &info) != 0)
        return std::nullopt;
    return int64_t(info.st_size);
}

bool File::flush()
{
    // Writes go straight to the host's file; nothing waits in a buffer here.
    // sync_file() is the one that reaches the disk.
    return m_fd >= 0 && !should_fail("file.flush");
}

void File::close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

std::optional<fs::path> native_path(std::u16string_view device_path, bool may_create_last)
{
    Device* device = Device::current();
    if (!device)
        return std::nullopt;
    std::error_code error;
    fs::path root = device->real_files_dir();
    if (root.empty())
        root = fs::canonical(device->files_dir(), error);
    if (error)
        return std::nullopt;

    // `..` is taken by name first, as the phone does; one that climbs above
    // the root gives no path at all rather than the root.
    std::vector<std::u16string> parts;
    for (std::u16string& part : split_device_path(device_path)) {
        if (part != u"..") {
            parts.push_back(std::move(part));
            continue;
        }
        if (parts.empty())
            return std::nullopt;
        parts.pop_back();
    }

    fs::path path = root;
    bool linked = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name = to_utf8(parts[i]);
        if (name.find('\0') != std::string::npos)
            return std::nullopt;
        bool link = false;
        std::optional<std::string> found = find_entry(path, name, link);
        bool last = i + 1 == parts.size();
        if (!found && !(last && may_create_last))
            return std::nullopt;
        linked = linked || (found && link);
        path /= found ? *found : name;
    }

    // A symbolic link inside files/ must not lead out of it. A path of plain
    // entries below the resolved root stays inside by its making.
    if (!linked)
        return path;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error || !is_inside(resolved, root))
        return std::nullopt;
    return path;
}

std::optional<std::u16string> device_path_of(const fs::path& native)
{
    Device* device = Device::current();
    if (!device)
        return std::nullopt;
    std::error_code error;
    fs::path root = fs::canonical(device->files_dir(), error);
    fs::path path = fs::weakly_canonical(native, error);
    if (error || !is_inside(path, root))
        return std::nullopt;
    std::u16string out;
    for (const fs::path& part : path.lexically_relative(root)) {
        if (part == ".")
            continue;
        out += u'\\';
        out += to_utf16(part.string());
    }
    return out.empty() ? u"\\" : out;
}

bool delete_file(std::u16string_view device_path)
{
    if (should_fail("file.delete"))
        return false;
    std::optional<fs::path> path = native_path(device_path, false);
    struct stat info { };
    if (!path || ::lstat(path->c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return ::unlink(path->c_str()) == 0;
}

bool rename_replace(std::u16string_view from, std::u16string_view to)
{
    if (should_fail("file.rename"))
        return false;
    std::optional<fs::path> source = native_path(from, false);
    std::optional<fs::path> target = native_path(to, true);
    if (!source || !target)
        return false;
    return ::rename(source->c_str(), target->c_str()) == 0;
}

bool create_directory(std::u16string_view device_path)
{
    if (should_fail("file.create_directory"))
        return false;
    std::optional<fs::path> path = native_path(device_path, true);
    return path && ::mkdir(path->c_str(), 0755) == 0;
}

bool remove_directory(std::u16string_view device_path)
{
    std::optional<fs::path> path = native_path(device_path, false);
    Device* device = Device::current();
    if (!path || !device)
        return false;
    std::error_code error;
    if (fs::equivalent(*path, device->files_dir(), error))
        return false;
    return ::rmdir(path->c_str()) == 0;
}

bool exists(std::u16string_view device_path)
{
    std::optional<fs::path> path = native_path(device_path, false);
    struct stat info { };
    return path && ::stat(path->c_str(), &info) == 0;
}

bool is_directory(std::u16string_view device_path)
{
    std::optional<fs::path> path = native_path(device_path, false);
    struct stat info { };
    return path && ::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<FindEntry> find(std::u16string_view pattern_path)
{
    std::vector<FindEntry> entries;
    if (should_fail("file.find"))
        return entries;
    std::u16string_view folder;
    std::u16string_view pattern;
    split_last(pattern_path, folder, pattern);
    if (pattern.empty())
        return entries;
    std::optional<fs::path> dir = native_path(folder, false);
    Device* device = Device::current();
    if (!dir || !device)
        return entries;
    DIR* listing = ::opendir(dir->c_str());
    if (!listing)
        return entries;
    std::error_code error;
    bool at_root = fs::equivalent(*dir, device->files_dir(), error);
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        bool dot = name == "." || name == "..";
        if (dot && at_root)
            continue;
        std::u16string unicode = to_utf16(name);
        if (!matches_pattern(pattern, unicode))
            continue;
        struct stat info { };
        if (::stat((*dir / name).c_str(), &info) != 0)
            continue;
        entries.push_back(
            FindEntry { std::move(unicode), S_ISDIR(info.st_mode), S_ISDIR(info.st_mode) ? 0 : info.st_size });
    }
    ::closedir(listing);
    std::sort(entries.begin(), entries.end(), [](const FindEntry& a, const FindEntry& b) {
        bool a_dot = a.name == u"." || a.name == u"..";
        bool b_dot = b.name == u"." || b.name == u"..";
        if (a_dot != b_dot)
            return a_dot;
        std::u16string a_lower = lower(a.name);
        std::u16string b_lower = lower(b.name);
        return a_lower != b_lower ? a_lower < b_lower : a.name < b.name;
    });
    return entries;
}

std::u16string module_file_name()
{
    return u"\\Program Files\\Pellora\\Pellora.exe";
}

std::u16string special_folder(int csidl)
{
    switch (csidl) {
    case 2:
        return u"\\Windows\\Start Menu\\Programs";
    case 5:
        return u"\\My Documents";
    case 7:
        return u"\\Windows\\StartUp";
    case 11:
        return u"\\Windows\\Start Menu";
    case 36:
        return u"\\Windows";
    case 38:
        return u"\\Program Files";
    default:
        return {};
    }
}

bool sync_file(File& file)
{
    return file.is_open() && ::fsync(file.native_handle()) == 0;
}

}
