/*
 * Checks the key table from each side: name to code, virtual key to code, and code back to name,
 * as the log prints it. A shared list of spellings drives the name and the virtual-key checks, so
 * a row added there is tested both ways. The last tests build key events from raw message
 * parameters and check the key, whether it is pressed, and whether it is a first press or a
 * repeat.
 */
#include "core/log.h"
#include "shell/input_events.h"
#include "shell/key_code.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A sink that keeps what was written, to see what an insertion prints.
class CapturingStream final : public LogStream {
public:
    CapturingStream()
        : LogStream(false)
    {
    }
    // Appends, because a chain of insertions may reach the stream as several writes.
    void write(const char16_t* text, size_t length) override { written.append(text, length); }
    void flush() override { }
    std::u16string written;
};

}

TEST(KeyCode, TheNameTableHasItsOrderAndEnds)
{
    std::span<const KeyName> names = key_names();
    // Codes 0 to 55 make 56 entries and the nine from 56 to 64 make 65. The last entry has a null
    // name and marks the end, so it is left out of the order below.
    ASSERT_EQ(names.size(), 66u);
    EXPECT_EQ(names.back().name, nullptr);
    std::vector<int> order;
    for (const KeyName& entry : names.first(names.size() - 1))
        order.push_back(int(entry.code));
    std::vector<int> expected;
    for (int code = 0; code <= 55; ++code)
        expected.push_back(code);
    // Calls come before * and #, so from here on an entry's position is not its code: position 56
    // holds code 58.
    for (int code : { 58, 59, 56, 57, 60, 61, 62, 63, 64 })
        expected.push_back(code);
    EXPECT_EQ(order, expected);
}

// Every key as a skin names it and the system's virtual key that gives it
// (0: none gives it).
struct KeySpelling {
    int code;
    const char16_t* name;
    uint32_t virtual_key;
};

// Letters and digits are listed only near their ends, and loops in the tests cover the rest: A to
// Z are codes 20 to 45, and 0 to 9 are 46 to 55.
constexpr KeySpelling s_spellings[] = {
    { 1, u"Shift", 0x10 },
    { 2, u"Ctrl", 0x11 },
    { 3, u"Alt", 0x12 },
    { 4, u"Left", 0x25 },
    { 5, u"Right", 0x27 },
    { 6, u"Up", 0x26 },
    { 7, u"Down", 0x28 },
    { 8, u"Esc", 0 },
    { 9, u"Enter", 0x0D },
    { 10, u"Space", 0x20 },
    { 11, u"Backspace", 0x08 },
    { 12, u"Del", 0x2E },
    { 13, u"Insert", 0x2D },
    { 14, u"Home", 0x24 },
    { 15, u"End", 0x23 },
    { 16, u"PageDown", 0x22 },
    { 17, u"PageUp", 0x21 },
    { 18, u"Tab", 0x09 },
    { 19, u"ContextMenu", 0x5D },
    { 20, u"A", 0x41 },
    { 21, u"B", 0x42 },
    { 32, u"M", 0x4D },
    { 44, u"Y", 0x59 },
    { 45, u"Z", 0x5A },
    { 46, u"0", 0x30 },
    { 47, u"1", 0x31 },
    { 54, u"8", 0x38 },
    { 55, u"9", 0x39 },
    { 56, u"*", 0x77 },
    { 57, u"#", 0x78 },
    { 58, u"CALL_MAKE", 0x72 },
    { 59, u"CALL_END", 0x73 },
    { 60, u"SLIDE", 0 },
    { 61, u"SOFT_LEFT", 0x70 },
    { 62, u"SOFT_RIGHT", 0x71 },
    { 63, u"VOLUME_UP", 0x75 },
    { 64, u"VOLUME_DOWN", 0x76 },
};

TEST(KeyCode, EveryNameBindsItsKeyAndPrintsBack)
{
    for (const KeySpelling& key : s_spellings) {
        SCOPED_TRACE(testing::Message() << key.code);
        EXPECT_EQ(key_code_of_name(key.name), KeyCode(key.code));
        // Stops the test on a null name, since building a std::u16string from a null pointer is
        // undefined.
        ASSERT_NE(key_name(KeyCode(key.code)), nullptr);
        EXPECT_EQ(std::u16string(key_name(KeyCode(key.code))), key.name);
    }
    // Every letter and digit between the ends spelled above.
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
        EXPECT_EQ(key_code_of_name(std::u16string(1, letter)), KeyCode(20 + (letter - u'A')));
    // Digits run on from code 46, so u'7' must give 46 + 7 = 53.
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        EXPECT_EQ(key_code_of_name(std::u16string(1, digit)), KeyCode(46 + (digit - u'0')));
    // "None" is a name in the table and gives a code, unlike an unknown name, which gives nullopt.
    EXPECT_EQ(key_code_of_name(u"None"), KeyCode::None);
}

