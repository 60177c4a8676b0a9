#pragma once
#include "chats/types/shared_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Little-endian input from a whole file image in memory. A read of n bytes
// fails (and moves nothing) when fewer than n remain.
class BinaryReader {
public:
    explicit BinaryReader(SharedBytes image)
        : m_image(std::move(image))
    {
    }

    bool at_end() const { return m_position >= m_image.size(); }
    size_t position() const { return m_position; }

    bool read_int32(int32_t& value);
    // Two bytes, sign-extended.
    bool read_int16(int32_t& value);
    // A part of the image, sharing its block.
    bool read_bytes(size_t count, SharedBytes& bytes);
    // A length prefix (a byte 0...127 is the length, -1...-4 announce that
    // many length bytes; a length of 0 after such a prefix fails), then the
    // UTF-16 units.
    bool read_string(std::u16string& text);

private:
    bool take(size_t count, const uint8_t*& bytes);

    SharedBytes m_image;
    size_t m_position = 0;
};
