/*
 * Sets up a throwaway device in a temporary folder and loads skins into it through the program's
 * own loader. A request for a skin first looks in the cache, then loads the language file, copies
 * or compiles the skin into a fresh folder on the device and hands its device path to Properties.
 * When that load fails, the installed copy is read once more to find a reason worth printing. The
 * device is opened by the constructor and closed by the destructor, and loading works on it in
 * between.
 */
#include "preview_device.h"

#include "artwork.h"
#include "host/device.h"
#include "lang/language_file.h"
#include "skin/skin_image.h"
#include "skin_files.h"
#include "skin_source.h"
#include "text_codec.h"

#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string refused(const fs::path& file, const std::u16string& problem)
{
    return "Error: skin [" + file.string() + "] refused: " + utf16_to_utf8(problem);
}

void create_folders(const fs::path& folder)
{
    // A folder that already exists is no error, so this can be called again for each picture of
    // the same folder.
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw SkincError(folder.string() + ": cannot be created: " + error.message());
}

// A picture name of the skin ("default\back") as a path below its folder.
fs::path picture_file(const std::u16string& name)
{
    std::u16string path = name;
    for (char16_t& unit : path) {
        if (unit == u'\\')
            unit = u'/';
    }
    return fs::path(utf16_to_utf8(path) + ".bmp");
}

}

PreviewDevice::PreviewDevice(int width, int height, int dpi)
{
    std::string pattern = (fs::temp_directory_path() / "skinc-render-XXXXXX").string();
    // mkdtemp writes the final name over the X's in the string itself, which is why it gets the
    // mutable buffer and why pattern is the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw SkincError("skinc render: cannot make a temporary folder in " + fs::temp_directory_path().string());
    m_root = pattern;
    host::DeviceConfig config;
    config.screen_width = width;
    config.screen_height = height;
    config.dpi = dpi;
    config.display = "headless";
    std::string error;
    if (!host::Device::create(m_root, config, error) || !host::Device::open(m_root, error)) {
        std::error_code ignored;
        // The destructor does not run for an object whose constructor throws, so the folder made
        // above has to be removed here. A failure to remove it is ignored in favour of the error
        // that matters.
        fs::remove_all(m_root, ignored);
        throw SkincError("skinc render: " + error);
    }
    // The client area is the whole screen: at 240x320 both sizes are 240x320, with nothing set
    // aside for bars.
    m_metrics.screen_width = m_metrics.client_width = width;
    m_metrics.screen_height = m_metrics.client_height = height;
    m_metrics.dpi = dpi;
}

