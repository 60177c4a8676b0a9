#pragma once
#include "core/registry_access.h"
#include "host/text.h"
#include "lang/language_choice.h"
#include "support/temp_device.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

// A language file's bytes: UTF-16LE after the byte order mark.
inline std::string utf16_file(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

// A fixture file of tests/lang/data, as bytes.
inline std::string fixture_bytes(std::string_view name)
{
    std::ifstream in(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/lang/data" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << "missing fixture " << name;
    return bytes.str();
}

// A phone of one locale whose program folder receives language files.
class LanguageDevice {
public:
    explicit LanguageDevice(std::string locale = "ru_RU")
        : m_device([&](host::DeviceConfig& config) { config.locale = locale; })
    {
    }

    std::filesystem::path app() const { return m_device.files() / "Program Files" / "Pellora"; }

    void put(std::string_view name, std::string_view bytes) const { m_device.write_file(app() / name, bytes); }
    // A UTF-16 file whose `Name` is its own name, so a test sees which loaded.
    void put_language(std::string_view file) const
    {
        std::string name(file.substr(0, file.find('.')));
        put(file, utf16_file(u"Name=" + host::to_utf16(name) + u"\r\nCancel=Cancel " + host::to_utf16(name) + u"\r\n"));
    }

    void set_language_value(std::u16string_view name) const
    {
        ASSERT_TRUE(reg_write_string(product_key(u"Pellora"), u"Language", name));
    }
    std::optional<std::u16string> language_value() const
    {
        std::u16string value;
        if (!reg_read_string(product_key(u"Pellora"), u"Language", value))
            return std::nullopt;
        return value;
    }

    const TempDevice& device() const { return m_device; }

private:
    TempDevice m_device;
};
