/*
 * Tests the registry at two levels. The document tests parse and format registry text in memory
 * and check what is looked up, kept and reported. The fixture tests go through Registry handles on
 * the file of a temporary device, where a change made through one handle, by another process or by
 * hand must be seen by the others. The last tests let child processes write at the same time or be
 * killed, to show that no value is lost and that a reader without a lock sees a whole file.
 * Registry::the() follows the open device, so it fails once that is closed.
 */
#include "host/registry.h"
#include "host/registry_file.h"
#include "host/text.h"
#include "support/child_process.h"
#include "support/temp_device.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace host;

namespace {

const std::u16string s_korvane = u"Software\\Korvane";

class RegistryTest : public ::testing::Test {
protected:
    // Reads the file itself and not through a Registry, so the tests see what was really written.
    std::string file_text() { return m_device.read_file("registry.reg"); }
    // Writes the file the way a person or another program would, and makes
    // sure its stamp differs even on a file system with coarse times.
    void write_outside(std::string_view text)
    {
        // The text goes to a side file that then takes the place of the old one. A rename swaps
        // the whole file in one step and brings another inode with it.
        m_device.write_file("registry.reg.new", text);
        std::filesystem::rename(m_device.root() / "registry.reg.new", m_device.root() / "registry.reg");
    }

    // The fixture is built anew for each test, so no test sees the keys of another.
    TempDevice m_device;
};

}

TEST(RegistryFile, RoundTripKeepsEveryKindOfValue)
{
    RegistryDocument document;
    document.set_value(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::number(0xDEADBEEF));
    // Quotes and backslashes have a meaning in the file, so they must be escaped in the name as
    // well as in the data.
    document.set_value(RegRoot::CurrentUser, s_korvane, u"Quote \"and\" slash \\", RegValue::string(u"C:\\dir \"x\""));
    // The value without a name is the default value of its key and is written as @ instead of a
    // quoted name.
    document.set_value(RegRoot::CurrentUser, s_korvane, u"", RegValue::string(u"default"));
    document.set_value(RegRoot::LocalMachine, u"Software\\Apps\\Korvane Brisbel", u"Data",
        RegValue::binary(std::vector<uint8_t>(100, 0xAB)));
    // A quoted string has to stay on one line, so text with line breaks is written as the bytes of
    // a hex(1) value, and must still come back as a string.
    document.set_value(RegRoot::LocalMachine, u"Software\\Apps", u"Lines", RegValue::string(u"one\ntwo\r\0three"));
    document.set_value(RegRoot::Users, u"x", u"Кириллица", RegValue::string(u"Привет"));
    // The type is given apart from the bytes, so a type other than plain binary has to survive the
    // round trip too.
    document.set_value(RegRoot::ClassesRoot, u"x", u"Expand", RegValue::binary({ 'a', 0, 0, 0 }, RegType(2)));

    std::string text = document.format();
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Korvane]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Log\"=dword:deadbeef\n"), std::string::npos);
    EXPECT_NE(text.find("\"Quote \\\"and\\\" slash \\\\\"=\"C:\\\\dir \\\"x\\\"\"\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Lines\"=hex(1):"), std::string::npos);

    RegistryDocument again = RegistryDocument::parse(text);
    // The streamed problem is evaluated only when the check fails, that is when the list has a
    // first entry.
    EXPECT_TRUE(again.problems().empty()) << again.problems()[0];
    // Formatting what was parsed must give the same text, so repeated saving does not slowly
    // change a file.
    EXPECT_EQ(again.format(), text);
    // Equal text alone could hide a value lost on the way out, so each one of the original is also
    // looked up in the parsed copy.
    for (const RegistryDocument::Key& key : document.keys()) {
        for (const RegistryDocument::Item& item : key.items) {
            const RegValue* value = again.find_value(key.root, key.subkey, item.name);
            ASSERT_NE(value, nullptr) << to_utf8(item.name);
            EXPECT_EQ(*value, item.value) << to_utf8(item.name);
        }
    }
}

