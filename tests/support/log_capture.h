#pragma once
#include "core/log.h"
#include "core/registry_access.h"
#include "host/text.h"
#include "support/temp_device.h"

#include <string>

// The program's log file (UTF-16LE after its byte order mark) as code units.
inline std::u16string log_units(const std::string& bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        units.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return units;
}

// Switches the program's log on for one test on a temporary device and
// reads back what it wrote, as UTF-8. The switch goes off again at the end,
// so the next test starts with a closed log.
class LogCapture {
public:
    explicit LogCapture(const TempDevice& device)
        : m_device(device)
    {
        reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 1);
        log();
    }
    ~LogCapture()
    {
        reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0);
        log();
    }

    std::string text() const
    {
        log().flush();
        return host::to_utf8(log_units(m_device.read_file("files/Temp/Pellora.exe.txt")));
    }

private:
    const TempDevice& m_device;
};
