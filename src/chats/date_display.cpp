#include "chats/date_display.h"

#include "host/locale.h"

namespace {

// The phone's formatting calls get a fixed buffer; a text that does not fit
// fails the call and gives no text at all.
constexpr int s_buffer_units = 64;

std::u16string text_of(const char16_t* buffer, int written)
{
    if (written <= 0)
        return {};
    return std::u16string(buffer, size_t(written - 1));
}

void append_two_digits(std::u16string& text, int value)
{
    if (value >= 1 && value <= 9)
        text += u'0';
    std::string digits = std::to_string(value);
    text.append(digits.begin(), digits.end());
}

}

std::u16string format_time(const MessageTime& time)
{
    char16_t buffer[s_buffer_units];
    int written = host::get_time_format(host::TIME_NOSECONDS, time.system_time(), buffer, s_buffer_units);
    return text_of(buffer, written);
}

std::u16string format_date(const MessageTime& time)
{
    char16_t buffer[s_buffer_units];
    int written = host::get_date_format(host::DATE_SHORTDATE, time.system_time(), buffer, s_buffer_units);
    return text_of(buffer, written);
}

std::u16string day_month(const MessageTime& time)
{
    std::u16string text;
    append_two_digits(text, time.system_time().day);
    text += u'.';
    append_two_digits(text, time.system_time().month);
    return text;
}
