#include "host/text.h"
#include "lang/language_file.h"
#include "shell/screen_metrics.h"
#include "skin/properties.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>

namespace {

const char* const s_languages[] = { "english", "russian", "german" };

// The keys the screens' code translates: menu commands and captions, the
// chat's copy line, the recipients' titles, the contact manager's dialog and
// links, the about screen and the help page.
const char16_t* const s_code_keys[] = { u"MainMenu", u"About", u"Help", u"Help_link", u"Language", u"Minimize", u"Exit",
    u"Cancel", u"Chat", u"SMS", u"AddRecipients", u"ModifyRecipients", u"AddContact", u"ViewContact", u"DeleteChat",
    u"ReallyDeleteChat", u"DeleteSMS", u"Forward", u"Resent", u"Copy", u"Recipient", u"Recipients", u"NoBrisbel",
    u"InstallBrisbel", u"AboutBrisbel", u"InstallBrisbelLink", u"AboutBrisbelLink", u"Version" };

std::filesystem::path data_dir()
{
    return std::filesystem::path(PELLORA_SOURCE_DIR) / "data";
}

std::string file_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A shipped language file as the program reads it, and the keys of its
// lines as they stand (the program keeps only the last of a key given twice).
struct LanguageFile {
    bool utf16 = false;
    Properties::TranslationTable texts;
    size_t lines = 0;
};

LanguageFile read_language(const std::string& language)
{
    LanguageFile file;
    std::string bytes = file_bytes(data_dir() / "lang" / (language + ".lng"));
    file.utf16 = bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.compare(0, 2, "\xFF\xFE") == 0;
    std::optional<std::u16string> text
        = decode_language_file(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!text)
        return file;
    file.texts = parse_language_text(*text);
    for (char16_t unit : *text)
        file.lines += unit == u'\n';
    return file;
}

// Every `text` attribute of the skin: the main skin's texts are keys.
void collect_texts(const SkinImage& image, SkinRecord record, std::set<std::u16string>& texts)
{
    if (image.get_text_index(record, u"text"))
        texts.insert(image.get_text(record, u"text", u""));
    for (uint32_t i = 0; i < image.child_count(record); ++i)
        collect_texts(image, image.child(record, i), texts);
}

TEST(ShippedLanguages, EveryLanguageTranslatesEveryKeyOfTheScreensAndTheMainSkin)
{
    // The main skin compiled and loaded as the program has it: its texts
    // are keys.
    TempDevice device;
    std::filesystem::path bin = device.native("\\Program Files\\Pellora\\skins\\bin");
    std::filesystem::create_directories(bin);
    ProgramResult built = run_program({ PELLORA_BINARY_DIR "/tools/skinc/skinc", "build",
        PELLORA_SOURCE_DIR "/skins/default/default.skin.txt", bin.string() });
    ASSERT_TRUE(built.end.ok()) << built.err;
    ScreenMetrics metrics;
    metrics.screen_width = metrics.client_width = 240;
    metrics.screen_height = metrics.client_height = 320;
    metrics.dpi = 96;
    Properties main;
    ASSERT_TRUE(main.load_skin(u"%app_path%\\skins\\bin\\default.skin", metrics));
    std::set<std::u16string> keys(std::begin(s_code_keys), std::end(s_code_keys));
    for (const SkinNamedNode& node : main.image().named_nodes())
        collect_texts(main.image(), node.record, keys);
    EXPECT_GT(keys.size(), std::size(s_code_keys));

    std::set<std::u16string> first_keys;
    for (const char* language : s_languages) {
        SCOPED_TRACE(language);
        LanguageFile file = read_language(language);
        ASSERT_TRUE(file.utf16) << "not UTF-16LE after FF FE";
        EXPECT_EQ(file.texts.size(), file.lines) << "a key given twice, or a line that is not key=value";
        for (const std::u16string& key : keys) {
            auto found = file.texts.find(key);
            if (found == file.texts.end())
                ADD_FAILURE() << "no text for " << host::to_utf8(key);
            else
                EXPECT_FALSE(found->second.empty()) << host::to_utf8(key);
        }
        // The same keys in every language, so none falls back to its key.
        std::set<std::u16string> own;
        for (const auto& [key, text] : file.texts)
            own.insert(key);
        if (first_keys.empty())
            first_keys = own;
        EXPECT_EQ(own, first_keys);
    }
}

TEST(ShippedLanguages, EachLanguagesHelpLinkIsAHelpPageOfItsOwn)
{
    std::set<std::u16string> pages;
    for (const char* language : s_languages) {
        SCOPED_TRACE(language);
        LanguageFile file = read_language(language);
        std::u16string page = file.texts[u"Help_link"];
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page.find_first_of(u"/\\"), std::u16string::npos);
        std::filesystem::path help = data_dir() / "help" / host::to_utf8(page);
        EXPECT_TRUE(std::filesystem::is_regular_file(help)) << help;
        // A page that names its own encoding, so the browser reads it right.
        EXPECT_NE(file_bytes(help).find("charset=\"utf-8\""), std::string::npos) << help;
        pages.insert(page);
    }
    EXPECT_EQ(pages.size(), std::size(s_languages));
}

}
