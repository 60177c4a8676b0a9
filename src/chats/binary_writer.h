#pragma once
#include "host/files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Little-endian output into a file through a 4096-byte buffer. Every write
// answers whether all its bytes were taken; after the first failure nothing
// more is written. finish() writes what is buffered and flushes; the
// destructor does the same for a writer that was not finished.
class BinaryWriter {
public:
    explicit BinaryWriter(host::File& file);
    ~BinaryWriter();
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    bool write_bytes(const void* bytes, size_t count);
    bool write_int32(int32_t value);
    // The low two bytes.
    bool write_int16(int32_t value);
    // A length prefix, then the UTF-16 units.
    bool write_string(std::u16string_view text);

    bool failed() const { return m_failed; }
    // Writes the rest of the buffer and flushes the file; false when that or
    // any earlier write failed.
    bool finish();

private:
    bool drain();

    static constexpr size_t s_buffer_size = 4096;

    host::File& m_file;
    uint8_t m_buffer[s_buffer_size];
    size_t m_fill = 0;
    bool m_failed = false;
    bool m_finished = false;
};
