#pragma once
#include "host/text.h"
#include "shell/screen_metrics.h"
#include "skin/properties.h"
#include "support/child_process.h"
#include "support/temp_device.h"
#include "widgets/element_types.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The program's three skins as it meets them: each source compiled by
// skinc into the program's skins folder of a temporary phone, then loaded
// with its pictures by the program's own loader, with the element kinds
// the screen layer registers.
class SkinsTest : public ::testing::Test {
protected:
    static constexpr const char* s_skins[] = { "default", "alert", "splash" };

    static std::filesystem::path source_of(const std::string& skin)
    {
        return std::filesystem::path(PELLORA_SOURCE_DIR) / "skins" / skin / (skin + ".skin.txt");
    }

    void SetUp() override
    {
        register_element_types();
        std::filesystem::path bin = m_device.native("\\Program Files\\Pellora\\skins\\bin");
        std::filesystem::create_directories(bin);
        for (const char* skin : s_skins) {
            ProgramResult built = run_program(
                { PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", source_of(skin).string(), bin.string() });
            ASSERT_TRUE(built.end.ok()) << skin << ": " << built.err;
        }
    }
    void TearDown() override
    {
        m_loaded.clear();
        unregister_element_types();
    }

    static ScreenMetrics screen(int width, int height, int dpi)
    {
        ScreenMetrics metrics;
        metrics.screen_width = metrics.client_width = width;
        metrics.screen_height = metrics.client_height = height;
        metrics.dpi = dpi;
        return metrics;
    }

    // The skin loaded as the program loads it, for a screen of this dpi.
    Properties& load(const std::string& skin, int dpi)
    {
        auto properties = std::make_unique<Properties>();
        std::u16string path = u"%app_path%\\skins\\bin\\" + host::to_utf16(skin) + u".skin";
        EXPECT_TRUE(properties->load_skin(path, screen(dpi >= 192 ? 480 : 240, dpi >= 192 ? 640 : 320, dpi)))
            << skin << " at " << dpi << " dpi";
        m_loaded.push_back(std::move(properties));
        return *m_loaded.back();
    }

    TempDevice m_device;
    std::vector<std::unique_ptr<Properties>> m_loaded;
};
