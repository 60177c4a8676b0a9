#pragma once
#include "host/store_time.h"

#include <compare>
#include <cstdint>
#include <optional>

// The calendar fields are the phone's own record (SYSTEMTIME).
using host::SystemTime;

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
    // File time zero: Monday, 1 January 1601.
    SystemTime m_fields { 1601, 1, 1, 1, 0, 0, 0, 0 };
};
