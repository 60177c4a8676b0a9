#include "host/files.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/text.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
// is a symbolic link (the look-up's own lstat says so).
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
    link = best && ::lstat((dir / *best).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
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

// What may stand at the last part of a path: it must exist; it may be
// missing (a file about to be made); or it may also be a symbolic link,
// for the calls that act on the link itself (delete, the target of a rename).
enum class LastPart { MustExist, MayBeMissing, MayBeLink };

// The root of the device's files; nullopt with the reason in `problem`.
std::optional<fs::path> device_root(std::string& problem)
{
    Device* device = Device::current();
    if (!device) {
        problem = "no device is open";
        return std::nullopt;
    }
    std::error_code error;
    fs::path root = device->real_files_dir();
    if (root.empty())
        root = fs::canonical(device->files_dir(), error);
    if (error) {
        problem = device->files_dir().string() + ": " + error.message();
        return std::nullopt;
    }
    return root;
}

// The parts of a device path, `..` taken by name as the phone does; one that
// climbs above the root gives no path at all rather than the root.
std::optional<std::vector<std::string>> device_parts(std::u16string_view device_path, std::string& problem)
{
    std::vector<std::string> parts;
    for (std::u16string& part : split_device_path(device_path)) {
        if (part != u"..") {
            parts.push_back(to_utf8(part));
            continue;
        }
        if (parts.empty()) {
            problem = "it leads outside the device";
            return std::nullopt;
        }
        parts.pop_back();
    }
    return parts;
}

// The device path shown in a reason: the parts that were looked at.
std::string shown_parts(const std::vector<std::string>& parts, size_t count)
{
    std::string shown;
    for (size_t i = 0; i < count; ++i)
        shown += "\\" + parts[i];
    return shown.empty() ? "\\" : shown;
}

// The host path of a device path, walking it part by part below files/:
// every part is matched ignoring case, none may be a symbolic link (a link
// planted on the way could lead a write anywhere) and `..` cannot climb
// above the root. nullopt with the reason in `problem` otherwise.
std::optional<fs::path> resolve(std::u16string_view device_path, LastPart last_part, std::string& problem)
{
    std::optional<fs::path> root = device_root(problem);
    if (!root)
        return std::nullopt;
    std::optional<std::vector<std::string>> parts = device_parts(device_path, problem);
    if (!parts)
        return std::nullopt;

    fs::path path = *root;
    for (size_t i = 0; i < parts->size(); ++i) {
        const std::string& name = (*parts)[i];
        if (name.find('\0') != std::string::npos) {
            problem = "a name holds NUL";
            return std::nullopt;
        }
        bool link = false;
        std::optional<std::string> found = find_entry(path, name, link);
        bool last = i + 1 == parts->size();
        if (!found && !(last && last_part != LastPart::MustExist)) {
            problem = shown_parts(*parts, i + 1) + " does not exist";
            return std::nullopt;
        }
        path /= found ? *found : name;
        if (found && link && !(last && last_part == LastPart::MayBeLink)) {
            problem = shown_parts(*parts, i + 1) + " is a symbolic link";
            return std::nullopt;
        }
    }
    return path;
}

// Opens a file that exists with exactly the spelling given, in one call of
// the kernel that refuses a symbolic link anywhere on the way: the walk of
// `resolve` would find this very file, as the exact spelling of each part
// wins there, so only the lookups are saved. -1 when the kernel cannot say
// so (another spelling, a link, a kernel without the call): the walk decides.
int open_exact_spelling(std::u16string_view device_path, int flags)
{
    Device* device = Device::current();
    if (!device || device->real_files_dir().empty())
        return -1;
    std::string problem;
    std::optional<std::vector<std::string>> parts = device_parts(device_path, problem);
    if (!parts)
        return -1;
    std::string path = device->real_files_dir().native();
    for (const std::string& part : *parts) {
        if (part.find('\0') != std::string::npos)
            return -1;
        path += '/';
        path += part;
    }
    // The root is canonical, so a link can only stand below it; the kernel
    // refuses one at any part, the last included.
    open_how how {};
    how.flags = uint64_t(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return int(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

int open_flags(FileAccess access, FileCreation creation)
{
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read:
        // Creating a file anew is a write, even for a handle that only reads.
        flags |= creation == FileCreation::CreateAlways || creation == FileCreation::CreateNew ? O_RDWR : O_RDONLY;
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
    if (creation == FileCreation::CreateNew)
        flags |= O_EXCL;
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
    if (creation == FileCreation::OpenExisting) {
        int fd = open_exact_spelling(device_path, open_flags(access, creation));
        if (fd >= 0)
            return adopt(fd, access, creation);
    }
    std::optional<fs::path> path = native_path(device_path, creation != FileCreation::OpenExisting);
    // The walk found no link on the way; O_NOFOLLOW keeps one that appears
    // at the last part since then from being followed.
    return path && open_host(*path, access, creation, O_NOFOLLOW);
}

bool File::open_native(const fs::path& path, FileAccess access, FileCreation creation)
{
    close();
    return open_host(path, access, creation, 0);
}

bool File::open_host(const fs::path& path, FileAccess access, FileCreation creation, int extra_flags)
{
    int fd = ::open(path.c_str(), open_flags(access, creation) | extra_flags, 0600);
    if (fd < 0)
        return false;
    return adopt(fd, access, creation);
}

bool File::adopt(int fd, FileAccess access, FileCreation creation)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = code;
        return false;
    }
    // Every open shares reading only: a handle that writes holds an exclusive
    // lock until it closes, and a second writer fails instead of waiting.
    bool writes
        = access != FileAccess::Read || creation == FileCreation::CreateAlways || creation == FileCreation::CreateNew;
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
    std::string problem;
    return resolve(device_path, may_create_last ? LastPart::MayBeMissing : LastPart::MustExist, problem);
}

std::string path_problem(std::u16string_view device_path, bool may_create_last)
{
    std::string problem;
    resolve(device_path, may_create_last ? LastPart::MayBeMissing : LastPart::MustExist, problem);
    return problem;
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
    // Deleting a link removes the link: what it names stays as it is.
    std::string problem;
    std::optional<fs::path> path = resolve(device_path, LastPart::MayBeLink, problem);
    struct stat info { };
    if (!path || ::lstat(path->c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return ::unlink(path->c_str()) == 0;
}

bool rename_replace(std::u16string_view from, std::u16string_view to)
{
    if (should_fail("file.rename"))
        return false;
    // rename(2) moves or replaces a link itself, never what it names.
    std::string problem;
    std::optional<fs::path> source = resolve(from, LastPart::MayBeLink, problem);
    std::optional<fs::path> target = resolve(to, LastPart::MayBeLink, problem);
    if (!source || !target)
        return false;
    return ::rename(source->c_str(), target->c_str()) == 0;
}

bool create_directory(std::u16string_view device_path)
{
    if (should_fail("file.create_directory"))
        return false;
    std::optional<fs::path> path = native_path(device_path, true);
    return path && ::mkdir(path->c_str(), 0700) == 0;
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
    // The fault stands for a program installed deeper than the phone's path
    // buffers reach.
    if (should_fail("module.long_path"))
        return u"\\Program Files\\" + std::u16string(1024, u'P') + u"\\Pellora.exe";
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

bool read_native_file(const fs::path& path, std::string& bytes, int& code)
{
    File file;
    if (!file.open_native(path, FileAccess::Read, FileCreation::OpenExisting)) {
        code = errno;
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        int64_t got = file.read(buffer, sizeof buffer);
        if (got < 0) {
            code = errno;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(buffer, size_t(got));
    }
}

bool sync_file(File& file)
{
    return file.is_open() && ::fsync(file.native_handle()) == 0;
}

bool make_executable(File& file)
{
    return file.is_open() && ::fchmod(file.native_handle(), 0700) == 0;
}

}
