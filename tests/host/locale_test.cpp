/*
 * Formats a fixed moment through the host's locale functions and compares text, language id and
 * code page with what a temporary device's locale should give, then checks buffer sizes, failures
 * and conversion from code pages. The tests build their TempDevice before calling the host, since
 * the expected results depend on its locale. Two helpers turn a counted UTF-16 result into UTF-8,
 * or into "(failed)" when the count is zero.
 */
#include "host/faults.h"
#include "host/locale.h"
#include "host/text.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>

namespace {

host::SystemTime march_7_2008()
{
    host::SystemTime time;
    time.year = 2008;
    time.month = 3;
    time.day = 7;
    // That day was a Friday, which is 5 when Sunday counts as 0.
    time.day_of_week = 5;
    time.hour = 14;
    time.minute = 5;
    // 33 occurs in no other field, so finding it in formatted text means the seconds were printed.
    time.second = 33;
    return time;
}

std::string time_text(uint32_t flags, const host::SystemTime& time)
{
    char16_t buffer[64];
    int written = host::get_time_format(flags, time, buffer, 64);
    // The count includes the terminator: "14:05" gives 6, of which 5 are kept. Zero must be caught
    // first, as 0 - 1 cast to size_t would be a huge length.
    return written > 0 ? host::to_utf8(std::u16string(buffer, size_t(written - 1))) : "(failed)";
}

std::string date_text(uint32_t flags, const host::SystemTime& time)
{
    char16_t buffer[64];
    int written = host::get_date_format(flags, time, buffer, 64);
    return written > 0 ? host::to_utf8(std::u16string(buffer, size_t(written - 1))) : "(failed)";
}

TEST(Locale, FormatsInTheDeviceLocale)
{
    struct Case {
        const char* locale;
        const char* time;
        const char* date;
        uint16_t lang_id;
        uint32_t code_page;
    };
    const Case cases[] = {
        { "ru_RU", "14:05", "07.03.2008", 0x0419, 1251 },
        { "de_DE", "14:05", "07.03.08", 0x0407, 1252 },
        { "en_GB", "14:05", "07/03/2008", 0x0809, 1252 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The device lives for one iteration, so a row never runs on the previous row's locale.
        TempDevice device([&](host::DeviceConfig& config) { config.locale = c.locale; });
        EXPECT_EQ(host::locale_name(), c.locale);
        EXPECT_EQ(time_text(host::TIME_NOSECONDS, march_7_2008()), c.time);
        EXPECT_EQ(date_text(host::DATE_SHORTDATE, march_7_2008()), c.date);
        EXPECT_EQ(host::user_default_lang_id(), c.lang_id);
        EXPECT_EQ(host::ansi_code_page(), c.code_page);
    }
}

TEST(Locale, USEnglishUsesItsOwnForms)
{
    TempDevice device([](host::DeviceConfig& config) { config.locale = "en_US"; });
    std::string time = time_text(host::TIME_NOSECONDS, march_7_2008());
    // Comparing four characters and searching for PM separately leaves the separator between them
    // open.
    EXPECT_EQ(time.substr(0, 4), "2:05");
    EXPECT_NE(time.find("PM"), std::string::npos);
    EXPECT_EQ(time.find("33"), std::string::npos) << "no seconds";
    EXPECT_NE(time_text(0, march_7_2008()).find("33"), std::string::npos) << "seconds unless asked not to";
    EXPECT_EQ(date_text(host::DATE_SHORTDATE, march_7_2008()), "3/7/08");
    EXPECT_EQ(host::user_default_lang_id(), 0x0409);
}

TEST(Locale, FollowsTheBufferRules)
{
    TempDevice device;
    host::SystemTime time = march_7_2008();
    EXPECT_EQ(host::get_date_format(host::DATE_SHORTDATE, time, nullptr, 0), 11) << "the size needed";
    // Ten units would hold the text "07.03.2008" but not its terminator.
    char16_t small[10];
    EXPECT_EQ(host::get_date_format(host::DATE_SHORTDATE, time, small, 10), 0) << "does not fit";
    char16_t exact[11];
    EXPECT_EQ(host::get_date_format(host::DATE_SHORTDATE, time, exact, 11), 11);
    // Building the string from the bare pointer also relies on the terminator having been written.
    EXPECT_EQ(std::u16string(exact), u"07.03.2008");
    host::SystemTime bad = time;
    bad.month = 13;
    EXPECT_EQ(host::get_date_format(host::DATE_SHORTDATE, bad, exact, 11), 0);
    host::inject_fault("locale.get_time_format", 1);
    EXPECT_EQ(time_text(host::TIME_NOSECONDS, time), "(failed)");
    host::clear_faults();
}

TEST(Locale, ConvertsFromTheAnsiCodePage)
{
    TempDevice device;
    // CP_ACP resolves to the default device's code page, here 1251, where 0xCF is П.
    EXPECT_EQ(host::multi_byte_to_wide(host::CP_ACP, "\xCF\xF0\xE8\xE2\xE5\xF2"), u"Привет");
    EXPECT_EQ(host::multi_byte_to_wide(1252, "caf\xE9"), u"café");
    EXPECT_EQ(host::multi_byte_to_wide(65001, "\xD0\x94"), u"Д");
    EXPECT_EQ(host::multi_byte_to_wide(12345, "abc"), u"") << "an unknown code page";
    EXPECT_EQ(host::multi_byte_to_wide(1251, ""), u"");
}

}
