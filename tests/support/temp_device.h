#pragma once
#include "host/device.h"

#include <filesystem>
#include <string>
#include <string_view>

// A fresh emulated phone in a temporary directory for one test: created with
// transport_delay 0 (so sent SMS move on at once), made the current device,
// and removed with everything in it at the end.
//
//     TempDevice device;                       // defaults
//     TempDevice device([](host::DeviceConfig& c) { c.platform = "SmartPhone"; });
class TempDevice {
public:
    TempDevice();
    template<typename Configure> explicit TempDevice(Configure configure)
    {
        host::DeviceConfig config = default_config();
        configure(config);
        make(config);
    }
    ~TempDevice();
    TempDevice(const TempDevice&) = delete;
    TempDevice& operator=(const TempDevice&) = delete;

    static host::DeviceConfig default_config();

    host::Device& device() const { return *m_device; }
    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path files() const { return m_root / "files"; }
    // The host path of a device path such as "\\Temp\\x.txt" (no case folding).
    std::filesystem::path native(std::string_view device_path) const;

    // Writes or reads a whole host file (relative to the device root or absolute).
    void write_file(const std::filesystem::path& path, std::string_view bytes) const;
    std::string read_file(const std::filesystem::path& path) const;

    // Closes and opens the device again (after device.ini was changed).
    void reopen();

private:
    void make(const host::DeviceConfig& config);

    std::filesystem::path m_root;
    host::Device* m_device = nullptr;
};
