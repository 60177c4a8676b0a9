#pragma once
#include "skin/properties.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

// A phone of its own for one preview: a temporary, headless device with the
// asked screen, made current while the preview draws (the program's skin
// loader, pictures and fonts work on the current device), and removed with
// everything in it at the end.
class PreviewDevice {
public:
    PreviewDevice(int width, int height, int dpi);
    ~PreviewDevice();
    PreviewDevice(const PreviewDevice&) = delete;
    PreviewDevice& operator=(const PreviewDevice&) = delete;

    const ScreenMetrics& metrics() const { return m_metrics; }

    // The skin in `file` (a compiled .skin beside its picture folders, or a
    // source .skin.txt compiled here) loaded the way the program loads a
    // skin, with the language file's texts when one is given. One property
    // set per file and language. Throws SkincError with the program's own
    // one-line reason when the skin cannot be loaded.
    Properties& skin(const std::filesystem::path& file, const std::filesystem::path& language);

private:
    struct Installed {
        std::u16string device_path;
        std::filesystem::path native; // the same file on this computer
    };
    void load_language_file(Properties& properties, const std::filesystem::path& file);
    // Puts the skin and its pictures on the phone.
    Installed install(const std::filesystem::path& file);
    [[noreturn]] void explain_refusal(const std::filesystem::path& file, const Installed& installed);

    std::filesystem::path m_root;
    ScreenMetrics m_metrics;
    int m_installed = 0;
    std::map<std::pair<std::filesystem::path, std::filesystem::path>, std::unique_ptr<Properties>> m_skins;
};