PreviewDevice::~PreviewDevice()
{
    // The reverse of the set-up: the property sets go while their device is still open, then the
    // device closes, then its folder is deleted. The error code keeps remove_all from throwing out
    // of a destructor.
    m_skins.clear();
    host::Device::close();
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

Properties& PreviewDevice::skin(const fs::path& file, const fs::path& language)
{
    // The key is the two paths as written, without resolving them: a.skin and ./a.skin are two
    // entries and load twice. An empty language is a key of its own.
    auto key = std::make_pair(file, language);
    auto found = m_skins.find(key);
    if (found != m_skins.end())
        return *found->second;
    auto properties = std::make_unique<Properties>();
    // The translations go in before the skin, so they are already there while load_skin runs.
    if (!language.empty())
        load_language_file(*properties, language);
    Installed installed = install(file);
    if (!properties->load_skin(installed.device_path, m_metrics))
        explain_refusal(file, installed);
    // Only a skin that loaded reaches the map, so a refused one is tried afresh next time. The
    // returned reference survives later insertions because the map owns the Properties through a
    // pointer.
    return *m_skins.emplace(key, std::move(properties)).first->second;
}

// The program reads its language files from the phone: the file goes there
// and is read by the program's own loader.
void PreviewDevice::load_language_file(Properties& properties, const fs::path& file)
{
    std::vector<uint8_t> bytes;
    if (!read_bytes(file, bytes))
        throw SkincError(file.string() + ": cannot be read");
    // The counter is shared with install, so each file or folder put on the device gets a number
    // of its own: a language file and then its skin become language0.lng and skin1.
    std::string name = "language" + std::to_string(m_installed++) + ".lng";
    write_bytes(host::Device::the().files_dir() / name, bytes);
    // The loader gets the path on the device, with its leading backslash, while the error names
    // the file the user gave.
    if (!load_language(properties, u"\\" + shown_path(name)))
        throw SkincError(file.string() + ": not a language file the program can read");
}

PreviewDevice::Installed PreviewDevice::install(const fs::path& file)
{
    // Each skin gets its own folder, so two skins whose pictures have the same names do not
    // overwrite each other.
    std::string folder = "skin" + std::to_string(m_installed++);
    fs::path native = host::Device::the().files_dir() / folder;
    create_folders(native);
    std::u16string name;
    if (is_skin_source(file)) {
        name = default_skin_name(file);
        CompiledSkin compiled = compile_source_file(file, name);
        for (const CompiledPicture& picture : compiled.pictures) {
            // The output path carries the picture's folder, which has to exist before the file is
            // written.
            create_folders((native / picture.output).parent_path());
            write_bytes(native / picture.output, bitmap_bytes(picture.artwork));
        }
        write_bytes(native / (utf16_to_utf8(name) + ".skin"), compiled.bytes);
    } else {
        std::vector<uint8_t> bytes;
        if (!read_bytes(file, bytes))
            throw SkincError(file.string() + ": cannot be read");
        // Loaded here to learn the picture names and to refuse a bad file early; the image gets
        // bytes without a move because they are written to the device below.
        SkinImage image;
        SkinImage::LoadResult result = image.load(bytes, shown_path(file));
        if (result == SkinImage::LoadResult::NotSkin)
            throw SkincError(file.string() + ": not a skin file (too short, or the magic is wrong)");
        if (result == SkinImage::LoadResult::Damaged)
            throw SkincError(refused(file, image.problem()));
        // A compiled skin is stored as skin.skin whatever its file was called. The picture folders
        // come from the names inside the skin, so they do not depend on this.
        name = u"skin";
        // The pictures lie beside the skin, each in the folder its name gives;
        // one that is missing stays missing, and the load says so.
        for (uint32_t i = 0; i < image.picture_count(); ++i) {
            fs::path picture = picture_file(image.picture_name(i));
            std::error_code error;
            // With an error code the test answers false, and does not throw, for a file that is
            // missing or cannot be reached.
            if (!fs::is_regular_file(file.parent_path() / picture, error))
                continue;
            create_folders((native / picture).parent_path());
            fs::copy_file(file.parent_path() / picture, native / picture, fs::copy_options::overwrite_existing, error);
            if (error)
                throw SkincError((file.parent_path() / picture).string() + ": cannot be read: " + error.message());
        }
        write_bytes(native / "skin.skin", bytes);
    }
    std::u16string file_name = name + u".skin";
    // For menu.skin.txt installed first, the pair is \skin0\menu.skin for the program's loader and
    // the same file below the device's files folder for this tool.
    return { u"\\" + shown_path(folder) + u"\\" + file_name, native / utf16_to_utf8(file_name) };
}

// The program's load answers only yes or no; the line its log would show
// is found again here from the skin's own pictures.
void PreviewDevice::explain_refusal(const fs::path& file, const Installed& installed)
{
    fs::path native = installed.native.parent_path();
    std::vector<uint8_t> bytes;
    // Reads the installed copy rather than the user's file, so a skin compiled from source and a
    // binary one are handled alike.
    read_bytes(installed.native, bytes);
    SkinImage image;
    image.load(bytes, shown_path(file));
    std::vector<SkinPictureSize> sizes;
    for (uint32_t i = 0; i < image.picture_count(); ++i) {
        // The first picture without a readable size ends the search, so the sizes collected are
        // complete whenever the check below is reached.
        std::optional<ArtworkSize> size = bitmap_size(native / picture_file(image.picture_name(i)));
        if (!size)
            throw SkincError(
                "PropertiesImpl::PropertiesImpl picture failed to load {" + utf16_to_utf8(image.picture_name(i)) + "}");
        sizes.push_back({ size->width, size->height });
    }
    if (!image.check_pictures(sizes, shown_path(file)))
        throw SkincError(refused(file, image.problem()));
    // Reached when pictures and corners are both in order; a general message still has to be
    // thrown, since the function promises not to return.
    throw SkincError(file.string() + ": the program cannot load this skin");
}
