#pragma once
#include "host/device.h"
#include "host/store_admin.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// A fresh headless device in a temporary folder, current for the life of the
// object and removed with it. A benchmark cannot run without one, so a failure
// ends the program with the reason.
class BenchDevice {
public:
    enum class Store { None, Empty };

    explicit BenchDevice(const char* program, Store store = Store::None)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellora-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fail(program, "no temporary folder");
        m_root = pattern;
        std::string error;
        host::DeviceConfig config;
        config.display = "headless";
        config.transport_delay = 0;
        if (!host::Device::create(m_root, config, error) || !host::Device::open(m_root, error))
            fail(program, error);
        if (store == Store::Empty && !host::StoreAdmin::create(m_root / "store.db", error))
            fail(program, error);
    }

    ~BenchDevice()
    {
        host::Device::close();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    const std::filesystem::path& root() const { return m_root; }

private:
    [[noreturn]] static void fail(const char* program, const std::string& why)
    {
        std::fprintf(stderr, "%s: no device: %s\n", program, why.c_str());
        std::exit(1);
    }

    std::filesystem::path m_root;
};

}
