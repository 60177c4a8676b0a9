#include "host/device.h"

#include "host/device_files.h"
#include "host/files.h"
#include "host/ini_file.h"
#include "host/process.h"
#include "host/registry.h"
#include "host/text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// What a device directory holds; everything else in it is the user's own.
const std::vector<const char*> s_device_entries
    = { "device.ini", "registry.reg", "registry.reg.lock", "store.db", "store.db-wal", "store.db-shm", "files", "run" };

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
        // The blanks a value loses at its ends when it is read: an item must
        // read back the same wherever it stands in the list.
        item = trim_blanks(item);
        if (!item.empty())
            items.emplace_back(item);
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

// Reads device.ini; false with the path and the system's reason (a folder
// at its place is no settings file).
bool read_settings(const fs::path& file, std::string& bytes, std::string& error)
{
    int code = 0;
    if (read_native_file(file, bytes, code))
        return true;
    error = code == ENOENT ? "not a device (no device.ini): " + file.parent_path().string()
                           : "cannot read " + file.string() + ": " + std::strerror(code);
    return false;
}

// Makes the missing folders of `relative` below `dir` one part at a time
// (0700), never through a link: a link on the way stays as it is, and the
// file lookup refuses paths through it. A read-only device keeps what it has.
bool make_folders(const fs::path& dir, const fs::path& relative, std::string& error)
{
    fs::path path = dir;
    for (const fs::path& part : relative) {
        path /= part;
        struct stat info { };
        if (::lstat(path.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            if (S_ISLNK(info.st_mode))
                return true;
            error = "cannot create " + path.string() + ": " + std::strerror(EEXIST);
            return false;
        }
        if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        if (errno == EROFS)
            return true;
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// run/ holds the single-instance locks and the window sockets: it must be
// this user's own folder, 0700. A link or somebody else's folder is refused;
// its mode is changed only through a descriptor of the folder itself, so a
// link swapped in cannot have its target changed.
bool check_run_folder(const fs::path& run, std::string& error)
{
    if (::mkdir(run.c_str(), 0700) != 0 && errno != EEXIST && errno != EROFS) {
        error = "cannot create " + run.string() + ": " + std::strerror(errno);
        return false;
    }
    int fd = ::open(run.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return true; // a read-only device without one: nothing can run there anyway
    if (fd < 0) {
        struct stat info { };
        bool link = ::lstat(run.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        error = "refused " + run.string() + ": " + (link ? std::string("it is a symbolic link") : std::strerror(errno));
        return false;
    }
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && info.st_uid != ::geteuid()) {
        error = "refused " + run.string() + ": it belongs to " + describe_user(info.st_uid) + ", not to "
            + describe_user(::geteuid());
        ok = false;
    } else if (ok && (info.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0 && errno != EROFS) {
        error = "cannot make " + run.string() + " private: " + std::strerror(errno);
        ok = false;
    } else if (!ok) {
        error = "cannot use " + run.string() + ": " + std::strerror(errno);
    }
    ::close(fd);
    return ok;
}

bool make_layout(const fs::path& dir, std::string& error)
{
    for (const char* folder : s_device_folders) {
        if (!make_folders(dir, fs::path("files") / folder, error))
            return false;
    }
    return check_run_folder(dir / "run", error);
}

// Group and other bits off the device folder and what the device keeps in
// it; other files a user put there are left alone.
int make_device_private(const fs::path& dir)
{
    int changed = make_private(dir, false);
    for (const char* entry : s_device_entries)
        changed += make_private(dir / entry, true);
    return changed;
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
    // The shortest text that reads back as the same number: writing the
    // settings again must not round the delay.
    char delay[64];
    auto written = std::to_chars(delay, delay + sizeof delay - 1, config.transport_delay);
    *written.ptr = '\0';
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
    if (dir.has_parent_path())
        fs::create_directories(dir.parent_path(), code);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    make_device_private(dir);
    if (!make_layout(dir, error))
        return false;
    if (!replace_file(dir / "device.ini", format_device_ini(config), error))
        return false;
    if (!fs::exists(dir / "registry.reg", code))
        return replace_file(dir / "registry.reg", "REGEDIT4\n\n", error);
    return true;
}

const std::vector<const char*>& Device::entries()
{
    return s_device_entries;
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
    if (!read_settings(root / "device.ini", text, error))
        return nullptr;
    DeviceConfig config;
    std::string reason;
    if (!parse_device_ini(text, config, reason)) {
        error = (root / "device.ini").string() + ": " + reason;
        return nullptr;
    }
    if (!make_layout(root, error))
        return nullptr;
    int tightened = make_device_private(root);
    s_current.reset(new Device(root, std::move(config)));
    s_current->m_tightened = tightened;
    // Empty when the folder cannot be resolved.
    s_current->m_real_files = fs::canonical(s_current->files_dir(), code);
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
    if (!replace_file(ini_path(), format_device_ini(config), error))
        return false;
    m_config = config;
    return true;
}

}
