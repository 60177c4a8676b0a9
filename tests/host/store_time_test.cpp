/*
 * Checks the conversion between 64-bit file times and calendar fields, and the zone offsets a
 * device reports for a configured time zone. The helper that builds instants for the zone tests
 * uses the same conversion that the first test checks in both directions, so a fault there shows
 * up in the later tests too. A zone takes effect through the configuration of a TempDevice, which
 * has to exist before an offset is asked for.
 */
#include "host/clock.h"
#include "host/store_time.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>

namespace {

using host::SystemTime;

// File times count units of 100 nanoseconds, so a minute is 60 * 10,000,000 of them.
constexpr int64_t s_units_per_minute = 600000000;

// Seconds, milliseconds and the weekday keep their defaults. A refused conversion is recorded as a
// failure but does not stop the calling test.
int64_t filetime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0)
{
    SystemTime fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    int64_t value = 0;
    EXPECT_TRUE(host::system_time_to_file_time(fields, value));
    return value;
}

TEST(StoreTime, CalendarFieldsOfFileTimes)
{
    struct Case {
        int64_t filetime;
        SystemTime fields;
    };
    // The third field is the weekday, counted from Sunday as 0, and it stands before the day: 1
    // January 1970 was a Thursday, hence 4. The last row ends in 15,000,000 units past the minute,
    // which is 1 second and 500 milliseconds.
    const Case cases[] = {
        { 0, { 1601, 1, 1, 1, 0, 0, 0, 0 } },
        { 116444736000000000LL, { 1970, 1, 4, 1, 0, 0, 0, 0 } },
        { 133497828000000000LL, { 2024, 1, 1, 15, 9, 0, 0, 0 } },
        { 133536720015000000LL, { 2024, 2, 4, 29, 9, 20, 1, 500 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filetime);
        SystemTime fields;
        ASSERT_TRUE(host::file_time_to_system_time(c.filetime, fields));
        EXPECT_EQ(fields, c.fields);
        int64_t back = 0;
        ASSERT_TRUE(host::system_time_to_file_time(fields, back));
        EXPECT_EQ(back, c.filetime);
    }
    SystemTime fields;
    EXPECT_FALSE(host::file_time_to_system_time(-1, fields));
    int64_t value = 0;
    // 2023 has no 29 February, 1600 lies before the first representable year, and hours end at 23.
    EXPECT_FALSE(host::system_time_to_file_time({ 2023, 2, 0, 29, 0, 0, 0, 0 }, value));
    EXPECT_FALSE(host::system_time_to_file_time({ 1600, 12, 0, 31, 0, 0, 0, 0 }, value));
    EXPECT_FALSE(host::system_time_to_file_time({ 2024, 1, 0, 1, 24, 0, 0, 0 }, value));
}

TEST(StoreTime, ZoneInformationAsThePhoneReportsIt)
{
    struct Case {
        const char* zone;
        int32_t offset_winter;
        int32_t offset_summer;
    };
    // Offsets are minutes east of UTC. Equal values mark a zone without a seasonal change, and an
    // unknown zone name is expected to act as UTC.
    const Case cases[] = {
        { "Europe/Moscow", 180, 180 },
        { "Asia/Kolkata", 330, 330 },
        { "UTC", 0, 0 },
        { "Europe/Berlin", 60, 120 },
        { "America/New_York", -300, -240 },
        { "No/Such_Zone", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        TempDevice device([&](host::DeviceConfig& config) { config.time_zone = c.zone; });
        EXPECT_EQ(host::zone_offset_minutes(filetime(2024, 1, 15, 12)), c.offset_winter);
        EXPECT_EQ(host::zone_offset_minutes(filetime(2024, 7, 15, 12)), c.offset_summer);

        // The biases that GetTimeZoneInformation reports add up to the
        // offset in force now.
        host::TimeZoneInformation information;
        uint32_t state = host::get_time_zone_information(information);
        int32_t bias = information.bias;
        if (state == host::TIME_ZONE_ID_STANDARD)
            bias += information.standard_bias;
        if (state == host::TIME_ZONE_ID_DAYLIGHT)
            bias += information.daylight_bias;
        // A bias is what is added to local time to reach UTC, so its sign is opposite to the
        // offset: Berlin in summer needs a sum of -120 for an offset of 120.
        EXPECT_EQ(-bias, host::zone_offset_minutes(host::utc_filetime_now()));
        EXPECT_EQ(state == host::TIME_ZONE_ID_UNKNOWN, c.offset_winter == c.offset_summer);
    }
}

TEST(StoreTime, LocalTimesBackToUtc)
{
    TempDevice device([](host::DeviceConfig& config) { config.time_zone = "Asia/Kolkata"; });
    // India is 330 minutes ahead, so 14:30 local is 09:00 UTC.
    EXPECT_EQ(host::local_to_utc_filetime(filetime(2024, 1, 15, 14, 30)), filetime(2024, 1, 15, 9, 0));
    // Built while the first device still exists; the expectations below take the newer zone as the
    // one in force.
    TempDevice berlin([](host::DeviceConfig& config) { config.time_zone = "Europe/Berlin"; });
    EXPECT_EQ(host::local_to_utc_filetime(filetime(2024, 7, 15, 14, 0)), filetime(2024, 7, 15, 12, 0));
    EXPECT_EQ(host::local_to_utc_filetime(filetime(2024, 1, 15, 14, 0)), filetime(2024, 1, 15, 13, 0));
    EXPECT_EQ(filetime(2024, 1, 15, 14, 0) - filetime(2024, 1, 15, 13, 0), 60 * s_units_per_minute);
}

}
