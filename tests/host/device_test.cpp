/*
 * Checks how a device directory is made, opened and described by its device.ini. TempDevice makes
 * a device and opens it as the one Device of the process, and reopening it shows what was really
 * written to disk. The ini tests call the parser and the formatter directly, without a directory.
 * The last two tests change state of the whole process, the environment and the umask, and put it
 * back at their end.
 */
#include "host/device.h"
#include "host/files.h"
#include "host/registry.h"
#include "host/store_admin.h"
#include "support/temp_device.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace host;
namespace fs = std::filesystem;

TEST(Device, CreateMakesTheLayoutAndOpenReadsItBack)
{
    // The function changes the settings before the device is made, so they are written to its
    // device.ini. Each differs from the others, which shows up a value read into the wrong field.
    TempDevice device([](DeviceConfig& config) {
        config.screen_width = 240;
        config.screen_height = 320;
        config.platform = "SmartPhone";
        config.locale = "de_DE";
        config.transport_delay = 0.5;
        config.fail_numbers = { "+79161234567", "112" };
    });
    for (const char* folder : { "files/Program Files/Pellora", "files/Temp", "files/Windows", "files/My Documents",
             "files/Windows/Start Menu/Programs", "files/Windows/StartUp", "run" })
        EXPECT_TRUE(fs::is_directory(device.root() / folder)) << folder;
    struct stat info { };
    ASSERT_EQ(stat((device.root() / "run").c_str(), &info), 0);
    // Only the permission bits are compared; st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(device.read_file("registry.reg").substr(0, 8), "REGEDIT4");

    // From here on the settings come from the file and not from the values set above.
    device.reopen();
    const DeviceConfig& config = Device::the().config();
    EXPECT_EQ(config.screen_width, 240);
    EXPECT_EQ(config.screen_height, 320);
    EXPECT_TRUE(config.smartphone());
    EXPECT_TRUE(config.headless());
    EXPECT_EQ(config.locale, "de_DE");
    EXPECT_DOUBLE_EQ(config.transport_delay, 0.5);
    EXPECT_EQ(config.fail_numbers, (std::vector<std::string> { "+79161234567", "112" }));
    EXPECT_EQ(Device::the().registry_path(), device.root() / "registry.reg");
    EXPECT_EQ(Device::the().store_path(), device.root() / "store.db");
}

TEST(Device, IniKeepsUnknownKeysAndComments)
{
    DeviceConfig config;
    std::string error;
    // Blank lines and both kinds of comment are passed over, and the spaces around a key and its
    // value are dropped.
    ASSERT_TRUE(parse_device_ini("# a comment\n; another\n\n  dpi = 96 \nfuture_key = some value\n", config, error))
        << error;
    EXPECT_EQ(config.dpi, 96);
    ASSERT_EQ(config.other_keys.size(), 1u);
    // A key the parser does not know is no error but is put aside with its value, so that writing
    // the settings again does not lose it.
    EXPECT_EQ(config.other_keys[0], (std::pair<std::string, std::string> { "future_key", "some value" }));

    DeviceConfig again;
    ASSERT_TRUE(parse_device_ini(format_device_ini(config), again, error)) << error;
    EXPECT_EQ(again.dpi, 96);
    EXPECT_EQ(again.other_keys, config.other_keys);
}

// A tool that changes one setting writes the file again: no other setting
// may come back rounded.
TEST(Device, WritingTheSettingsKeepsEveryDigit)
{
    DeviceConfig config;
    // Six significant digits, the usual default when printing a number, would turn this into
    // 0.123457. The comparison below is exact.
    config.transport_delay = 0.123456789012345;
    DeviceConfig again;
    std::string error;
    ASSERT_TRUE(parse_device_ini(format_device_ini(config), again, error)) << error;
    EXPECT_EQ(again.transport_delay, config.transport_delay);
}

TEST(Device, BadIniLineIsAnErrorWithItsNumber)
{
    struct Case {
        const char* text;
        const char* expected_start;
    };
    const Case cases[] = {
        { "dpi = 96\nthis is not a setting\n", "line 2:" },
        { "\n\nscreen_width = wide\n", "line 3:" },
        { "orientation = 45\n", "line 1:" },
        { "platform = Palm\n", "line 1:" },
        { "display = vga\n", "line 1:" },
        { "transport_delay = -1\n", "line 1:" },
        { "dpi = 96\ndpi = 120\n", "line 2:" },
        { "= 5\n", "line 1:" },
    };
    for (const Case& c : cases) {
        DeviceConfig config;
        std::string error;
        EXPECT_FALSE(parse_device_ini(c.text, config, error)) << c.text;
        EXPECT_EQ(error.rfind(c.expected_start, 0), 0u) << c.text << " -> " << error;
    }
}