// Keys and values are found through an index by folded name: it must follow
// every removal, since the positions after a removed key or value move up.
TEST(RegistryFile, LookupsFollowEveryChange)
{
    // The last key, with its doubled and trailing backslashes, is "A" once more, so A ends up with
    // One, Two and Four.
    RegistryDocument document = RegistryDocument::parse("REGEDIT4\n\n"
                                                        "[HKEY_CURRENT_USER\\A]\n\"One\"=dword:00000001\n"
                                                        "\"Two\"=dword:00000002\n\"one\"=dword:00000011\n\n"
                                                        "[HKEY_CURRENT_USER\\B\\C]\n\"Three\"=dword:00000003\n\n"
                                                        "[not a key]\n\"Lost\"=dword:00000009\n\n"
                                                        "[HKEY_CURRENT_USER\\\\a\\]\n\"Four\"=dword:00000004\n");
    // A missing value is -1. The result is 64 bits wide so that no dword can be mistaken for it.
    auto dword = [&](std::u16string_view key, std::u16string_view name) -> int64_t {
        const RegValue* value = document.find_value(RegRoot::CurrentUser, key, name);
        return value ? int64_t(value->dword) : -1;
    };
    // A repeated key and a repeated value name are the first ones again;
    // the line that is no key name is kept as one of its own.
    EXPECT_EQ(document.keys().size(), 3u);
    // The later line "one" replaces the data of "One", so 1 becomes 0x11, while the first spelling
    // keeps its place.
    EXPECT_EQ(dword(u"a", u"ONE"), 0x11);
    EXPECT_EQ(dword(u"A", u"Four"), 4);
    EXPECT_EQ(dword(u"b\\c", u"three"), 3);
    // The value under the line that is no key name must not slip into the root itself.
    EXPECT_EQ(dword(u"", u"Lost"), -1);

    // With One gone, Two moves from position 1 to 0 and Four from 2 to 1. An index left as it was
    // would find the wrong value or none.
    ASSERT_TRUE(document.remove_value(RegRoot::CurrentUser, u"A", u"one"));
    EXPECT_EQ(dword(u"A", u"One"), -1);
    EXPECT_EQ(dword(u"A", u"Two"), 2);
    EXPECT_EQ(dword(u"A", u"Four"), 4);

    // Removing the first key moves B\C from position 1 to 0, so its entry in the index has to move
    // along.
    ASSERT_TRUE(document.remove_key(RegRoot::CurrentUser, u"A"));
    EXPECT_EQ(document.find_key(RegRoot::CurrentUser, u"A"), nullptr);
    EXPECT_EQ(dword(u"B\\C", u"Three"), 3);
    document.set_value(RegRoot::CurrentUser, u"A", u"Five", RegValue::number(5));
    document.set_value(RegRoot::CurrentUser, u"b\\C", u"THREE", RegValue::number(33));
    EXPECT_EQ(dword(u"a", u"five"), 5);
    EXPECT_EQ(dword(u"B\\c", u"Three"), 33);
    // A key that was removed and set again is a new one and goes to the end, not back to its old
    // place.
    EXPECT_EQ(document.keys().back().subkey, u"A");
    // B\C is the first key now.
    EXPECT_EQ(document.keys()[0].items.size(), 1u) << "Three was replaced, not added";
}

