/*
 * Creates an emulated phone in a new temporary directory, opens it and deletes the directory on
 * destruction. Construction goes through make, which creates the device and leaves the opening to
 * reopen. A failed set-up aborts the process, since the other methods rely on a valid m_device.
 */
#include "support/temp_device.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

TempDevice::TempDevice()
{
    make(default_config());
}

TempDevice::~TempDevice()
{
    // Another device may have become current since; that one must stay open.
    if (host::Device::current() == m_device)
        host::Device::close();
    // With an error code remove_all reports a failed removal without throwing a filesystem error
    // out of the destructor.
    std::error_code error;
    fs::remove_all(m_root, error);
}

host::DeviceConfig TempDevice::default_config()
{
    host::DeviceConfig config;
    config.transport_delay = 0;
    config.display = "headless";
    return config;
}

void TempDevice::make(const host::DeviceConfig& config)
{
    std::string pattern = (fs::temp_directory_path() / "pellora-device-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary directory";
        std::abort();
    }
    m_root = pattern;
    std::string error;
    if (!host::Device::create(m_root, config, error)) {
        ADD_FAILURE() << "cannot create the device: " << error;
        std::abort();
    }
    reopen();
}

void TempDevice::reopen()
{
    std::string error;
    m_device = host::Device::open(m_root, error);
    if (!m_device) {
        ADD_FAILURE() << "cannot open the device: " << error;
        std::abort();
    }
    m_root = m_device->root();
}

fs::path TempDevice::native(std::string_view device_path) const
{
    std::string relative(device_path);
    for (char& c : relative) {
        if (c == '\\')
            c = '/';
    }
    // Joining a path with an absolute one would drop files(). "\\Temp\\x.txt" becomes
    // "/Temp/x.txt", then "Temp/x.txt", and so lands under files().
    while (!relative.empty() && relative.front() == '/')
        relative.erase(relative.begin());
    return files() / relative;
}

void TempDevice::write_file(const fs::path& path, std::string_view bytes) const
{
    fs::path full = path.is_absolute() ? path : m_root / path;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this check also reports a file
    // that could not be opened.
    if (!out)
        ADD_FAILURE() << "cannot write " << full;
}

// A file that cannot be opened reads as an empty string, without a test failure.
std::string TempDevice::read_file(const fs::path& path) const
{
    fs::path full = path.is_absolute() ? path : m_root / path;
    std::ifstream in(full, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
