#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The phone's file system, under the current device's files/ folder. Device
// paths use `\` or `/` and start at the device root (`\Temp\Pellora.exe.txt`);
// every component is matched ignoring case, as on the phone, and no path
// leaves files/ (neither by `..` nor through a symbolic link).
namespace host {

enum class FileAccess { Read = 1, Write = 2, ReadWrite = 3 };
// CreateNew fails when anything (a link too) stands at the path already.
enum class FileCreation { OpenExisting, CreateAlways, OpenAlways, CreateNew };
enum class SeekFrom { Begin, Current, End };

// One open file handle. Every open shares reading only: while one handle (in
// any process) has a file open for writing, another open for writing fails;
// opens for reading always succeed.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open(std::u16string_view device_path, FileAccess access, FileCreation creation);
    // The same on a host path (for the host's own files: logs of tools, tests).
    bool open_native(const std::filesystem::path& path, FileAccess access, FileCreation creation);
    bool is_open() const { return m_fd >= 0; }

    // Byte counts done, -1 on failure.
    int64_t read(void* buffer, int64_t count);
    int64_t write(const void* buffer, int64_t count);
    // The new position from the start.
    std::optional<int64_t> seek(int64_t offset, SeekFrom from);
    std::optional<int64_t> tell() const;
    std::optional<int64_t> size() const;
    bool flush();
    void close();

    int native_handle() const { return m_fd; }

private:
    bool open_host(const std::filesystem::path& path, FileAccess access, FileCreation creation, int extra_flags);
    // Takes an open descriptor as this handle's, once it is known to be a
    // file that this handle may share as its access asks.
    bool adopt(int fd, FileAccess access, FileCreation creation);

    int m_fd = -1;
};

// The host path of a device path; nullopt when it would leave files/, when
// a component is a symbolic link, or when a component (other than the last,
// with may_create_last) does not exist. A missing last component keeps the
// spelling given. Files are created private to their owner (0600).
std::optional<std::filesystem::path> native_path(std::u16string_view device_path, bool may_create_last = true);
// Why native_path refuses a device path ("\Program Files is a symbolic
// link"); empty when it does not.
std::string path_problem(std::u16string_view device_path, bool may_create_last = true);
// The device path of a host path inside files/ (`\Temp\x.txt`), nullopt outside.
std::optional<std::u16string> device_path_of(const std::filesystem::path& native);

// A link as the last component is itself deleted, renamed or replaced.
bool delete_file(std::u16string_view device_path);
// rename(2): replaces an existing `to` atomically.
bool rename_replace(std::u16string_view from, std::u16string_view to);
bool create_directory(std::u16string_view device_path);
bool remove_directory(std::u16string_view device_path);
bool exists(std::u16string_view device_path);
bool is_directory(std::u16string_view device_path);

struct FindEntry {
    std::u16string name;
    bool directory = false;
    int64_t size = 0;
};
// FindFirstFile: the last component is a pattern with * and ? (ignoring
// case); directories matched by the pattern list "." and ".." as well, as the
// phone does. Nothing found (or a bad folder) gives an empty list.
std::vector<FindEntry> find(std::u16string_view pattern_path);

// \Program Files\Pellora\Pellora.exe
std::u16string module_file_name();

// CSIDL numbers: 5 My Documents, 36 Windows, 7 StartUp, 2 Programs,
// 11 Start Menu, 38 Program Files; empty for any other.
std::u16string special_folder(int csidl);

// The whole of a host file (a script, a settings file, a file to install);
// false with errno's code in `code`. A folder is no file: EISDIR.
bool read_native_file(const std::filesystem::path& path, std::string& bytes, int& code);

bool sync_file(File& file);
// The file may be run by its owner, and by nobody else (a device program).
bool make_executable(File& file);

}
