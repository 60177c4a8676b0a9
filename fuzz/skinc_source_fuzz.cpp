// A skin source is text that people write: any bytes must either be refused
// by skinc with the file and line, or compile into a skin that the program's
// reader loads with its pictures, and whose dump compiles back into the very
// same bytes.
#include "artwork.h"
#include "fuzz_check.h"
#include "skin/skin_image.h"
#include "skin_compiler.h"
#include "skin_dump.h"
#include "source_parser.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void check(bool condition, const char* what)
{
    fuzz_check(condition, "skin compiler", what);
}

// The pictures a source may name, beside it (the seeds name these).
struct FuzzPicture {
    const char* file;
    int32_t width;
    int32_t height;
};
constexpr FuzzPicture s_pictures[] = {
    { "back.bmp", 8, 8 },
    { "button.bmp", 16, 16 },
    { "icon.bmp", 3, 5 },
    { "row.bmp", 4, 1 },
};

fs::path s_folder;

void write_bytes(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

CompiledSkin compile(const fs::path& file, std::string_view text)
{
    return compile_skin(parse_skin_source(file, text), u"fuzz");
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (fs::temp_directory_path() / "pellora-skinc-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    s_folder = pattern;
    fs::create_directories(s_folder / "again" / "fuzz");
    for (const FuzzPicture& picture : s_pictures) {
        Artwork artwork { picture.width, picture.height, {} };
        for (int32_t i = 0; i < picture.width * picture.height; ++i)
            artwork.pixels.push_back(i % 3 == 0 ? key_colour : uint16_t(0x07E0 | solid_bit));
        write_bytes(s_folder / picture.file, bitmap_bytes(artwork));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CompiledSkin skin;
    try {
        skin = compile(s_folder / "fuzz.skin.txt", text);
    } catch (const SkincError& error) {
        check(std::string_view(error.what()).starts_with((s_folder / "fuzz.skin.txt").string()),
            "a refusal names the source");
        return 0;
    }

    SkinImage image;
    check(image.load(skin.bytes, u"fuzz.skin") == SkinImage::LoadResult::Loaded, "the reader refuses a compiled skin");
    std::vector<SkinPictureSize> sizes;
    std::vector<std::optional<ArtworkSize>> artwork_sizes;
    for (const CompiledPicture& picture : skin.pictures) {
        sizes.push_back({ picture.artwork.width, picture.artwork.height });
        artwork_sizes.push_back(ArtworkSize { picture.artwork.width, picture.artwork.height });
    }
    check(image.check_pictures(sizes, u"fuzz.skin"), "the reader refuses the pictures of a compiled skin");

    // The dump, beside the bitmaps the build would write, compiles back.
    fs::path again = s_folder / "again";
    for (const CompiledPicture& picture : skin.pictures)
        write_bytes(again / picture.output, bitmap_bytes(picture.artwork));
    std::string dumped = dump_skin(image, artwork_sizes, "fuzz");
    CompiledSkin back;
    try {
        back = compile(again / "fuzz.skin.txt", dumped);
    } catch (const SkincError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        check(false, "the dump of a compiled skin does not compile");
    }
    check(back.bytes == skin.bytes, "the dump compiles into other bytes");
    return 0;
}
