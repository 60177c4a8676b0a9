#include "host/device.h"
#include "draw/load_565.h"
#include "draw/render_surface.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Feeds arbitrary bytes to the bitmap loader as a skin picture and draws
// what it accepts, so a size the header lies about shows up here.
namespace {

// The device lives in a temporary folder for the whole run; the path is
// never destroyed, so the exit handler that removes the folder can use it.
const std::filesystem::path& device_root()
{
    static const std::filesystem::path* s_root = [] {
        auto* root = new std::filesystem::path(
            std::filesystem::temp_directory_path() / ("pellora-fuzz-load565-" + std::to_string(::getpid())));
        std::string error;
        host::DeviceConfig config;
        config.display = "headless";
        if (!host::Device::create(*root, config, error) || !host::Device::open(*root, error)) {
            std::fprintf(stderr, "cannot make the fuzz device: %s\n", error.c_str());
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(device_root(), ignored);
        });
        return root;
    }();
    return *s_root;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::filesystem::path file = device_root() / "files" / "Temp" / "fuzz.bmp";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    RefPtr<Picture> slot;
    PictureRef ref = load_565(u"\\Temp\\fuzz", slot);
    RenderSurface target;
    target.recreate({ 64, 64 });
    ref.mid_start = { 1, 1 };
    ref.mid_end = { ref.end.x - 1, ref.end.y - 1 };
    draw_ref(ref, target, { -3, -3 }, { 70, 70 }, CopyOp());
    return 0;
}
