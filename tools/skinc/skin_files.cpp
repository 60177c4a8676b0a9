/*
 * Reads and writes skinc's files and turns one source file into a compiled skin in memory. The
 * compile path has a fixed order: read the bytes, check the skin name, parse, compile, then load
 * the result with SkinImage. read_bytes reports failure by returning false and leaves the message
 * to its caller; the other failures found here are thrown as SkincError with the file's path in
 * front.
 */
#include "skin_files.h"

#include "skin/skin_image.h"
#include "source_parser.h"
#include "text_codec.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view s_source_suffix = ".skin.txt";

void check_with_reader(const fs::path& source, const CompiledSkin& skin)
{
    SkinImage image;
    std::u16string name = shown_path(source);
    // The source has already parsed and compiled by now, so a refusal here is worded as an
    // internal error, not as a mistake in the source.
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

}

std::u16string shown_path(const fs::path& file)
{
    std::string bytes = file.string();
    std::u16string text;
    // A failed conversion can leave part of the text behind; assign replaces it.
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

void write_bytes(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    fs::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes the buffered bytes, so the test below also sees a write that fails only
        // at that point.
        out.close();
        if (!out)
            throw SkincError(file.string() + ": cannot be written");
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error)
        throw SkincError(file.string() + ": cannot be written: " + error.message());
}

bool is_skin_source(const fs::path& file)
{
    std::string name = file.filename().string();
    // The name must be longer than the suffix, so a file called just `.skin.txt` does not count as
    // a source.
    return name.size() > s_source_suffix.size()
        && name.compare(name.size() - s_source_suffix.size(), s_source_suffix.size(), s_source_suffix) == 0;
}

std::u16string default_skin_name(const fs::path& source)
{
    std::string name = source.filename().string();
    // `button.txt` lacks the suffix, so only its last extension goes and the name is `button`.
    if (is_skin_source(source))
        name.resize(name.size() - s_source_suffix.size());
    else
        name = source.stem().string();
    std::u16string text;
    if (!utf8_to_utf16(name, text))
        throw SkincError(source.string() + ": the file name is not UTF-8; give --name");
    return text;
}

CompiledSkin compile_source_file(const fs::path& source_file, const std::u16string& name)
{
    std::vector<uint8_t> text;
    if (!read_bytes(source_file, text))
        throw SkincError(source_file.string() + ": cannot be read");
    if (name.find_first_of(u"/\\") != std::u16string::npos || name == u"." || name == u"..")
        throw SkincError(source_file.string() + ": the skin name " + utf16_to_utf8(name) + " cannot be a path");
    SkinSource source
        = parse_skin_source(source_file, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    CompiledSkin skin = compile_skin(source, name);
    check_with_reader(source_file, skin);
    return skin;
}