TEST(Device, OpenRefusesABrokenDevice)
{
    TempDevice device;
    fs::path root = device.root();
    std::string error;

    device.write_file("device.ini", "dpi = 96\nscreen_height: 640\n");
    EXPECT_EQ(Device::open(root, error), nullptr);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;

    fs::remove(root / "device.ini");
    // A directory without device.ini is not a device, even with all its other files in place.
    EXPECT_EQ(Device::open(root, error), nullptr);
    EXPECT_EQ(Device::open(root / "missing", error), nullptr);
}

TEST(Device, DefaultDirFollowsTheEnvironment)
{
    const char* saved_device = std::getenv("PELLORA_DEVICE");
    const char* saved_data = std::getenv("XDG_DATA_HOME");
    // Copied because the text getenv points to may change or go away with the next setenv.
    // Afterwards the two pointers only tell whether the variable was set.
    std::string keep_device = saved_device ? saved_device : "";
    std::string keep_data = saved_data ? saved_data : "";

    setenv("PELLORA_DEVICE", "/tmp/some-device", 1);
    // This variable names the device directory itself and wins. XDG_DATA_HOME only names a parent,
    // to which pellora/device is added.
    EXPECT_EQ(Device::default_dir(), fs::path("/tmp/some-device"));
    unsetenv("PELLORA_DEVICE");
    setenv("XDG_DATA_HOME", "/tmp/data", 1);
    EXPECT_EQ(Device::default_dir(), fs::path("/tmp/data/pellora/device"));
    // An empty value counts as not set, so the path falls back to .local/share.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(Device::default_dir().filename(), "device");
    EXPECT_NE(Device::default_dir().string().find(".local/share/pellora"), std::string::npos);

    // A variable that was not set is removed again, since leaving it empty would not be the same.
    saved_device ? setenv("PELLORA_DEVICE", keep_device.c_str(), 1) : unsetenv("PELLORA_DEVICE");
    saved_data ? setenv("XDG_DATA_HOME", keep_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

// The program's own writes (its log, its cache, the store, the registry) are
// private from the moment they are made, not only after the next open.
TEST(Device, WhatTheDeviceCreatesIsPrivateWhateverTheUmask)
{
    // With a umask of 0 no permission bits are taken away, so each mode below is the one the code
    // asked for. Under a usual umask such as 022 part of a too open mode would be hidden.
    mode_t saved = ::umask(0);
    {
        // Made inside the block, so the device's own directories and files are created under that
        // umask too.
        TempDevice device;
        File log;
        ASSERT_TRUE(log.open(u"\\Temp\\Pellora.exe.txt", FileAccess::Write, FileCreation::CreateAlways));
        ASSERT_TRUE(create_directory(u"\\My Documents\\notes"));
        ASSERT_TRUE(Registry::the().set(RegRoot::CurrentUser, u"Software\\Korvane", u"Log", RegValue::number(1)));
        std::string error;
        ASSERT_TRUE(StoreAdmin::create(device.root() / "store.db", error)) << error;
        struct Case {
            fs::path path;
            unsigned mode;
        };
        // Folders need the execute bit to be entered, hence 0700 for them and 0600 for files.
        const Case cases[] = {
            { device.root(), 0700 },
            { device.root() / "device.ini", 0600 },
            { device.root() / "registry.reg", 0600 },
            { device.root() / "registry.reg.lock", 0600 },
            { device.root() / "store.db", 0600 },
            { device.root() / "run", 0700 },
            { device.files() / "Temp", 0700 },
            { device.files() / "Temp/Pellora.exe.txt", 0600 },
            { device.files() / "My Documents/notes", 0700 },
        };
        for (const Case& c : cases) {
            struct stat info { };
            // Looks at the entry itself and would not follow a symbolic link.
            ASSERT_EQ(::lstat(c.path.c_str(), &info), 0) << c.path;
            EXPECT_EQ(info.st_mode & 0777, c.mode) << c.path;
        }
    }
    ::umask(saved);
}
