/*
 * Checks that the english, russian and german language files agree with each other and with the
 * keys the program asks for. The first test gathers keys from a fixed list and from the compiled
 * default skin, then looks each one up in the files as parsed by read_language. The second follows
 * the Help_link value of each file to a page in the help folder. The language files are read
 * straight from the source tree, while the skin comes compiled and loaded through SkinsTest.
 */
#include "skins_fixture.h"

#include <fstream>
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

// A file that can't be opened gives an empty string, which read_language then reports as utf16
// false.
std::string file_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A language file's lines, key=value, each key once.
struct LanguageFile {
    bool utf16 = false;
    std::map<std::u16string, std::u16string> texts;
    std::vector<std::u16string> repeated;
};

LanguageFile read_language(const std::string& language)
{
    LanguageFile file;
    std::string bytes = file_bytes(data_dir() / "lang" / (language + ".lng"));
    file.utf16 = bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.compare(0, 2, "\xFF\xFE") == 0;
    if (!file.utf16)
        return file;
    std::u16string text;
    // Low byte first: the bytes 22 04 become 0x0422. The uint8_t casts keep a byte above 7F from
    // being sign-extended where char is signed.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    size_t at = 0;
    while (at < text.size()) {
        // Either character ends a line, so CR LF gives an extra empty line, which is skipped
        // below: A=1 CR LF B=2 is read as A=1, an empty line and B=2.
        size_t end = text.find_first_of(u"\r\n", at);
        std::u16string line = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        at = end == std::u16string::npos ? text.size() : end + 1;
        // Only the first equals sign divides, so a value may hold more of them: k=a=b gives key k
        // and value a=b.
        size_t equals = line.find(u'=');
        if (line.empty() || equals == std::u16string::npos)
            continue;
        std::u16string key = line.substr(0, equals);
        if (!file.texts.emplace(key, line.substr(equals + 1)).second)
            file.repeated.push_back(key);
    }
    return file;
}

// Every `text` attribute of the skin: the main skin's texts are keys.
void collect_texts(const SkinImage& image, SkinRecord record, std::set<std::u16string>& texts)
{
    // Asking for the index first keeps records without the attribute from adding the empty default
    // as a key.
    if (image.get_text_index(record, u"text"))
        texts.insert(image.get_text(record, u"text", u""));
    for (uint32_t i = 0; i < image.child_count(record); ++i)
        collect_texts(image, image.child(record, i), texts);
}

class LanguageFilesTest : public SkinsTest { };

TEST_F(LanguageFilesTest, EveryLanguageTranslatesEveryKeyOfTheScreensAndTheMainSkin)
{
    std::set<std::u16string> keys(std::begin(s_code_keys), std::end(s_code_keys));
    Properties& main = load("default", 96);
    for (const SkinNamedNode& node : main.image().named_nodes())
        collect_texts(main.image(), node.record, keys);
    // Fails if the skin adds no key beyond the fixed list, which would mean the walk had found
    // nothing new to check.
    EXPECT_GT(keys.size(), std::size(s_code_keys));

    std::set<std::u16string> first_keys;
    for (const char* language : s_languages) {
        SCOPED_TRACE(language);
        LanguageFile file = read_language(language);
        ASSERT_TRUE(file.utf16) << "not UTF-16LE after FF FE";
        EXPECT_TRUE(file.repeated.empty()) << host::to_utf8(file.repeated.front());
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
        // The first language sets the reference, so an extra key in a later file fails just as a
        // missing one does.
        if (first_keys.empty())
            first_keys = own;
        EXPECT_EQ(own, first_keys);
    }
}

TEST_F(LanguageFilesTest, EachLanguagesHelpLinkIsAHelpPageOfItsOwn)
{
    std::set<std::u16string> pages;
    for (const char* language : s_languages) {
        SCOPED_TRACE(language);
        LanguageFile file = read_language(language);
        // operator[] makes an empty text for a missing key, so the assertion below covers both a
        // missing and an empty link.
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
