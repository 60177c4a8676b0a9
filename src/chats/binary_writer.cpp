/*
 * Packs integers and strings into bytes that all pass through write_bytes(), which fills the
 * buffer and has drain() empty it into the file. A failure sticks, so a caller may stop at once or
 * ask finish() at the end. The file is held by reference and must outlive the writer, whose
 * destructor may still write.
 */
#include "chats/binary_writer.h"

#include <cstring>

BinaryWriter::BinaryWriter(host::File& file)
    : m_file(file)
{
}

BinaryWriter::~BinaryWriter()
{
    // The result is lost here, so a caller that needs to know whether the data arrived calls
    // finish() itself.
    if (!m_finished)
        finish();
}

bool BinaryWriter::drain()
{
    if (m_fill == 0)
        return true;
    int64_t written = m_file.write(m_buffer, int64_t(m_fill));
    // A short write counts as a failure; the buffer is emptied all the same, since nothing is
    // retried.
    if (written != int64_t(m_fill))
        m_failed = true;
    m_fill = 0;
    return !m_failed;
}

bool BinaryWriter::write_bytes(const void* bytes, size_t count)
{
    if (m_failed || m_finished)
        return false;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        size_t room = s_buffer_size - m_fill;
        size_t part = count < room ? count : room;
        std::memcpy(m_buffer + m_fill, from, part);
        m_fill += part;
        from += part;
        count -= part;
        // Draining as soon as the buffer is full means there is room on each pass. 5000 bytes into
        // an empty buffer write 4096 and leave 904 waiting.
        if (m_fill == s_buffer_size && !drain())
            return false;
    }
    return true;
}

bool BinaryWriter::write_int32(int32_t value)
{
    uint32_t bits = uint32_t(value);
    uint8_t bytes[4] = { uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24) };
    return write_bytes(bytes, 4);
}

bool BinaryWriter::write_int16(int32_t value)
{
    uint32_t bits = uint32_t(value);
    uint8_t bytes[2] = { uint8_t(bits), uint8_t(bits >> 8) };
    return write_bytes(bytes, 2);
}

bool BinaryWriter::write_string(std::u16string_view text)
{
    uint32_t length = uint32_t(text.size());
    uint8_t prefix[5];
    size_t prefix_size = 0;
    if (length < 128) {
        prefix[0] = uint8_t(length);
        prefix_size = 1;
    } else {
        // -k announces k length bytes: the fewest whose signed value holds
        // the length, at least two.
        size_t count = length <= 0x7FFF ? 2 : length <= 0x7FFFFF ? 3 : 4;
        // 200 becomes FE C8 00. 40000 needs three bytes, FD 40 9C 00, because in two it would read
        // back as negative and be refused.
        prefix[0] = uint8_t(-int(count));
        for (size_t i = 0; i < count; ++i)
            prefix[1 + i] = uint8_t(length >> (8 * i));
        prefix_size = 1 + count;
    }
    if (!write_bytes(prefix, prefix_size))
        return false;
    for (char16_t unit : text) {
        uint8_t bytes[2] = { uint8_t(unit), uint8_t(unit >> 8) };
        if (!write_bytes(bytes, 2))
            return false;
    }
    return true;
}

bool BinaryWriter::finish()
{
    if (m_finished)
        return !m_failed;
    if (!m_failed)
        drain();
    // Later calls only repeat the first result, and write_bytes() takes nothing more.
    m_finished = true;
    if (!m_failed && !m_file.flush())
        m_failed = true;
    return !m_failed;
}
