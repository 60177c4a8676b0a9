#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Times as the phone keeps them: FILETIME (100 ns units since 1601-01-01,
// UTC) and SYSTEMTIME calendar fields, and the device's time zone (the
// `time_zone` of device.ini) in the shape GetTimeZoneInformation reports.
namespace host {

struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0; // 1 to 12
    uint16_t day_of_week = 0; // 0 Sunday to 6 Saturday
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    bool operator==(const SystemTime&) const = default;
};

// False for a negative time or one past the year 30827, as on the phone.
bool file_time_to_system_time(int64_t filetime, SystemTime& fields);
// False for fields out of range (day_of_week is ignored).
bool system_time_to_file_time(const SystemTime& fields, int64_t& filetime);

constexpr uint32_t TIME_ZONE_ID_UNKNOWN = 0;
constexpr uint32_t TIME_ZONE_ID_STANDARD = 1;
constexpr uint32_t TIME_ZONE_ID_DAYLIGHT = 2;

// Biases in minutes, UTC = local time + bias (Moscow: -180).
struct TimeZoneInformation {
    int32_t bias = 0;
    int32_t standard_bias = 0;
    int32_t daylight_bias = 0;
};

// The device zone now (on the process clock): TIME_ZONE_ID_UNKNOWN for a
// zone without daylight saving, else whether daylight time is in effect. An
// unknown zone name counts as UTC.
uint32_t get_time_zone_information(TimeZoneInformation& information);

// The device zone's offset (local time - UTC, in minutes) at an instant.
int32_t zone_offset_minutes(int64_t utc_filetime);
// The UTC instant of a local time of the device zone (at a daylight-saving
// gap or overlap, one of the two neighbouring readings).
int64_t local_to_utc_filetime(int64_t local_filetime);

}
