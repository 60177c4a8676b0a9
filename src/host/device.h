#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The emulated phone is a directory:
//
//     DIR/device.ini     its settings (DeviceConfig), `key = value` lines
//     DIR/registry.reg   the registry, REGEDIT4 text
//     DIR/store.db       the message store and contacts
//     DIR/files/         the phone's file system
//     DIR/run/           instance locks and window sockets
//
// All of it is private to its owner: folders 0700, files 0600.
//
// A process works on one device at a time, the current one.
namespace host {

struct DeviceConfig {
    int screen_width = 480;
    int screen_height = 640;
    int dpi = 192;
    int orientation = 0; // degrees: 0, 90, 180 or 270
    std::string platform = "PocketPC"; // or "SmartPhone"
    std::string locale = "ru_RU";
    std::string time_zone = "Europe/Moscow";
    int sip_height = 0; // 0: derived from the screen
    std::string display = "sdl"; // or "headless"
    double transport_delay = 2; // seconds an outgoing SMS waits in the outbox
    std::vector<std::string> fail_numbers; // numbers whose SMS are not delivered

    // Keys of device.ini that this build does not know, kept so that writing
    // the file again loses nothing.
    std::vector<std::pair<std::string, std::string>> other_keys;

    bool smartphone() const { return platform == "SmartPhone"; }
    bool headless() const { return display == "headless"; }
};

// device.ini as text and back. parse_device_ini answers false with
// "line N: ..." in `error` for a line that is not `key = value`, a known key
// with a bad value; comments start with # or ;.
bool parse_device_ini(std::string_view text, DeviceConfig& config, std::string& error);
std::string format_device_ini(const DeviceConfig& config);

class Device {
public:
    // Makes the directory layout and writes device.ini and an empty registry.
    // The directory may exist; files already in it are left alone except
    // device.ini, which is written anew.
    static bool create(const std::filesystem::path& dir, const DeviceConfig& config, std::string& error);

    // Reads device.ini and makes the device current (closing the previous
    // one). Answers nullptr with a reason when the directory is not a device,
    // or when its run/ is a link or another user's. A read-only device opens.
    static Device* open(const std::filesystem::path& dir, std::string& error);

    // The entries of a device directory (device.ini, registry.reg, store.db
    // and its journals, files, run); anything else there is the user's own.
    static const std::vector<const char*>& entries();

    static Device* current();
    // The current device; only for code that runs after a device was opened.
    static Device& the();
    static void close();

    // --device DIR, else $PELLORA_DEVICE, else $XDG_DATA_HOME/pellora/device
    // (~/.local/share when XDG_DATA_HOME is unset or empty).
    static std::filesystem::path default_dir();

    const DeviceConfig& config() const { return m_config; }
    // How many entries open() found readable by others and made private
    // (the device and everything in it belong to its owner alone).
    int tightened() const { return m_tightened; }
    // Writes device.ini again with `config` (for tools that change settings).
    bool set_config(const DeviceConfig& config, std::string& error);

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path files_dir() const { return m_root / "files"; }
    // files_dir with every link resolved, as found when the device was
    // opened (every file path is checked against it); empty when it could
    // not be resolved then.
    const std::filesystem::path& real_files_dir() const { return m_real_files; }
    std::filesystem::path run_dir() const { return m_root / "run"; }
    std::filesystem::path registry_path() const { return m_root / "registry.reg"; }
    std::filesystem::path store_path() const { return m_root / "store.db"; }
    std::filesystem::path ini_path() const { return m_root / "device.ini"; }

private:
    Device(std::filesystem::path root, DeviceConfig config);

    std::filesystem::path m_root;
    std::filesystem::path m_real_files;
    DeviceConfig m_config;
    int m_tightened = 0;
};

}
