// skinc: compiles skin sources into the program's binary skins and prints
// binary skins back as sources.
#include "artwork.h"
#include "skin/skin_image.h"
#include "skin_compiler.h"
#include "skin_dump.h"
#include "source_parser.h"
#include "text_codec.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const usage = "usage: skinc build SOURCE OUTDIR [--name NAME]\n"
                          "       skinc dump FILE.skin\n"
                          "\n"
                          "build  compiles SOURCE (a skin source, see tools/skinc/README.md) into OUTDIR/NAME.skin\n"
                          "       and its pictures into OUTDIR/NAME/*.bmp. NAME defaults to the source's file name\n"
                          "       without \".skin.txt\".\n"
                          "dump   prints a binary skin as source text, read by the program's own skin reader.\n";

// For the reader's messages; a path that is not UTF-8 is shown byte by byte.
std::u16string shown_path(const fs::path& file)
{
    std::string bytes = file.string();
    std::u16string text;
    if (!utf8_to_utf16(bytes, text))
        text.assign(bytes.begin(), bytes.end());
    return text;
}

bool read_bytes(const fs::path& file, std::vector<uint8_t>& bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Through a temporary file, so that a build that stops half way leaves no
// half-written skin or picture behind.
void write_bytes(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    fs::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            throw SkincError(file.string() + ": cannot be written");
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error)
        throw SkincError(file.string() + ": cannot be written: " + error.message());
}

std::u16string default_name(const fs::path& source)
{
    std::string name = source.filename().string();
    const std::string suffix = ".skin.txt";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    else
        name = source.stem().string();
    std::u16string text;
    if (!utf8_to_utf16(name, text))
        throw SkincError(source.string() + ": the file name is not UTF-8; give --name");
    return text;
}

// The compiled bytes go through the program's reader before anything is
// written: a skin that skinc writes is one the program accepts.
void check_with_reader(const fs::path& source, const CompiledSkin& skin)
{
    SkinImage image;
    std::u16string name = shown_path(source);
    if (image.load(skin.bytes, name) != SkinImage::LoadResult::Loaded)
        throw SkincError(source.string()
            + ": internal error: the skin reader refuses the result: " + utf16_to_utf8(image.problem()));
    std::vector<SkinPictureSize> sizes;
    for (const CompiledPicture& picture : skin.pictures)
        sizes.push_back({ picture.artwork.width, picture.artwork.height });
    if (!image.check_pictures(sizes, name))
        throw SkincError(source.string()
            + ": internal error: the skin reader refuses the pictures: " + utf16_to_utf8(image.problem()));
}

int build(const fs::path& source_file, const fs::path& out_dir, std::u16string name)
{
    std::vector<uint8_t> text;
    if (!read_bytes(source_file, text))
        throw SkincError(source_file.string() + ": cannot be read");
    if (name.empty())
        name = default_name(source_file);
    if (name.find_first_of(u"/\\") != std::u16string::npos || name == u"." || name == u"..")
        throw SkincError(source_file.string() + ": the skin name " + utf16_to_utf8(name) + " cannot be a path");
    SkinSource source
        = parse_skin_source(source_file, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    CompiledSkin skin = compile_skin(source, name);
    check_with_reader(source_file, skin);
    std::error_code error;
    fs::create_directories(out_dir / utf16_to_utf8(name), error);
    if (error)
        throw SkincError(out_dir.string() + ": cannot be created: " + error.message());
    for (const CompiledPicture& picture : skin.pictures)
        write_bytes(out_dir / picture.output, bitmap_bytes(picture.artwork));
    write_bytes(out_dir / (utf16_to_utf8(name) + ".skin"), skin.bytes);
    return 0;
}

int dump(const fs::path& file)
{
    std::vector<uint8_t> bytes;
    if (!read_bytes(file, bytes))
        throw SkincError(file.string() + ": cannot be read");
    SkinImage image;
    std::u16string source = shown_path(file);
    SkinImage::LoadResult result = image.load(std::move(bytes), source);
    if (result == SkinImage::LoadResult::NotSkin)
        throw SkincError(file.string() + ": not a skin file (too short, or the magic is wrong)");
    if (result == SkinImage::LoadResult::Damaged)
        throw SkincError(file.string() + ": refused: " + utf16_to_utf8(image.problem()));
    std::vector<std::optional<ArtworkSize>> sizes;
    std::vector<SkinPictureSize> known;
    for (uint32_t i = 0; i < image.picture_count(); ++i) {
        std::u16string name = image.picture_name(i);
        for (char16_t& unit : name) {
            if (unit == u'\\')
                unit = u'/';
        }
        fs::path bitmap = file.parent_path() / (utf16_to_utf8(name) + ".bmp");
        sizes.push_back(bitmap_size(bitmap));
        if (sizes.back())
            known.push_back({ sizes.back()->width, sizes.back()->height });
        else
            std::cerr << file.string() << ": warning: picture " << bitmap.string() << " is missing or not 16-bit\n";
    }
    // With every picture at hand, check the corners as the program will.
    if (known.size() == image.picture_count() && !image.check_pictures(known, source))
        throw SkincError(file.string() + ": refused: " + utf16_to_utf8(image.problem()));
    std::cout << dump_skin(image, sizes, "skinc dump of " + file.filename().string());
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int run(const std::vector<std::string>& args)
{
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << usage;
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "build") {
        std::u16string name;
        std::vector<std::string> paths;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--name" && i + 1 < args.size()) {
                if (!utf8_to_utf16(args[++i], name) || name.empty())
                    throw SkincError("skinc: --name needs a UTF-8 name");
                continue;
            }
            paths.push_back(args[i]);
        }
        if (paths.size() != 2) {
            std::cerr << usage;
            return 2;
        }
        return build(paths[0], paths[1], name);
    }
    if (args[0] == "dump" && args.size() == 2)
        return dump(args[1]);
    std::cerr << usage;
    return 2;
}

}

int main(int argc, char** argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const SkincError& error) {
        std::cerr << error.what() << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "skinc: out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << "skinc: " << error.what() << "\n";
    }
    return 1;
}