TEST(RegistryFile, ParsesWhatPeopleWrite)
{
    // The text has a byte order mark, Windows line ends, a comment, doubled and trailing
    // backslashes, spaces around the equals sign and a value continued on a second line. None of
    // it may count as a problem.
    RegistryDocument document = RegistryDocument::parse("\xEF\xBB\xBFREGEDIT4\r\n"
                                                        "\r\n"
                                                        "; my settings\r\n"
                                                        "[HKEY_CURRENT_USER\\Software\\Korvane\\\\Pellora\\]\r\n"
                                                        "\"Language\" = \"german\"\r\n"
                                                        "\"Blob\"=hex:01,02,\\\r\n"
                                                        "  03\r\n"
                                                        "\"Small\"=dword:f\r\n"
                                                        "\"language\"=\"french\"\r\n");
    EXPECT_TRUE(document.problems().empty());
    const RegValue* language = document.find_value(RegRoot::CurrentUser, u"software\\korvane\\pellora", u"LANGUAGE");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->text, u"french"); // the later line wins, as on import
    const RegValue* blob = document.find_value(RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Blob");
    ASSERT_NE(blob, nullptr);
    // The backslash at the line end joins the next line, whose leading spaces are dropped.
    EXPECT_EQ(blob->bytes, (std::vector<uint8_t> { 1, 2, 3 }));
    // Fewer than eight digits are accepted: f is 15.
    EXPECT_EQ(document.find_value(RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Small")->dword, 15u);
    // The comment survives, with its Windows line end turned into a plain one.
    EXPECT_NE(document.format().find("; my settings\n"), std::string::npos);
}

TEST(RegistryFile, BadLinesAreReportedSkippedAndKept)
{
    // Four lines are wrong: one without quotes, a dword of nine digits, an escape that does not
    // exist and a key under an unknown root.
    const std::string text = "REGEDIT4\n"
                             "\n"
                             "[HKEY_CURRENT_USER\\Software\\Korvane]\n"
                             "\"Log\"=dword:00000001\n"
                             "Log = 1\n"
                             "\"Bad\"=dword:123456789\n"
                             "\"Escape\"=\"a\\qb\"\n"
                             "[HKEY_NOWHERE\\Software]\n"
                             "\"Lost\"=\"value\"\n"
                             "[HKEY_CURRENT_USER\\Software\\Korvane\\Pellora]\n"
                             "\"Language\"=\"german\"\n";
    RegistryDocument document = RegistryDocument::parse(text);
    std::vector<std::string> problems = document.problems();
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0].rfind("line 5: ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind("line 6: ", 0), 0u) << problems[1];
    EXPECT_EQ(problems[2].rfind("line 7: ", 0), 0u) << problems[2];
    EXPECT_EQ(problems[3].rfind("line 8: ", 0), 0u) << problems[3];

    EXPECT_EQ(document.find_value(RegRoot::CurrentUser, s_korvane, u"Bad"), nullptr);
    EXPECT_EQ(document.find_value(RegRoot::CurrentUser, s_korvane, u"Log")->dword, 1u);
    // Reading recovers at the next good key, so one bad section does not take the following ones
    // with it.
    EXPECT_EQ(document.find_value(RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Language")->text, u"german");

    // A change elsewhere writes every line the user typed back, in its key.
    document.set_value(RegRoot::CurrentUser, s_korvane, u"New", RegValue::number(2));
    std::string written = document.format();
    size_t key = written.find("[HKEY_CURRENT_USER\\Software\\Korvane]");
    // The last entry spans two lines, because a value has to stay below its unreadable key. Moved
    // elsewhere, it would become a value of some other key.
    for (const char* kept : { "Log = 1\n", "\"Bad\"=dword:123456789\n", "\"Escape\"=\"a\\qb\"\n",
             "[HKEY_NOWHERE\\Software]\n\"Lost\"=\"value\"\n" }) {
        size_t at = written.find(kept);
        EXPECT_NE(at, std::string::npos) << kept;
        // The kept lines must come after the key they were typed under, not in front of it.
        EXPECT_GT(at, key) << kept;
    }
    // The lines are kept as they were and not repaired, so reading the new text finds the same
    // four problems.
    EXPECT_EQ(RegistryDocument::parse(written).problems().size(), 4u);
    EXPECT_EQ(RegistryDocument::parse(written).format(), written);
}

TEST(RegistryFile, KeyNamesNeedAKnownRoot)
{
    struct Case {
        std::u16string_view name;
        bool known;
        RegRoot root;
        std::u16string_view subkey;
    };
    // A trailing backslash is dropped, the short name HKCU works, and a root alone gives an empty
    // subkey. The root must match exactly, so an extra letter or lower case is refused, although
    // subkeys compare without case.
    const Case cases[] = {
        { u"HKEY_CURRENT_USER\\Software\\Korvane", true, RegRoot::CurrentUser, u"Software\\Korvane" },
        { u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Korvane Brisbel", true, RegRoot::LocalMachine,
            u"Software\\Apps\\Korvane Brisbel" },
        { u"HKEY_LOCAL_MACHINE\\Software\\Apps\\", true, RegRoot::LocalMachine, u"Software\\Apps" },
        { u"HKCU\\Software", true, RegRoot::CurrentUser, u"Software" },
        { u"HKEY_USERS", true, RegRoot::Users, u"" },
        { u"HKEY_CLASSES_ROOT\\.txt", true, RegRoot::ClassesRoot, u".txt" },
        { u"HKEY_CURRENT_USERS\\Software", false, {}, {} },
        { u"hkey_current_user\\Software", false, {}, {} },
        { u"Software\\Korvane", false, {}, {} },
        { u"", false, {}, {} },
    };
    for (const Case& c : cases) {
        RegRoot root = RegRoot::ClassesRoot;
        std::u16string subkey;
        ASSERT_EQ(parse_key_name(c.name, root, subkey), c.known) << to_utf8(c.name);
        // After a refusal the two outputs are not looked at, so they mean something only when the
        // parse succeeded.
        if (c.known) {
            EXPECT_EQ(root, c.root) << to_utf8(c.name);
            EXPECT_EQ(subkey, c.subkey) << to_utf8(c.name);
        }
    }
}

TEST_F(RegistryTest, NamesCompareIgnoringCase)
{
    Registry& registry = Registry::the();
    ASSERT_TRUE(
        registry.set(RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Language", RegValue::string(u"german")));
    // The trailing backslash is ignored as well as the case.
    std::optional<RegValue> value = registry.query(RegRoot::CurrentUser, u"SOFTWARE\\korvane\\PELLORA\\", u"language");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text, u"german");

    ASSERT_TRUE(
        registry.set(RegRoot::CurrentUser, u"software\\KORVANE\\pellora", u"LANGUAGE", RegValue::string(u"french")));
    EXPECT_EQ(registry.query(RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Language")->text, u"french");
    // One key, one value, in the case of its first spelling.
    std::string text = file_text();
    EXPECT_NE(
        text.find("[HKEY_CURRENT_USER\\Software\\Korvane\\Pellora]\n\"Language\"=\"french\"\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("KORVANE"), std::string::npos);
    // The same path under another root is another key.
    EXPECT_FALSE(registry.query(RegRoot::LocalMachine, u"Software\\Korvane\\Pellora", u"Language"));
}

TEST_F(RegistryTest, KeysAreCreatedOnOpenAndRemovedWithTheirSubkeys)
{
    Registry& registry = Registry::the();
    EXPECT_FALSE(registry.key_exists(RegRoot::CurrentUser, s_korvane));
    ASSERT_TRUE(registry.create_key(RegRoot::CurrentUser, u"Software\\Korvane\\Pellora"));
    // Creating a key makes its parent exist too, although only the deeper one was asked for.
    EXPECT_TRUE(registry.key_exists(RegRoot::CurrentUser, s_korvane));
    EXPECT_NE(file_text().find("[HKEY_CURRENT_USER\\Software\\Korvane\\Pellora]"), std::string::npos);
    ASSERT_TRUE(registry.set(RegRoot::CurrentUser, u"Software\\Korvane\\Other", u"x", RegValue::number(1)));
    // Only the last part of each name is given, in the order in which the keys were made and not
    // by the alphabet.
    EXPECT_EQ(
        registry.subkeys(RegRoot::CurrentUser, s_korvane), (std::vector<std::u16string> { u"Pellora", u"Other" }));

    EXPECT_TRUE(registry.remove_key(RegRoot::CurrentUser, s_korvane));
    // The whole tree is gone, including a key that was made by setting a value and not by
    // create_key.
    EXPECT_FALSE(registry.key_exists(RegRoot::CurrentUser, u"Software\\Korvane\\Other"));
    EXPECT_FALSE(registry.query(RegRoot::CurrentUser, u"Software\\Korvane\\Other", u"x"));
    // Removing something that is not there returns false, for a key and for a value alike.
    EXPECT_FALSE(registry.remove_key(RegRoot::CurrentUser, s_korvane));
    EXPECT_FALSE(registry.remove_value(RegRoot::CurrentUser, s_korvane, u"x"));
    // A key name takes one line of the file, so a name with a line break could not be read back
    // and is refused.
    EXPECT_FALSE(registry.set(RegRoot::CurrentUser, u"Soft\nware", u"x", RegValue::number(1)));
}

TEST_F(RegistryTest, ReadsTheFileAgainAfterAnOutsideChange)
{
    Registry& registry = Registry::the();
    // The first set makes the handle read and write the file, so what it remembers is out of date
    // after the outside change.
    ASSERT_TRUE(registry.set(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::number(0)));
    EXPECT_EQ(registry.query(RegRoot::CurrentUser, s_korvane, u"Log")->dword, 0u);

    write_outside("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korvane]\n\"Log\"=dword:00000001\nbroken line\n");
    EXPECT_EQ(registry.query(RegRoot::CurrentUser, s_korvane, u"Log")->dword, 1u);
    // The problems are those of the latest reading. The broken line is the fifth, after the
    // header, the empty line, the key and the value.
    ASSERT_EQ(registry.problems().size(), 1u);
    EXPECT_EQ(registry.problems()[0].rfind("line 5: ", 0), 0u);

    // Another handle on the same file (another process, in effect) sees it too.
    Registry other(m_device.root() / "registry.reg");
    ASSERT_TRUE(other.set(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::number(7)));
    EXPECT_EQ(registry.query(RegRoot::CurrentUser, s_korvane, u"Log")->dword, 7u);
    // The other handle wrote the whole file again, and the line it could not read is still there.
    EXPECT_NE(file_text().find("broken line\n"), std::string::npos);

    std::filesystem::remove(m_device.root() / "registry.reg");
    // A missing file counts as an empty registry. The handle must not go on answering from what it
    // read before.
    EXPECT_FALSE(registry.query(RegRoot::CurrentUser, s_korvane, u"Log"));
}

TEST_F(RegistryTest, SettingTheDataAValueHoldsLeavesTheFileAlone)
{
    Registry& registry = Registry::the();
    ASSERT_TRUE(registry.set(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::number(0)));
    auto stamp = [&] {
        struct stat info { };
        ::stat((m_device.root() / "registry.reg").c_str(), &info);
        // The inode shows a file that was replaced even when the clock is too coarse to tell the
        // two times apart. Seconds and nanoseconds are joined into one number for the comparison.
        return std::pair(info.st_ino, info.st_mtim.tv_nsec + info.st_mtim.tv_sec * 1000000000LL);
    };
    auto written = stamp();
    // The other spelling names the same value, so this is no change either, and yet the call
    // reports success.
    EXPECT_TRUE(registry.set(RegRoot::CurrentUser, u"SOFTWARE\\KORVANE", u"LOG", RegValue::number(0)));
    EXPECT_EQ(stamp(), written);
    // The same data in another type is a change.
    EXPECT_TRUE(registry.set(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::string(u"0")));
    EXPECT_EQ(registry.query(RegRoot::CurrentUser, s_korvane, u"Log")->type, RegType::String);

    // What the file says now counts, not what this handle saw last.
    ASSERT_TRUE(registry.set(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::number(0)));
    Registry other(m_device.root() / "registry.reg");
    ASSERT_TRUE(other.set(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::number(5)));
    // This handle last saw 0 and is asked to set 0. Comparing with its own memory it would skip
    // the write and leave the 5 of the other handle standing.
    EXPECT_TRUE(registry.set(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::number(0)));
    EXPECT_EQ(other.query(RegRoot::CurrentUser, s_korvane, u"Log")->dword, 0u);
    EXPECT_NE(file_text().find("\"Log\"=dword:00000000"), std::string::npos) << file_text();
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int count = 500;
    // Builds the function that a child process runs. The prefix is captured by value, because the
    // outer call has returned by the time the child uses it, and it keeps the names of the two
    // writers apart: a0 to a499 and b0 to b499.
    auto writer = [](char16_t prefix) {
        return [prefix] {
            // Each child has a handle of its own, as separate programs would, so the two can meet
            // only through the file.
            Registry registry(Device::the().registry_path());
            for (int n = 0; n < count; ++n) {
                std::u16string name = std::u16string(1, prefix) + to_utf16(std::to_string(n));
                if (!registry.set(RegRoot::CurrentUser, u"Software\\Korvane\\Race", name, RegValue::number(n)))
                    return 1;
            }
            return 0;
        };
    };
    // Both are started before either is waited for, or they would just run one after the other.
    int first = start_child(writer(u'a'));
    int second = start_child(writer(u'b'));
    ASSERT_TRUE(wait_child(first).ok());
    ASSERT_TRUE(wait_child(second).ok());

    Registry& registry = Registry::the();
    for (char16_t prefix : { u'a', u'b' }) {
        for (int n = 0; n < count; ++n) {
            std::u16string name = std::u16string(1, prefix) + to_utf16(std::to_string(n));
            std::optional<RegValue> value = registry.query(RegRoot::CurrentUser, u"Software\\Korvane\\Race", name);
            // If a writer saved a copy read before the other one's last change, that change would
            // be missing here.
            ASSERT_TRUE(value) << to_utf8(name);
            EXPECT_EQ(value->dword, uint32_t(n));
        }
    }
    // Exactly 1000 values: none lost, and none added under a wrong name.
    EXPECT_EQ(registry.values(RegRoot::CurrentUser, u"Software\\Korvane\\Race").size(), size_t(2 * count));
}

TEST_F(RegistryTest, AWriterKilledAnywhereLeavesTheOldOrTheNewFileForAReaderWithoutALock)
{
    // A registry large enough that one write takes a while.
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korvane]\n\"Round\"=dword:00000000\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Korvane\\Filler]\n";
    // The filler lines are 53 to 55 bytes long, which makes a file of about 55 KB.
    for (int n = 0; n < 1000; ++n)
        text += "\"Filler" + std::to_string(n) + "\"=\"" + std::string(40, 'f') + "\"\n";
    write_outside(text);
    Registry& registry = Registry::the();
    std::filesystem::path path = m_device.root() / "registry.reg";
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(registry.set(RegRoot::CurrentUser, s_korvane, u"Round", RegValue::number(0)));
    long write_us = long(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    RecordProperty("write us", int(write_us));

    // The reader reads the file as a person's editor would: no lock at all.
    std::atomic<bool> stop { false };
    std::atomic<uint32_t> highest_seen { 0 };
    std::string reader_failure; // written by the reader before it sets reader_failed
    std::atomic<bool> reader_failed { false };
    std::thread reader([&] {
        while (!stop) {
            // The file is opened again on each pass, so the reader gets whichever file the path
            // names at that moment.
            std::ifstream in(path, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            RegistryDocument document = RegistryDocument::parse(text);
            const RegValue* round = document.find_value(RegRoot::CurrentUser, s_korvane, u"Round");
            // Round stands near the start and Filler999 at the very end, so together they show
            // that the file is whole. A file cut inside a line would also give a problem.
            if (!document.problems().empty() || !round
                || document.find_value(RegRoot::CurrentUser, s_korvane + u"\\Filler", u"Filler999") == nullptr) {
                reader_failure = "a file of " + std::to_string(text.size()) + " bytes that is not the whole registry";
                reader_failed = true;
                return;
            }
            // Only this thread stores the value, so the load and the store need not be one atomic
            // step.
            highest_seen = std::max(highest_seen.load(), round->dword);
        }
    });

    std::mt19937 random(2024);
    // The value known to be in the file after the latest round. A child killed before its write
    // took effect leaves it unchanged.
    uint32_t current = 0;
    for (uint32_t round = 1; round <= 120 && !reader_failed; ++round) {
        // The child opens a handle of its own and shares no memory with the reader, so it can
        // affect the reader only through the file.
        int pid = start_child([round] {
            Registry writer(Device::the().registry_path());
            return writer.set(RegRoot::CurrentUser, s_korvane, u"Round", RegValue::number(round)) ? 0 : 1;
        });
        // A pid of 0 or -1 would make the kill below reach a whole group of processes.
        ASSERT_GT(pid, 0);
        ::usleep(useconds_t(random() % uint32_t(write_us * 3 / 2 + 1)));
        ::kill(pid, SIGKILL);
        // The result is not checked, since the child may have finished or been killed. The wait
        // itself is needed: afterwards no write of this round can still be under way.
        wait_child(pid);
        // A handle made now has to read the file and cannot answer from memory, and it must not be
        // held up by a child that died in the middle of a write.
        Registry check(path);
        std::optional<RegValue> value = check.query(RegRoot::CurrentUser, s_korvane, u"Round");
        ASSERT_TRUE(value) << "round " << round;
        // With 4 in the file and round 5 killed, both 4 and 5 are right; another number or no
        // value at all would mean a damaged file.
        ASSERT_TRUE(value->dword == current || value->dword == round) << "round " << round << ": " << value->dword;
        current = value->dword;
    }
    stop = true;
    // The join has to come before the failure text is read, because the reader thread may still be
    // writing that string.
    reader.join();
    EXPECT_EQ(reader_failure, "");
    // A higher value would mean that the reader saw a write which was gone again afterwards.
    EXPECT_LE(highest_seen.load(), current);
}

TEST_F(RegistryTest, NoDeviceMeansEveryCallFails)
{
    Device::close();
    // The shared registry can still be asked for without a device; it is the calls on it that
    // fail.
    Registry& registry = Registry::the();
    EXPECT_FALSE(registry.set(RegRoot::CurrentUser, s_korvane, u"Log", RegValue::number(1)));
    EXPECT_FALSE(registry.query(RegRoot::CurrentUser, s_korvane, u"Log"));
    // Opened again, so that the test ends with the device in the state the fixture gave it.
    m_device.reopen();
}
