#pragma once
#include "host/files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// How a DiskFile opens its file. Every mode lets other programs read the
// file meanwhile, and only one writer at a time.
enum class FileMode {
    Read, // an existing file, for reading
    Write, // created anew or truncated
    Append, // opened or created, written at its end
    ReadWrite, // opened or created, for reading and writing
};

// One file of the phone, opened by a path that may begin with a folder macro.
class DiskFile {
public:
    DiskFile() = default;
    ~DiskFile() = default;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // Closes a file that is still open first.
    bool open(std::u16string_view path, FileMode mode);
    bool is_open() const { return m_file.is_open(); }

    // The byte counts done; 0 for nothing to do, a closed file or a failure.
    size_t read(void* buffer, size_t count);
    size_t write(const void* buffer, size_t count);
    // Moves the position by `distance` from where it is; answers how far it moved.
    int64_t skip(int64_t distance);
    // From the start of the file.
    bool seek(int64_t position);
    // 0 on failure, as size() is.
    int64_t tell() const;
    int64_t size() const;
    bool flush();
    void close();

private:
    host::File m_file;
};
