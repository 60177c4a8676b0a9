#pragma once
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

// A byte string with value semantics. Copies share one storage block through
// an atomic count, so passing message identifiers around costs no copying;
// asking for writable bytes makes the block private first (copy-on-write).
// Order: shorter strings first, equal lengths byte by byte.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(const void* bytes, size_t length);
    // `length` zero bytes in a private block, to be filled in place.
    explicit SharedBytes(size_t length);
    SharedBytes(const SharedBytes& other);
    SharedBytes(SharedBytes&& other) noexcept;
    SharedBytes& operator=(const SharedBytes& other);
    SharedBytes& operator=(SharedBytes&& other) noexcept;
    ~SharedBytes();

    const uint8_t* data() const;
    size_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }
    uint8_t operator[](size_t index) const { return data()[index]; }

    // The bytes for changing in place; copies them first when another value
    // shares the block.
    uint8_t* writable_data();

    // A part of these bytes sharing their block; clamped to what there is.
    SharedBytes slice(size_t offset, size_t length) const;

    std::strong_ordering operator<=>(const SharedBytes& other) const;
    bool operator==(const SharedBytes& other) const;

private:
    struct Block {
        std::atomic<uint32_t> count;
        uint8_t* bytes;
        size_t capacity;
    };

    static Block* allocate(size_t capacity);
    void release();

    Block* m_block = nullptr;
    size_t m_offset = 0;
    size_t m_length = 0;
};

// Puts values in the order above, as std::sort would; for many at once (a
// listing, a cache) it is several times faster, comparing the first bytes of
// each value kept beside it instead of reaching into every block.
void sort_in_order(std::vector<SharedBytes>& values);

// A message's identifier in the store.
using EntryId = SharedBytes;
