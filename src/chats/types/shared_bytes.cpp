/*
 * Implements a byte string as a counted block plus an offset and a length, so copies and slices
 * point into the same storage. Constructors and writable_data make blocks, copying raises the
 * count, and release lowers it and frees the block with its last holder. An empty value holds no
 * block at all. sort_in_order sorts small keys first and moves the values afterwards.
 */
#include "chats/types/shared_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

SharedBytes::Block* SharedBytes::allocate(size_t capacity)
{
    // Header and bytes in one allocation.
    void* memory = ::operator new(sizeof(Block) + capacity);
    Block* block = new (memory) Block;
    block->count.store(1, std::memory_order_relaxed);
    block->bytes = reinterpret_cast<uint8_t*>(block + 1);
    block->capacity = capacity;
    return block;
}

void SharedBytes::release()
{
    if (!m_block)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' uses finish before the memory is freed.
    if (m_block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_block->~Block();
        ::operator delete(m_block);
    }
    m_block = nullptr;
    m_offset = 0;
    m_length = 0;
}

SharedBytes::SharedBytes(const void* bytes, size_t length)
{
    if (length == 0)
        return;
    m_block = allocate(length);
    std::memcpy(m_block->bytes, bytes, length);
    m_length = length;
}

SharedBytes::SharedBytes(size_t length)
{
    if (length == 0)
        return;
    m_block = allocate(length);
    std::memset(m_block->bytes, 0, length);
    m_length = length;
}

SharedBytes::SharedBytes(const SharedBytes& other)
    : m_block(other.m_block)
    , m_offset(other.m_offset)
    , m_length(other.m_length)
{
    if (m_block)
        m_block->count.fetch_add(1, std::memory_order_relaxed);
}

SharedBytes::SharedBytes(SharedBytes&& other) noexcept
    : m_block(std::exchange(other.m_block, nullptr))
    , m_offset(std::exchange(other.m_offset, 0))
    , m_length(std::exchange(other.m_length, 0))
{
}

SharedBytes& SharedBytes::operator=(const SharedBytes& other)
{
    if (this == &other)
        return *this;
    // The copy raises the count before the move releases the old block, so a block shared by both
    // sides survives.
    SharedBytes copy(other);
    *this = std::move(copy);
    return *this;
}

SharedBytes& SharedBytes::operator=(SharedBytes&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    m_block = std::exchange(other.m_block, nullptr);
    m_offset = std::exchange(other.m_offset, 0);
    m_length = std::exchange(other.m_length, 0);
    return *this;
}

SharedBytes::~SharedBytes()
{
    release();
}

const uint8_t* SharedBytes::data() const
{
    return m_block ? m_block->bytes + m_offset : nullptr;
}

uint8_t* SharedBytes::writable_data()
{
    if (!m_block)
        return nullptr;
    // A count of 1 means no other value shares the bytes, so they may be changed where they are.
    if (m_block->count.load(std::memory_order_acquire) != 1) {
        Block* own = allocate(m_length);
        std::memcpy(own->bytes, data(), m_length);
        // The bytes are copied before release, which may free them, and the length is saved
        // because release sets it to 0. The new block holds just this part, so the offset stays 0.
        size_t length = m_length;
        release();
        m_block = own;
        m_length = length;
    }
    return m_block->bytes + m_offset;
}

SharedBytes SharedBytes::slice(size_t offset, size_t length) const
{
    SharedBytes part;
    if (offset >= m_length)
        return part;
    // The check above keeps the subtraction from going below zero; slice(8, 5) of 10 bytes gives
    // 2.
    length = std::min(length, m_length - offset);
    if (length == 0)
        return part;
    part = *this;
    part.m_offset = m_offset + offset;
    part.m_length = length;
    return part;
}

std::strong_ordering SharedBytes::operator<=>(const SharedBytes& other) const
{
    if (m_length != other.m_length)
        return m_length <=> other.m_length;
    if (m_length == 0)
        return std::strong_ordering::equal;
    int bytes = std::memcmp(data(), other.data(), m_length);
    return bytes <=> 0;
}

bool SharedBytes::operator==(const SharedBytes& other) const
{
    return (*this <=> other) == 0;
}

void sort_in_order(std::vector<SharedBytes>& values)
{
    struct Key {
        size_t length;
        uint64_t head; // the first bytes, the first one highest: compares as memcmp does
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const SharedBytes& value = values[i];
        uint64_t head = 0;
        // Short values are padded with zeros: bytes 1, 2 give 0x0102000000000000. Lengths are
        // compared first, so padding only ever meets equal padding.
        for (size_t b = 0; b < sizeof head; ++b)
            head = (head << 8) | (b < value.size() ? value[b] : 0);
        keys.push_back({ value.size(), head, i });
    }
    std::sort(keys.begin(), keys.end(), [&values](const Key& a, const Key& b) {
        if (a.length != b.length)
            return a.length < b.length;
        if (a.head != b.head)
            return a.head < b.head;
        // Equal heads need the full comparison, which reads the values by index, so they must stay
        // put until the sort ends.
        return values[a.index] < values[b.index];
    });
    std::vector<SharedBytes> sorted;
    sorted.reserve(values.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(values[key.index]));
    values = std::move(sorted);
}
