#pragma once
#include "host/pixel_surface.h"

#include <filesystem>
#include <memory>
#include <string>

// PNG files of pixel surfaces: screenshots of frames, and pictures that
// tests compare pixels with. RGB565 fields widen to 8 bits by repeating
// their top bits, so white stays white and a written file reads back the
// same pixels.
namespace host {

// False with a reason in `error` when the file cannot be written.
bool write_png(const PixelSurface& surface, const std::filesystem::path& path, std::string& error);

// Any PNG, its colours narrowed to RGB565 (alpha dropped). None with a
// reason when the file cannot be read or is not a PNG.
std::unique_ptr<PixelSurface> read_png(const std::filesystem::path& path, std::string& error);

}