TEST(KeyCode, VirtualKeysTranslateByTheTable)
{
    for (const KeySpelling& key : s_spellings) {
        // Esc and SLIDE have no virtual key to try.
        if (key.virtual_key == 0)
            continue;
        SCOPED_TRACE(testing::Message() << std::hex << key.virtual_key);
        EXPECT_EQ(key_code_of_virtual_key(key.virtual_key), KeyCode(key.code));
    }
    // The letters are consecutive on both sides: 0x4D is 12 past 0x41 and gives 20 + 12 = 32, the
    // code of M.
    for (uint32_t letter = 0x41; letter <= 0x5A; ++letter)
        EXPECT_EQ(key_code_of_virtual_key(letter), KeyCode(20 + int(letter - 0x41))) << letter;
    for (uint32_t digit = 0x30; digit <= 0x39; ++digit)
        EXPECT_EQ(key_code_of_virtual_key(digit), KeyCode(46 + int(digit - 0x30))) << digit;
    struct Case {
        uint32_t virtual_key;
        const char16_t* name;
    };
    // The phone's back key and escape are both Backspace; keys beside the
    // table's are nothing.
    const Case cases[] = {
        { 0x1B, u"Backspace" },
        { 0x74, u"None" },
        { 0x61, u"None" },
        { 0x2F, u"None" },
        { 0x40, u"None" },
        { 0x5B, u"None" },
        { 0x79, u"None" },
        { 0xFFFF, u"None" },
    };
    // Several cases sit right beside a range: 0x2F before the digits, 0x40 and 0x5B around the
    // letters, 0x79 after #. An unknown virtual key gives KeyCode::None, which has a name, so
    // key_name is not null here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtual_key);
        EXPECT_EQ(std::u16string(key_name(key_code_of_virtual_key(c.virtual_key))), c.name);
    }
}

// Tries each value of one byte. Both codes can still be reached by name, so a skin can name them
// although no virtual key produces them.
TEST(KeyCode, NoKeyGivesEscOrSlide)
{
    for (uint32_t virtual_key = 0; virtual_key < 0x100; ++virtual_key) {
        KeyCode code = key_code_of_virtual_key(virtual_key);
        EXPECT_NE(code, KeyCode::Esc) << virtual_key;
        EXPECT_NE(code, KeyCode::Slide) << virtual_key;
    }
}

TEST(KeyCode, NamesLookUpExactly)
{
    EXPECT_EQ(key_code_of_name(u"A"), KeyCode::A);
    // No case folding, trimming or prefix matching: "a", "Enter " and "CALL" each miss an entry by
    // that much.
    EXPECT_EQ(key_code_of_name(u"a"), std::nullopt);
    EXPECT_EQ(key_code_of_name(u"Esc"), KeyCode::Esc);
    EXPECT_EQ(key_code_of_name(u"SLIDE"), KeyCode::Slide);
    EXPECT_EQ(key_code_of_name(u"#"), KeyCode::Pound);
    EXPECT_EQ(key_code_of_name(u"Back"), std::nullopt);
    EXPECT_EQ(key_code_of_name(u"Enter "), std::nullopt);
    EXPECT_EQ(key_code_of_name(u"soft_left"), std::nullopt);
    EXPECT_EQ(key_code_of_name(u"CALL"), std::nullopt);
    EXPECT_EQ(key_code_of_name(u""), std::nullopt);
    // The highest code is 64, so 65 is the first one without a name.
    EXPECT_EQ(key_name(KeyCode(65)), nullptr);
}

TEST(KeyCode, TheLogPrintsTheNameOrNothing)
{
    CapturingStream stream;
    // Code 46 is the digit key and prints its name, 0, not its number. Codes above and below the
    // table print as empty text.
    stream << "[" << KeyCode::Backspace << "|" << KeyCode(46) << "|" << KeyCode(99) << "|" << KeyCode(-1) << "]";
    EXPECT_EQ(stream.written, u"[Backspace|0||]");
}

TEST(KeyEvent, RepeatsAreNotFirstAndReleasesAre)
{
    KeyEvent press = key_down_event(0x28, 0x00000001);
    EXPECT_EQ(press.code(), KeyCode::Down);
    EXPECT_TRUE(press.pressed);
    EXPECT_TRUE(press.first);

    // Bit 30 of lParam says that the key was already down before this message, which makes it a
    // repeat. The low word is the repeat count, 1 in both cases.
    KeyEvent repeat = key_down_event(0x28, 0x40000001);
    EXPECT_TRUE(repeat.pressed);
    EXPECT_FALSE(repeat.first);

    KeyEvent release = key_up_event(0x28);
    EXPECT_FALSE(release.pressed);
    EXPECT_TRUE(release.first);
}

TEST(KeyEvent, AHotKeyCarriesItsKeyInTheHighWord)
{
    // 0x00720000 has 0x72, the call key, in its high word and nothing in its low word. The 0x1000
    // in the second value's low word turns it into a release.
    KeyEvent down = hotkey_event(intptr_t(0x00720000));
    EXPECT_EQ(down.code(), KeyCode::CallMake);
    EXPECT_TRUE(down.pressed);
    KeyEvent up = hotkey_event(intptr_t(0x00731000));
    EXPECT_EQ(up.code(), KeyCode::CallEnd);
    EXPECT_FALSE(up.pressed);
}
