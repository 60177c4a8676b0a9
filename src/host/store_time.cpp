/*
 * Converts 100 ns tick counts to calendar fields and back with plain integer arithmetic, and
 * answers questions about the device's time zone through ICU. The calendar part keeps no state.
 * The zone part goes through with_zone, which locks one process-wide cache, brings the zone up to
 * date with the device's setting and runs the caller's lambda while the lock is held. ICU gives
 * offsets in milliseconds, and they are turned into minutes before they leave.
 */
#include "host/store_time.h"

#include "host/clock.h"
#include "host/device.h"

#include <memory>
#include <mutex>
#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace host {

namespace {

constexpr int64_t s_ticks_per_ms = 10000;
// 86400 seconds of 10,000,000 ticks each.
constexpr int64_t s_ticks_per_day = 864000000000LL;
// 1601-01-01 in days since 1970-01-01.
constexpr int64_t s_epoch_1601_days = -134774;
constexpr int64_t s_max_filetime = 0x7FFFFFFFFFFFFFFFLL;

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so a leap day falls at the very end. 1601-01-01 becomes month
    // 10 of year 1600: era 4, day 306 of it, and 4 * 146097 + 306 - 719468 = -134774.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year_of_era 399.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned year_of_era = unsigned(year - era * 400);
    // Days before a month counted from March: (153 * m + 2) / 5 gives 0, 31, 61 for March, April,
    // May. The -3 wraps in unsigned arithmetic but the sum still comes out as month - 3.
    unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + int64_t(day_of_era) - 719468;
}

void civil_from_days(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned day_of_era = unsigned(days - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
    unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    unsigned mp = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * mp + 2) / 5 + 1;
    // Months 10 and 11 counted from March are January and February, which belong to the next civil
    // year; the line below adds that year back.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = int64_t(year_of_era) + era * 400 + (month <= 2);
}

