/*
 * Turns fixed instants into clock, date and day-month text under different regional settings, on
 * both sides of midnight and after a failed system call. A TempDevice is set up before the
 * formatters run, and its configuration supplies the locale they follow. The instants are built
 * from calendar fields, so the expected text can be read off the arguments.
 */
#include "host/faults.h"
#include "chats/date_display.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>

namespace {

MessageTime at(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second)
{
    SystemTime fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    fields.second = second;
    return *MessageTime::from_system_time(fields);
}

TEST(DateDisplay, FollowsTheRegionalSettings)
{
    struct Case {
        const char* locale;
        std::u16string time;
        std::u16string date;
    };
    const Case cases[] = {
        { "ru_RU", u"14:05", u"07.03.2008" },
        { "en_GB", u"14:05", u"07/03/2008" },
    };
    MessageTime time = at(2008, 3, 7, 14, 5, 33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The device lives for one pass of the loop, so the next case starts with its own locale.
        TempDevice device([&](host::DeviceConfig& config) { config.locale = c.locale; });
        EXPECT_EQ(format_time(time), c.time);
        EXPECT_EQ(format_date(time), c.date);
        EXPECT_EQ(day_month(time), u"07.03") << "the chat list's form is the same everywhere";
    }
}

TEST(DateDisplay, AMinuteBeforeAndAfterMidnightAreTwoDays)
{
    TempDevice device;
    MessageTime late = at(2008, 12, 31, 23, 59, 0);
    MessageTime early = at(2009, 1, 1, 0, 1, 0);
    EXPECT_EQ(format_time(late), u"23:59");
    EXPECT_EQ(format_time(early), u"00:01");
    EXPECT_NE(format_date(late), format_date(early));
    EXPECT_EQ(day_month(late), u"31.12");
    EXPECT_EQ(day_month(early), u"01.01");
}

TEST(DateDisplay, AFailedCallGivesNoText)
{
    TempDevice device;
    // The same instant is formatted again after clear_faults, which shows that the empty text came
    // from the failed call and not from the input.
    host::inject_fault("locale.get_date_format", 1);
    EXPECT_EQ(format_date(at(2008, 3, 7, 14, 5, 33)), u"");
    host::clear_faults();
    EXPECT_EQ(format_date(at(2008, 3, 7, 14, 5, 33)), u"07.03.2008");
}

}
