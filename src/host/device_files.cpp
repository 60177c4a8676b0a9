#include "host/device_files.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

namespace {

// Deeper folders than this are left as they are: the walk must not run out
// of stack or descriptors on a hostile tree.
constexpr int s_deepest_folder = 128;

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// The process id of a temporary's name `<file>.tmp.<pid>`, or 0.
pid_t temporary_owner(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return 0;
    std::string_view digits = name.substr(prefix.size());
    pid_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return 0;
    return pid;
}

// One entry of `dir_fd`: its group and other bits go when it is ours, then,
// for a folder, those of what it holds. Links, sockets and the like are left
// as they are; nothing is followed, so a link cannot lead the change outside.
int make_private_at(int dir_fd, const char* name, int depth, bool contents)
{
    struct stat info { };
    if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    bool folder = S_ISDIR(info.st_mode);
    if (!folder && !S_ISREG(info.st_mode))
        return 0;
    int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return 0;
    int changed = 0;
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 07700) == 0)
        ++changed;
    if (!folder || !contents || depth >= s_deepest_folder) {
        ::close(fd);
        return changed;
    }
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return changed;
    }
    while (dirent* entry = ::readdir(listing)) {
        std::string_view child = entry->d_name;
        if (child != "." && child != "..")
            changed += make_private_at(::dirfd(listing), entry->d_name, depth + 1, true);
    }
    ::closedir(listing);
    return changed;
}

}

void remove_dead_temporaries(const fs::path& file)
{
    std::string prefix = file.filename().string() + ".tmp.";
    DIR* listing = ::opendir(file.parent_path().c_str());
    if (!listing)
        return;
    while (dirent* entry = ::readdir(listing)) {
        pid_t owner = temporary_owner(entry->d_name, prefix);
        if (owner != 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

bool replace_file(const fs::path& file, std::string_view bytes, std::string& error, struct stat* written)
{
    remove_dead_temporaries(file);
    fs::path temporary = file;
    temporary += ".tmp." + std::to_string(::getpid());
    // A temporary of ours left by an earlier failure (or a link planted at
    // its name) goes first: the new one is made anew, never through a link.
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info { };
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0 && ::fstat(fd, &info) == 0;
    int code = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        error = "cannot write " + file.string() + ": " + std::strerror(code);
        return false;
    }
    if (written)
        *written = info;
    return true;
}

int make_private(const fs::path& path, bool contents)
{
    return make_private_at(AT_FDCWD, path.c_str(), 0, contents);
}

}
