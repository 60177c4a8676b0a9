/*
 * Pins down what a message derives from its flags and addresses, how messages are ordered, and how
 * a MessageTime converts between a 64-bit file time and calendar fields. The ordering tests rest
 * on the time conversion, because their messages are built from calendar fields. Most tests walk a
 * table of cases, with SCOPED_TRACE naming the row that failed.
 */
#include "chats/types/message.h"

#include <gtest/gtest.h>
#include <string>

namespace {

EntryId id(std::string_view text)
{
    return EntryId(text.data(), text.size());
}

MessageTime at(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute)
{
    SystemTime fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    return MessageTime::from_system_time(fields).value();
}

// Sets just the two fields that the order depends on; the rest keep their defaults.
Message message(std::string_view identifier, MessageTime time)
{
    Message m;
    m.id = id(identifier);
    m.time = time;
    return m;
}

TEST(Message, ReadFlagAndCounterpartComeFromTheFlags)
{
    const Address sender { u"Ivan", u"+79161234567" };
    const Address first { u"", u"+79031112233" };
    const Address second { u"Olga", u"+79035556677" };
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<Address> recipients;
        bool unread;
        Address counterpart;
        bool loaded;
    };
    // Bit 0x01 means read and bit 0x20 means written here, so 0x21 is both. For a message written
    // here the counterpart is the first recipient, never the sender: with no recipients it is an
    // empty address and the message isn't loaded, although the sender's address is filled in.
    const Case cases[] = {
        { "received, unread", 0x00, {}, true, sender, true },
        { "received, read", 0x01, { first }, false, sender, true },
        { "written here", 0x21, { first, second }, false, first, true },
        { "written here, no recipients", 0x20, {}, true, {}, false },
        { "other flags", 0x04, {}, true, sender, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Message m;
        m.address = sender;
        m.recipients = c.recipients;
        m.flags = c.flags;
        EXPECT_EQ(m.unread(), c.unread);
        EXPECT_EQ(m.counterpart(), c.counterpart);
        EXPECT_EQ(m.loaded(), c.loaded);
    }
}

TEST(Message, IsLoadedOnceTheCounterpartHasANameOrANumber)
{
    Message m;
    EXPECT_FALSE(m.loaded());
    m.address.name = u"MTS";
    EXPECT_TRUE(m.loaded());
    // The name is emptied again so that the number alone has to make the message loaded.
    m.address = { u"", u"+7916" };
    EXPECT_TRUE(m.loaded());
}

TEST(Message, OrdersByTimeThenByIdentifier)
{
    MessageTime morning = at(2024, 3, 1, 9, 0);
    MessageTime evening = at(2024, 3, 1, 21, 0);
    struct Case {
        const char* what;
        Message a;
        Message b;
        int order;
    };
    // Identity is decided before time: two messages with one id are equal even when their times
    // differ. Otherwise time comes first, and ids break a tie by length and then by bytes, so "b"
    // precedes "aa" but "ab" follows it.
    const Case cases[] = {
        { "earlier first", message("zz", morning), message("a", evening), -1 },
        { "later last", message("a", evening), message("zz", morning), 1 },
        { "same time: shorter id first", message("b", morning), message("aa", morning), -1 },
        { "same time: bytes decide", message("ab", morning), message("aa", morning), 1 },
        { "same id: equal whatever the time", message("id", morning), message("id", evening), 0 },
        { "defaults are equal", Message(), Message(), 0 },
        { "a default is oldest", Message(), message("a", morning), -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int order = message_order(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only the sign of message_order matters here.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        EXPECT_EQ(c.a < c.b, c.order < 0);
    }
}

TEST(MessageTime, CalendarFieldsFollowTheFileTime)
{
    struct Case {
        uint64_t file_time;
        SystemTime fields; // year, month, day of week, day, hour, minute, second, ms
    };
    // File times count 100-nanosecond steps from the start of 1601, so 0 is 1 January 1601. The
    // day of the week counts from Sunday as 0, as in the row for 31 December 2000.
    const Case cases[] = {
        { 0, { 1601, 1, 1, 1, 0, 0, 0, 0 } },
        { 116'444'736'000'000'000ull, { 1970, 1, 4, 1, 0, 0, 0, 0 } },
        // 2024-02-29 12:34:56.789, a Thursday in a leap year
        { 133'536'836'967'890'000ull, { 2024, 2, 4, 29, 12, 34, 56, 789 } },
        { 126'227'807'990'000'000ull, { 2000, 12, 0, 31, 23, 59, 59, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_time);
        MessageTime time = MessageTime::from_file_time(c.file_time);
        EXPECT_EQ(time.value(), c.file_time);
        EXPECT_EQ(time.system_time(), c.fields);
        std::optional<MessageTime> back = MessageTime::from_system_time(c.fields);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->value(), c.file_time);
    }
    EXPECT_EQ(MessageTime().value(), 0u);
}

TEST(MessageTime, MovingTheInstantRecomputesTheFields)
{
    MessageTime time = at(2023, 12, 31, 22, 30);
    // One hour is 36,000,000,000 steps of 100 nanoseconds. Three of them carry 22:30 on 31
    // December over the year's end to 01:30 on 1 January 2024, a Monday.
    time.add(3 * 36'000'000'000ll);
    EXPECT_EQ(time, at(2024, 1, 1, 1, 30));
    EXPECT_EQ(time.system_time().year, 2024);
    EXPECT_EQ(time.system_time().day_of_week, 1);
}

TEST(MessageTime, FieldsThatNameNoDayGiveNothing)
{
    // In turn: 29 February in a common year, a date before 1601 where file times begin, month 13,
    // day 0 and hour 24. The third field is the day of the week, so the day itself is the fourth.
    for (SystemTime fields : { SystemTime { 2023, 2, 0, 29, 0, 0, 0, 0 }, SystemTime { 1600, 12, 0, 31, 0, 0, 0, 0 },
             SystemTime { 2024, 13, 0, 1, 0, 0, 0, 0 }, SystemTime { 2024, 1, 0, 0, 0, 0, 0, 0 },
             SystemTime { 2024, 1, 0, 1, 24, 0, 0, 0 } }) {
        SCOPED_TRACE(testing::Message() << fields.year << "-" << fields.month << "-" << fields.day);
        EXPECT_FALSE(MessageTime::from_system_time(fields).has_value());
    }
}

}
