// skinc: compiles skin sources into the program's binary skins, prints
// binary skins back as sources, and draws their nodes.
#include "artwork.h"
#include "render_command.h"
#include "skin/skin_image.h"
#include "skin_compiler.h"
#include "skin_dump.h"
#include "skin_files.h"
#include "text_codec.h"

#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Kept apart from the second half so that print_usage can put the options of render, which live
// beside that command, at the end of one continuous text.
const char* const usage_head = "usage: skinc build SOURCE OUTDIR [--name NAME]\n"
                               "       skinc dump FILE.skin\n"
                               "       skinc render FILE NODE OUT.png [--screen WxH] [--dpi N] [--lang FILE.lng]\n"
                               "                    [--text ID=TEXT ...] [--rows N] [more, below]\n"
                               "\n";
const char* const usage = "build  compiles SOURCE (a skin source, see tools/skinc/README.md) into OUTDIR/NAME.skin\n"
                          "       and its pictures into OUTDIR/NAME/*.bmp. NAME defaults to the source's file name\n"
                          "       without \".skin.txt\".\n"
                          "dump   prints a binary skin as source text, read by the program's own skin reader.\n";

void print_usage(std::ostream& out)
{
    out << usage_head << usage << render_usage;
}

int build(const fs::path& source_file, const fs::path& out_dir, std::u16string name)
{
    // An empty name stands for "no --name given": run refuses an empty --name before it gets here.
    if (name.empty())
        name = default_skin_name(source_file);
    // Compiling comes before any output, so a source that throws here leaves no new folder behind
    // from this function.
    CompiledSkin skin = compile_source_file(source_file, name);
    std::error_code error;
    // One call makes OUTDIR and the picture folder NAME below it; folders that already exist are
    // no error.
    fs::create_directories(out_dir / utf16_to_utf8(name), error);
    if (error)
        throw SkincError(out_dir.string() + ": cannot be created: " + error.message());
    // The output path of a picture is joined to OUTDIR itself, not to the folder NAME.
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
    // The bytes are moved into the image, so from here on the skin is reachable through image
    // alone.
    SkinImage::LoadResult result = image.load(std::move(bytes), source);
    if (result == SkinImage::LoadResult::NotSkin)
        throw SkincError(file.string() + ": not a skin file (too short, or the magic is wrong)");
    if (result == SkinImage::LoadResult::Damaged)
        throw SkincError(file.string() + ": refused: " + utf16_to_utf8(image.problem()));
    // One entry per picture in the skin's order, left empty where the bitmap could not be
    // measured.
    std::vector<std::optional<ArtworkSize>> sizes;
    // Only the measured pictures. When its count equals the picture count nothing was skipped, so
    // its positions match the skin's picture numbers; only then are the corners checked below.
    std::vector<SkinPictureSize> known;
    for (uint32_t i = 0; i < image.picture_count(); ++i) {
        std::u16string name = image.picture_name(i);
        // Skins name pictures with backslashes: "default\back" has to become default/back.bmp
        // beside the skin to be found here.
        for (char16_t& unit : name) {
            if (unit == u'\\')
                unit = u'/';
        }
        fs::path bitmap = file.parent_path() / (utf16_to_utf8(name) + ".bmp");
        // A missing bitmap gives a warning and an empty size, not an error, so a skin can be
        // dumped without its pictures.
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
    // The flush above pushes buffered text out first, so a failed write, to a full disk for
    // instance, shows in the stream's state and becomes exit code 1.
    return std::cout ? 0 : 1;
}

int run(const std::vector<std::string>& args)
{
    // Both cases print the usage, but no arguments at all counts as a mistake (2) while asking for
    // help succeeds (0).
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_usage(std::cout);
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
        // Exactly SOURCE and OUTDIR must remain once --name and its value are taken out; they may
        // stand before or after it.
        if (paths.size() != 2) {
            print_usage(std::cerr);
            return 2;
        }
        return build(paths[0], paths[1], name);
    }
    // A dump with too few or too many arguments matches nothing here and ends at the usage text
    // with exit code 2.
    if (args[0] == "dump" && args.size() == 2)
        return dump(args[1]);
    if (args[0] == "render")
        return render_command(std::vector<std::string>(args.begin() + 1, args.end()));
    print_usage(std::cerr);
    return 2;
}

}

int main(int argc, char** argv)
{
    // The order of the handlers matters: a SkincError is printed as it stands, without a prefix,
    // and bad_alloc must come before std::exception, its base class. All three end in exit code 1,
    // which keeps failures apart from the 2 of a wrong command line.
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
