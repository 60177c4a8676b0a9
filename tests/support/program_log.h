#pragma once
#include "core/log.h"
#include "host/registry.h"
#include "host/text.h"
#include "support/log_capture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The program's log on a test device, read back in pieces: what was written
// since the last look.
class ProgramLog {
public:
    // The log's sink stays open across devices while the switch does not
    // change: switching it off and on again opens the current device's file.
    void restart()
    {
        host::Registry& registry = host::Registry::the();
        registry.set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(0));
        log();
        registry.set(host::RegRoot::CurrentUser, u"Software\\Korvane", u"Log", host::RegValue::number(1));
        log();
        m_seen = 0;
    }

    // The text of `file` written since the last call, as UTF-8.
    std::string take(const std::filesystem::path& file)
    {
        log().flush();
        std::string all = read(file);
        std::string fresh = all.size() >= m_seen ? all.substr(m_seen) : all;
        m_seen = all.size();
        return fresh;
    }

    // A whole log file (UTF-16 after its byte order mark) as UTF-8.
    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return host::to_utf8(log_units(bytes.str()));
    }

private:
    size_t m_seen = 0;
};
