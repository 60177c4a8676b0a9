// device.ini is text that people edit: any bytes must either be refused with
// the line that is wrong or give settings that write back and read again as
// the same settings, the keys this build does not know included.
#include "fuzz_check.h"
#include "host/device.h"

#include <string_view>

namespace {

void check(bool condition, const char* what)
{
    fuzz_check(condition, "device.ini round trip", what);
}

bool same(const host::DeviceConfig& a, const host::DeviceConfig& b)
{
    return a.screen_width == b.screen_width && a.screen_height == b.screen_height && a.dpi == b.dpi
        && a.orientation == b.orientation && a.platform == b.platform && a.locale == b.locale
        && a.time_zone == b.time_zone && a.sip_height == b.sip_height && a.display == b.display
        && a.transport_delay == b.transport_delay && a.fail_numbers == b.fail_numbers && a.other_keys == b.other_keys;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    host::DeviceConfig first;
    std::string error;
    if (!host::parse_device_ini(text, first, error)) {
        check(error.starts_with("line "), "a refusal names its line");
        return 0;
    }
    std::string written = host::format_device_ini(first);
    host::DeviceConfig second;
    check(host::parse_device_ini(written, second, error), "what was written is refused when read again");
    check(same(first, second), "the settings changed on the way through the file");
    check(host::format_device_ini(second) == written, "writing what was read again changes the file");
    return 0;
}
