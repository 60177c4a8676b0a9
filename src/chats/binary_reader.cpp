/*
 * Decodes a file image front to back, with one position shared by every read. Fixed-size integers
 * and string parts go through take(), which checks the remainder before moving on; read_bytes()
 * makes the same check but hands out a slice. A string can fail after its prefix was consumed, so
 * a caller stops at the first false, as parse_cache() does.
 */
#include "chats/binary_reader.h"

bool BinaryReader::take(size_t count, const uint8_t*& bytes)
{
    // Subtracting keeps the test free of overflow: the position never passes the size, while
    // position plus a huge count could wrap.
    if (m_image.size() - m_position < count)
        return false;
    bytes = m_image.data() + m_position;
    m_position += count;
    return true;
}

bool BinaryReader::read_int32(int32_t& value)
{
    const uint8_t* bytes = nullptr;
    if (!take(4, bytes))
        return false;
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

bool BinaryReader::read_int16(int32_t& value)
{
    const uint8_t* bytes = nullptr;
    if (!take(2, bytes))
        return false;
    // The cast to int16_t brings the sign in: bytes FF FF become -1, not 65535.
    value = int16_t(uint16_t(bytes[0] | bytes[1] << 8));
    return true;
}

bool BinaryReader::read_bytes(size_t count, SharedBytes& bytes)
{
    if (m_image.size() - m_position < count)
        return false;
    bytes = m_image.slice(m_position, count);
    m_position += count;
    return true;
}

bool BinaryReader::read_string(std::u16string& text)
{
    const uint8_t* first = nullptr;
    if (!take(1, first))
        return false;
    int8_t lead = int8_t(*first);
    size_t length = 0;
    if (lead >= 0) {
        length = size_t(lead);
    } else {
        size_t count = size_t(-lead);
        if (count > 4)
            return false;
        const uint8_t* bytes = nullptr;
        if (!take(count, bytes))
            return false;
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= uint32_t(bytes[i]) << (8 * i);
        // Read as a signed number of that many bytes: it must come out above 0.
        int32_t signed_value = count == 4 ? int32_t(value) : int32_t(value << (32 - 8 * count)) >> (32 - 8 * count);
        // With two length bytes, C8 00 gives 200, while FF FF gives -1 and is refused.
        if (signed_value <= 0)
            return false;
        length = size_t(signed_value);
    }
    const uint8_t* units = nullptr;
    // Halving the remainder avoids overflow in length * 2, and checking before the resize keeps a
    // damaged length from causing a huge allocation.
    if (length > (m_image.size() - m_position) / 2 || !take(length * 2, units))
        return false;
    text.resize(length);
    for (size_t i = 0; i < length; ++i)
        text[i] = char16_t(units[2 * i] | units[2 * i + 1] << 8);
    return true;
}