bool leap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` indexes the table, so it must already be known to lie in 1 to 12.
unsigned days_in_month(int64_t year, unsigned month)
{
    static const unsigned s_days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && leap(year) ? 29 : s_days[month - 1];
}

// Whether the zone keeps daylight saving time, and by how much. ICU works
// these out for the current year of the system clock, which is slow enough
// to show when every message's time is shown; they are asked again once a
// minute of that clock has passed, so a new year is still noticed.
struct ZoneDaylight {
    // -1 matches no minute of a clock past 1970, so the first question goes to ICU.
    int64_t minute = -1;
    bool used = false;
    int32_t savings = 0;
};

struct ZoneCache {
    std::mutex mutex;
    // The setting as it was spelled, kept even when UTC stands in for an unknown name, so that
    // such a name is not looked up on each call.
    std::string name;
    std::unique_ptr<icu::TimeZone> zone;
    ZoneDaylight daylight;
};

ZoneCache& zone_cache()
{
    static ZoneCache s_cache;
    return s_cache;
}

// The device's zone, made again only when the device's setting changed.
// Called with the cache's mutex held.
icu::TimeZone& current_zone(ZoneCache& cache)
{
    static const std::string s_utc = "UTC";
    Device* device = Device::current();
    const std::string& name = device ? device->config().time_zone : s_utc;
    if (!cache.zone || cache.name != name) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
        // ICU answers an unknown name with its "unknown" zone rather than null, hence the
        // comparison.
        if (!zone || *zone == icu::TimeZone::getUnknown())
            zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
        cache.zone = std::move(zone);
        cache.name = name;
        // The kept daylight values belong to the old zone and would otherwise serve the new one
        // until the minute ends.
        cache.daylight = ZoneDaylight();
    }
    return *cache.zone;
}

const ZoneDaylight& zone_daylight(ZoneCache& cache, icu::TimeZone& zone)
{
    int64_t minute = int64_t(icu::Calendar::getNow() / 60000.0);
    // Compared for inequality, so a clock that was set back also causes a new question.
    if (cache.daylight.minute != minute) {
        cache.daylight.minute = minute;
        cache.daylight.used = zone.useDaylightTime();
        cache.daylight.savings = cache.daylight.used ? zone.getDSTSavings() : 0;
    }
    return cache.daylight;
}

// The mutex is not recursive: `use` must not call with_zone or zone_offset_minutes. The result is
// returned by value, after which the zone may be replaced by another thread.
template<typename Use> auto with_zone(Use use)
{
    ZoneCache& cache = zone_cache();
    std::lock_guard lock(cache.mutex);
    icu::TimeZone& zone = current_zone(cache);
    return use(zone, cache);
}

double unix_ms(int64_t filetime)
{
    return double(unix_ms_from_filetime(filetime));
}

}

bool file_time_to_system_time(int64_t filetime, SystemTime& fields)
{
    if (filetime < 0)
        return false;
    int64_t days = filetime / s_ticks_per_day;
    int64_t rest = filetime % s_ticks_per_day;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civil_from_days(days + s_epoch_1601_days, year, month, day);
    // Checked before the fields are written, so a refused time leaves them untouched. The end of
    // the int64 range lies in 30828.
    if (year > 30827)
        return false;
    fields.year = uint16_t(year);
    fields.month = uint16_t(month);
    fields.day = uint16_t(day);
    // 1601-01-01 was a Monday.
    fields.day_of_week = uint16_t((days + 1) % 7);
    // Ticks below a millisecond are dropped, so a round trip rounds down to the whole millisecond.
    int64_t ms = rest / s_ticks_per_ms;
    fields.hour = uint16_t(ms / 3600000);
    fields.minute = uint16_t(ms / 60000 % 60);
    fields.second = uint16_t(ms / 1000 % 60);
    fields.milliseconds = uint16_t(ms % 1000);
    return true;
}

bool system_time_to_file_time(const SystemTime& fields, int64_t& filetime)
{
    // The month is tested before days_in_month uses it as an index. Refused fields leave
    // `filetime` as it was.
    if (fields.year < 1601 || fields.year > 30827 || fields.month < 1 || fields.month > 12 || fields.day < 1
        || fields.day > days_in_month(fields.year, fields.month) || fields.hour > 23 || fields.minute > 59
        || fields.second > 59 || fields.milliseconds > 999)
        return false;
    int64_t days = days_from_civil(fields.year, fields.month, fields.day) - s_epoch_1601_days;
    int64_t ms = ((int64_t(fields.hour) * 60 + fields.minute) * 60 + fields.second) * 1000 + fields.milliseconds;
    // 1601-01-02 00:00:00.001 is day 1 and 1 ms, so 864000010000. The end of year 30827 still fits
    // in int64.
    filetime = days * s_ticks_per_day + ms * s_ticks_per_ms;
    return filetime >= 0 && filetime <= s_max_filetime;
}

uint32_t get_time_zone_information(TimeZoneInformation& information)
{
    int64_t now = utc_filetime_now();
    return with_zone([&](icu::TimeZone& zone, ZoneCache& cache) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0;
        int32_t dst = 0;
        // `false` says that the time given is UTC, not local.
        zone.getOffset(unix_ms(now), false, raw, dst, status);
        if (U_FAILURE(status)) {
            raw = zone.getRawOffset();
            dst = 0;
        }
        const ZoneDaylight& daylight = zone_daylight(cache, zone);
        // ICU counts local time minus UTC and the bias is the reverse: an offset of 10800000 ms
        // gives -180.
        information.bias = -raw / 60000;
        information.standard_bias = 0;
        information.daylight_bias = -daylight.savings / 60000;
        if (!daylight.used && dst == 0)
            return TIME_ZONE_ID_UNKNOWN;
        if (dst != 0) {
            // The saving in force at this moment takes precedence over the zone's general one.
            information.daylight_bias = -dst / 60000;
            return TIME_ZONE_ID_DAYLIGHT;
        }
        return TIME_ZONE_ID_STANDARD;
    });
}

int32_t zone_offset_minutes(int64_t utc_filetime)
{
    return with_zone([&](icu::TimeZone& zone, ZoneCache&) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0;
        int32_t dst = 0;
        zone.getOffset(unix_ms(utc_filetime), false, raw, dst, status);
        if (U_FAILURE(status))
            return zone.getRawOffset() / 60000;
        return (raw + dst) / 60000;
    });
}

int64_t local_to_utc_filetime(int64_t local_filetime)
{
    constexpr int64_t ticks_per_minute = 600000000;
    // Two rounds settle on the offset in force at the instant; at a gap or
    // an overlap this gives one of the two neighbouring readings.
    int64_t guess = local_filetime - int64_t(zone_offset_minutes(local_filetime)) * ticks_per_minute;
    // Take a zone at +60 that goes to +120 at 01:00 UTC. Local 01:30 that day first reads 120 and
    // guesses 23:30; the offset there is 60, which gives 00:30 UTC.
    int64_t utc = local_filetime - int64_t(zone_offset_minutes(guess)) * ticks_per_minute;
    return utc;
}

}
