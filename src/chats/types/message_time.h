#pragma once
#include <compare>
#include <cstdint>
#include <optional>

// Calendar fields of an instant, as the phone keeps them (SYSTEMTIME).
// day_of_week counts from Sunday = 0.
struct SystemTime {
    uint16_t year = 1601;
    uint16_t month = 1;
    uint16_t day_of_week = 1;
    uint16_t day = 1;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    bool operator==(const SystemTime&) const = default;
};

// The time of a message: its file time (100 ns units since 1601-01-01, which
// is also the 64-bit value messages are ordered by) and the calendar fields
// of that instant. A default value is file time zero.
class MessageTime {
public:
    MessageTime() = default;
    static MessageTime from_file_time(uint64_t file_time);
    // Nothing for fields that name no day of the calendar.
    static std::optional<MessageTime> from_system_time(const SystemTime& fields);

    uint64_t value() const { return m_value; }
    const SystemTime& system_time() const { return m_fields; }

    // Moves the instant (for the shift into local time) and recomputes the
    // calendar fields.
    void add(int64_t units);

    std::strong_ordering operator<=>(const MessageTime& other) const { return m_value <=> other.m_value; }
    bool operator==(const MessageTime& other) const { return m_value == other.m_value; }

private:
    uint64_t m_value = 0;
    SystemTime m_fields;
};
