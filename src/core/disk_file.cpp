/*
 * Wraps the host's file so that calls on a closed file, and failed ones, yield 0 or false. open
 * turns the mode into the host's access and creation and expands the path; reads, writes and skips
 * then work from the file's current position.
 */
#include "core/disk_file.h"

#include "core/paths.h"

namespace {

struct OpenMode {
    host::FileAccess access;
    host::FileCreation creation;
};

OpenMode open_mode(FileMode mode)
{
    switch (mode) {
    case FileMode::Read:
        return { host::FileAccess::Read, host::FileCreation::OpenExisting };
    case FileMode::Write:
        return { host::FileAccess::Write, host::FileCreation::CreateAlways };
    case FileMode::Append:
        return { host::FileAccess::Write, host::FileCreation::OpenAlways };
    // Leaves the switch for the return below it, which also keeps a path without a return out of
    // the function.
    case FileMode::ReadWrite:
        break;
    }
    return { host::FileAccess::ReadWrite, host::FileCreation::OpenAlways };
}

}

bool DiskFile::open(std::u16string_view path, FileMode mode)
{
    // The former file is closed even when the new one then fails to open.
    close();
    OpenMode how = open_mode(mode);
    if (!m_file.open(expand_path(path), how.access, how.creation))
        return false;
    // Append is set to the end just once, here; a later seek moves where writes go.
    if (mode != FileMode::Append)
        return true;
    // An append that cannot reach the end would overwrite the start.
    if (!m_file.seek(0, host::SeekFrom::End)) {
        m_file.close();
        return false;
    }
    return true;
}

size_t DiskFile::read(void* buffer, size_t count)
{
    if (count == 0 || !is_open())
        return 0;
    int64_t done = m_file.read(buffer, int64_t(count));
    // A negative result becomes 0 here instead of being cast to a huge size.
    return done > 0 ? size_t(done) : 0;
}

size_t DiskFile::write(const void* buffer, size_t count)
{
    if (count == 0 || !is_open())
        return 0;
    int64_t done = m_file.write(buffer, int64_t(count));
    return done > 0 ? size_t(done) : 0;
}

int64_t DiskFile::skip(int64_t distance)
{
    if (!is_open())
        return 0;
    // A move from where the file stands either goes the whole way or fails.
    return m_file.seek(distance, host::SeekFrom::Current) ? distance : 0;
}

bool DiskFile::seek(int64_t position)
{
    if (!is_open())
        return false;
    // The test is for a value being there, since position 0 is a success too.
    return m_file.seek(position, host::SeekFrom::Begin).has_value();
}

int64_t DiskFile::tell() const
{
    if (!is_open())
        return 0;
    return m_file.tell().value_or(0);
}

int64_t DiskFile::size() const
{
    if (!is_open())
        return 0;
    return m_file.size().value_or(0);
}

bool DiskFile::flush()
{
    if (!is_open())
        return false;
    return m_file.flush();
}

void DiskFile::close()
{
    m_file.close();
}
