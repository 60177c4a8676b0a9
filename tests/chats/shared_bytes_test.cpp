/*
 * Tests a byte buffer whose copies and slices share one block until somebody writes, together with
 * the ordering that sorted pools of identifiers rely on. Sharing is observed by comparing data
 * pointers, and separation by reading both holders after a write. The ordering is checked through
 * the comparison operators, through the standard algorithms and finally through sort_in_order,
 * which must agree with them.
 */
#include "chats/types/shared_bytes.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The length comes from the view, so zero bytes inside the text are kept. Callers pass an explicit
// length for such texts, because a view made from a plain literal stops at the first zero.
SharedBytes bytes(std::string_view text)
{
    return SharedBytes(text.data(), text.size());
}

std::string text(const SharedBytes& value)
{
    return std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

TEST(SharedBytes, OrdersByLengthFirstThenByBytes)
{
    // Ascending; every earlier value orders before every later one.
    const std::vector<SharedBytes> ascending = {
        SharedBytes(),
        bytes(std::string_view("\x00", 1)),
        bytes("\x7F"),
        bytes("\xFF"),
        bytes(std::string_view("\x00\x00", 2)),
        bytes("ab"),
        bytes("ba"),
        bytes("\x01\x02\x03"),
    };
    // Every pair is compared in both directions, which also proves that no two different values
    // count as equal and that nothing is less than itself.
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(testing::Message() << i << " vs " << j);
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
        }
    }
    EXPECT_EQ(bytes("abc"), bytes("abc"));
    EXPECT_EQ(SharedBytes(), bytes(""));
    EXPECT_EQ(SharedBytes(), SharedBytes(size_t(0)));
}

TEST(SharedBytes, CopiesShareOneBlockUntilOneIsWritten)
{
    SharedBytes original = bytes("entry-id");
    SharedBytes copy = original;
    EXPECT_EQ(copy.data(), original.data());

    // Asking for writable bytes while the block is shared gives this holder its own copy. Pointers
    // taken from data() earlier therefore may not show later writes.
    uint8_t* writable = copy.writable_data();
    EXPECT_NE(writable, original.data());
    writable[0] = 'E';
    EXPECT_EQ(text(copy), "Entry-id");
    EXPECT_EQ(text(original), "entry-id");

    // The only holder writes in place.
    const uint8_t* before = copy.data();
    copy.writable_data()[1] = 'N';
    EXPECT_EQ(copy.data(), before);
    EXPECT_EQ(text(copy), "ENtry-id");
}

TEST(SharedBytes, TheLastHolderKeepsTheBytesAlive)
{
    SharedBytes survivor;
    {
        SharedBytes first = bytes("kept");
        SharedBytes second = first;
        survivor = second;
    }
    EXPECT_EQ(text(survivor), "kept");

    // Moving hands the bytes over and leaves the source empty, a state that the class guarantees
    // and that is tested below.
    SharedBytes moved = std::move(survivor);
    EXPECT_EQ(text(moved), "kept");
    EXPECT_TRUE(survivor.empty());

    SharedBytes& same = moved;
    // Self-assignment must not release the block before taking it again, as this holder is the
    // last one.
    moved = same;
    EXPECT_EQ(text(moved), "kept");
}

TEST(SharedBytes, SlicesShareTheBlockAndCopyOnlyTheirPart)
{
    SharedBytes image = bytes("header:payload");
    // The length is cut to what remains: from offset 7 of 14 bytes, 100 becomes 7. An offset equal
    // to the size is allowed and gives an empty slice.
    SharedBytes payload = image.slice(7, 100);
    EXPECT_EQ(text(payload), "payload");
    EXPECT_EQ(payload.data(), image.data() + 7);
    EXPECT_EQ(payload, bytes("payload"));
    EXPECT_TRUE(image.slice(14, 1).empty());
    EXPECT_TRUE(image.slice(3, 0).empty());

    payload.writable_data()[0] = 'P';
    EXPECT_EQ(text(payload), "Payload");
    EXPECT_EQ(text(image), "header:payload");
}

TEST(SharedBytes, ALengthAloneGivesZerosToFillIn)
{
    SharedBytes block(size_t(4));
    EXPECT_EQ(block, bytes(std::string_view("\0\0\0\0", 4)));
    std::memcpy(block.writable_data(), "abcd", 4);
    EXPECT_EQ(text(block), "abcd");
}

TEST(SharedBytes, SortedPoolsFindTheirIdentifiers)
{
    // Length outranks the bytes, so "bb" comes before "ccc" but after "ab". A binary search only
    // works on a pool sorted by this same order.
    std::vector<EntryId> pool = { bytes("ccc"), bytes("a"), bytes("bb"), bytes("ab") };
    std::sort(pool.begin(), pool.end());
    EXPECT_EQ(pool, (std::vector<EntryId> { bytes("a"), bytes("ab"), bytes("bb"), bytes("ccc") }));
    EXPECT_TRUE(std::binary_search(pool.begin(), pool.end(), bytes("bb")));
    EXPECT_FALSE(std::binary_search(pool.begin(), pool.end(), bytes("b")));
}

// The fast sort must give exactly std::sort's order: values that share
// their first eight bytes, differ only after them, are shorter than eight,
// hold zero bytes, repeat, or are empty.
TEST(SharedBytes, SortInOrderAgreesWithTheOrder)
{
    std::vector<SharedBytes> values = {
        bytes("prefix-0z"),
        bytes("prefix-0a"),
        bytes(std::string_view("prefix-0\0", 9)),
        bytes("prefix-1"),
        bytes("prefix-0a"),
        bytes(std::string_view("\0\0\0", 3)),
        bytes(std::string_view("\0\0", 2)),
        SharedBytes(),
        bytes("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"),
        bytes("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00"),
        bytes("b"),
        bytes("a"),
        SharedBytes(),
    };
    // Thirteen-byte identifiers as the store makes them, rows 1 to 3000 in a
    // scrambled order: the row's high bytes come late.
    for (uint32_t n = 0; n < 3000; ++n) {
        // 7919 shares no factor with 3000, so the remainders hit each row once: n = 1 gives 1919 +
        // 1 = 1920. For every third n an extra high bit is set, which lands in the byte id[9].
        uint64_t row = (n * 7919u) % 3000 + 1 + (n % 3 == 0 ? 0x1000000000ull : 0);
        uint8_t id[13] = { 3, 1, 2, 3, 4 };
        // The row is stored low byte first after the five fixed bytes, so 1920 (0x780) begins with
        // 0x80, 0x07. Byte order thus differs from numeric order.
        for (int i = 0; i < 8; ++i)
            id[5 + i] = uint8_t(row >> (8 * i));
        values.emplace_back(id, sizeof id);
    }
    // Both sorts start from the same scrambled input. Repeated values are indistinguishable, so
    // their relative order isn't tested.
    std::vector<SharedBytes> expected = values;
    std::sort(expected.begin(), expected.end());
    sort_in_order(values);
    EXPECT_EQ(values, expected);
}

}
