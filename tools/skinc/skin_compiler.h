#pragma once
#include "artwork.h"
#include "skin_source.h"

#include <filesystem>
#include <string>
#include <vector>

// A picture of a compiled skin: the name the skin stores for it (the
// program loads that name + ".bmp" from the skin's folder) and where below
// the output folder its bitmap goes.
struct CompiledPicture {
    std::u16string name;
    std::filesystem::path output;
    Artwork artwork;
};

struct CompiledSkin {
    std::vector<uint8_t> bytes;
    std::vector<CompiledPicture> pictures;
};

// Lays a source out as a binary skin. Pictures are read relative to the
// source file and stored as `skin_name`\<file stem>, their bitmaps going to
// <skin_name>/<file stem>.bmp. Throws SkincError ("FILE:LINE: node PATH: ...")
// for whatever the format cannot hold.
CompiledSkin compile_skin(const SkinSource& source, std::u16string_view skin_name);
