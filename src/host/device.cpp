#include "host/device.h"

#include "host/ini_file.h"
#include "host/registry.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<Device> s_current;

// The phone's folders that exist on every device, below files/.
const char* const s_device_folders[] = {
    "Program Files/Pellora",
    "Temp",
    "Windows",
    "Windows/Start Menu",
    "Windows/Start Menu/Programs",
    "Windows/StartUp",
    "My Documents",
};

bool parse_int(std::string_view text, int& out)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

bool parse_double(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

std::vector<std::string> split_list(std::string_view text)
{
    std::vector<std::string> items;
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        size_t begin = item.find_first_not_of(" \t");
        if (begin == std::string_view::npos)
            continue;
        size_t end = item.find_last_not_of(" \t");
        items.emplace_back(item.substr(begin, end - begin + 1));
    }
    return items;
}

// Applies one known key; false with the reason when the value is not valid.
// Unknown keys answer true and are kept.
bool apply_key(DeviceConfig& config, const IniEntry& entry, std::string& reason)
{
    const std::string& key = entry.key;
    const std::string& value = entry.value;
    auto bounded_int = [&](int& field, int low, int high) {
        if (parse_int(value, field) && field >= low && field <= high)
            return true;
        reason = key + " must be a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    };
    if (key == "screen_width")
        return bounded_int(config.screen_width, 1, 16384);
    if (key == "screen_height")
        return bounded_int(config.screen_height, 1, 16384);
    if (key == "dpi")
        return bounded_int(config.dpi, 1, 2400);
    if (key == "sip_height")
        return bounded_int(config.sip_height, 0, 16384);
    if (key == "orientation") {
        if (parse_int(value, config.orientation) && config.orientation % 90 == 0 && config.orientation >= 0
            && config.orientation < 360)
            return true;
        reason = "orientation must be 0, 90, 180 or 270";
        return false;
    }
    if (key == "platform") {
        config.platform = value;
        if (value == "PocketPC" || value == "SmartPhone")
            return true;
        reason = "platform must be PocketPC or SmartPhone";
        return false;
    }
    if (key == "display") {
        config.display = value;
        if (value == "sdl" || value == "headless")
            return true;
        reason = "display must be sdl or headless";
        return false;
    }
    if (key == "locale" || key == "time_zone") {
        if (value.empty()) {
            reason = key + " must not be empty";
            return false;
        }
        (key == "locale" ? config.locale : config.time_zone) = value;
        return true;
    }
    if (key == "transport_delay") {
        if (parse_double(value, config.transport_delay) && config.transport_delay >= 0)
            return true;
        reason = "transport_delay must be a number of seconds, 0 or more";
        return false;
    }
    if (key == "fail_numbers") {
        config.fail_numbers = split_list(value);
        return true;
    }
    config.other_keys.emplace_back(key, value);
    return true;
}

bool write_file_atomically(const fs::path& path, const std::string& bytes, std::string& error)
{
    fs::path temporary = path;
    temporary += ".tmp." + std::to_string(getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + temporary.string();
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool read_whole_file(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return !in.bad();
}

bool make_layout(const fs::path& dir, std::string& error)
{
    std::error_code code;
    for (const char* folder : s_device_folders) {
        fs::create_directories(dir / "files" / folder, code);
        if (code) {
            error = "cannot create " + (dir / "files" / folder).string() + ": " + code.message();
            return false;
        }
    }
    fs::path run = dir / "run";
    fs::create_directories(run, code);
    if (code || ::chmod(run.c_str(), 0700) != 0) {
        error = "cannot create " + run.string();
        return false;
    }
    return true;
}

}

bool parse_device_ini(std::string_view text, DeviceConfig& config, std::string& error)
{
    std::vector<IniEntry> entries;
    if (!parse_ini(text, entries, error))
        return false;
    DeviceConfig parsed;
    for (const IniEntry& entry : entries) {
        std::string reason;
        if (!apply_key(parsed, entry, reason)) {
            error = "line " + std::to_string(entry.line) + ": " + reason;
            return false;
        }
    }
    config = std::move(parsed);
    return true;
}

std::string format_device_ini(const DeviceConfig& config)
{
    std::ostringstream out;
    char delay[64];
    std::snprintf(delay, sizeof delay, "%g", config.transport_delay);
    std::string numbers;
    for (const std::string& number : config.fail_numbers)
        numbers += (numbers.empty() ? "" : ",") + number;
    out << "# The emulated phone. Edit with care; `phone init` wrote this file.\n"
        << "screen_width = " << config.screen_width << "\n"
        << "screen_height = " << config.screen_height << "\n"
        << "dpi = " << config.dpi << "\n"
        << "orientation = " << config.orientation << "\n"
        << "platform = " << config.platform << "\n"
        << "locale = " << config.locale << "\n"
        << "time_zone = " << config.time_zone << "\n"
        << "sip_height = " << config.sip_height << "\n"
        << "display = " << config.display << "\n"
        << "transport_delay = " << delay << "\n"
        << "fail_numbers = " << numbers << "\n";
    for (const auto& [key, value] : config.other_keys)
        out << key << " = " << value << "\n";
    return out.str();
}

Device::Device(fs::path root, DeviceConfig config)
    : m_root(std::move(root))
    , m_config(std::move(config))
{
}

bool Device::create(const fs::path& dir, const DeviceConfig& config, std::string& error)
{
    // Check the settings by the same rules that open() applies.
    DeviceConfig check;
    if (!parse_device_ini(format_device_ini(config), check, error))
        return false;
    std::error_code code;
    fs::create_directories(dir, code);
    if (code) {
        error = "cannot create " + dir.string() + ": " + code.message();
        return false;
    }
    if (!make_layout(dir, error))
        return false;
    if (!write_file_atomically(dir / "device.ini", format_device_ini(config), error))
        return false;
    if (!fs::exists(dir / "registry.reg", code))
        return write_file_atomically(dir / "registry.reg", "REGEDIT4\n\n", error);
    return true;
}

Device* Device::open(const fs::path& dir, std::string& error)
{
    std::error_code code;
    fs::path root = fs::absolute(dir, code);
    if (code || !fs::is_directory(root, code)) {
        error = "no device at " + dir.string();
        return nullptr;
    }
    root = fs::weakly_canonical(root, code);
    std::string text;
    if (!read_whole_file(root / "device.ini", text)) {
        error = "not a device (no device.ini): " + dir.string();
        return nullptr;
    }
    DeviceConfig config;
    std::string reason;
    if (!parse_device_ini(text, config, reason)) {
        error = (root / "device.ini").string() + ": " + reason;
        return nullptr;
    }
    if (!make_layout(root, error))
        return nullptr;
    s_current.reset(new Device(root, std::move(config)));
    s_current->m_real_files = fs::canonical(s_current->files_dir(), code);
    if (code)
        s_current->m_real_files.clear();
    Registry::note_change();
    return s_current.get();
}

Device* Device::current()
{
    return s_current.get();
}

Device& Device::the()
{
    if (!s_current) {
        std::fputs("host: no device is open\n", stderr);
        std::abort();
    }
    return *s_current;
}

void Device::close()
{
    s_current.reset();
    Registry::note_change();
}

fs::path Device::default_dir()
{
    if (const char* device = std::getenv("PELLORA_DEVICE"); device && *device)
        return device;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "pellora" / "device";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "pellora" / "device";
}

bool Device::set_config(const DeviceConfig& config, std::string& error)
{
    DeviceConfig check;
    if (!parse_device_ini(format_device_ini(config), check, error))
        return false;
    if (!write_file_atomically(ini_path(), format_device_ini(config), error))
        return false;
    m_config = config;
    return true;
}

}
