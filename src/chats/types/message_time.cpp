/*
 * Converts between file time and calendar fields by arithmetic alone. from_file_time splits a
 * value into days and a rest; from_system_time checks the fields, counts the days and hands the
 * sum to from_file_time, so value and fields come from the same instant. Both directions count
 * years from March, in eras of 400 years or 146097 days.
 */
#include "chats/types/message_time.h"

namespace {

constexpr uint64_t units_per_millisecond = 10'000;
constexpr uint64_t units_per_day = 86'400'000ull * units_per_millisecond;
// Days from 0000-03-01 to 1601-01-01 in the proleptic Gregorian calendar,
// the start of the civil-date arithmetic below.
constexpr int64_t days_to_1601 = 584'694;

bool leap_year(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int64_t year, int month)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// Days since 0000-03-01 (a year starting in March puts the leap day last).
int64_t days_from_civil(int64_t year, int month, int day)
{
    // January and February belong to the year before: 1601-01-01 is counted in 1600, era 4, day
    // 306 of the year, giving 4 * 146097 + 306 = 584694.
    year -= month <= 2;
    int64_t era = year / 400;
    int64_t year_of_era = year - era * 400;
    int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146'097 + day_of_era;
}

SystemTime fields_of(uint64_t value)
{
    SystemTime fields;
    uint64_t days = value / units_per_day;
    uint64_t rest = value % units_per_day;
    // 1601-01-01 was a Monday.
    fields.day_of_week = uint16_t((days + 1) % 7);

    int64_t civil = int64_t(days) + days_to_1601;
    int64_t era = civil / 146'097;
    int64_t day_of_era = civil - era * 146'097;
    // The corrections take out leap days before dividing: day 1460 gives 1459 / 365 = 3, the leap
    // day that ends year 3, where a plain division would give 4.
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_index = (5 * day_of_year + 2) / 153;
    int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    // Month index 0 is March and 10 is January, which falls in the next civil year.
    int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    int64_t year = year_of_era + era * 400 + (month <= 2);

    fields.year = uint16_t(year);
    fields.month = uint16_t(month);
    fields.day = uint16_t(day);
    uint64_t milliseconds = rest / units_per_millisecond;
    fields.hour = uint16_t(milliseconds / 3'600'000);
    fields.minute = uint16_t(milliseconds / 60'000 % 60);
    fields.second = uint16_t(milliseconds / 1000 % 60);
    fields.milliseconds = uint16_t(milliseconds % 1000);
    return fields;
}

}

MessageTime MessageTime::from_file_time(uint64_t file_time)
{
    MessageTime time;
    time.m_value = file_time;
    time.m_fields = fields_of(file_time);
    return time;
}

std::optional<MessageTime> MessageTime::from_system_time(const SystemTime& fields)
{
    // The month is checked before days_in_month uses it as an index; a year before 1601 would make
    // the day count negative.
    if (fields.year < 1601 || fields.month < 1 || fields.month > 12)
        return std::nullopt;
    if (fields.day < 1 || fields.day > days_in_month(fields.year, fields.month))
        return std::nullopt;
    if (fields.hour > 23 || fields.minute > 59 || fields.second > 59 || fields.milliseconds > 999)
        return std::nullopt;
    int64_t days = days_from_civil(fields.year, fields.month, fields.day) - days_to_1601;
    uint64_t milliseconds
        = ((uint64_t(fields.hour) * 60 + fields.minute) * 60 + fields.second) * 1000 + fields.milliseconds;
    // The given day_of_week is not used; from_file_time works it out anew.
    return from_file_time(uint64_t(days) * units_per_day + milliseconds * units_per_millisecond);
}

// A negative shift wraps in the unsigned sum and so moves the time back.
void MessageTime::add(int64_t units)
{
    *this = from_file_time(m_value + uint64_t(units));
}
