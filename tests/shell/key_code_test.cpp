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
    void write(const char16_t* text, size_t length) override { written.append(text, length); }
    void flush() override { }
    std::u16string written;
};

}

TEST(KeyCode, TheNameTableHasItsOrderAndEnds)
{
    std::span<const KeyName> names = key_names();
    ASSERT_EQ(names.size(), 66u);
    EXPECT_EQ(names.back().name, nullptr);
    std::vector<int> order;
    for (const KeyName& entry : names.first(names.size() - 1))
        order.push_back(int(entry.code));
    std::vector<int> expected;
    for (int code = 0; code <= 55; ++code)
        expected.push_back(code);
    for (int code : { 58, 59, 56, 57, 60, 61, 62, 63, 64 })
        expected.push_back(code);
    EXPECT_EQ(order, expected);
}

TEST(KeyCode, VirtualKeysTranslateByTheTable)
{
    struct Case {
        uint32_t virtual_key;
        const char16_t* name;
    };
    const Case cases[] = {
        { 0x1B, u"Backspace" },
        { 0x08, u"Backspace" },
        { 0x0D, u"Enter" },
        { 0x25, u"Left" },
        { 0x27, u"Right" },
        { 0x26, u"Up" },
        { 0x28, u"Down" },
        { 0x41, u"A" },
        { 0x5A, u"Z" },
        { 0x30, u"0" },
        { 0x39, u"9" },
        { 0x70, u"SOFT_LEFT" },
        { 0x71, u"SOFT_RIGHT" },
        { 0x72, u"CALL_MAKE" },
        { 0x73, u"CALL_END" },
        { 0x74, u"None" },
        { 0x75, u"VOLUME_UP" },
        { 0x76, u"VOLUME_DOWN" },
        { 0x77, u"*" },
        { 0x78, u"#" },
        { 0x5D, u"ContextMenu" },
        { 0x61, u"None" },
        { 0xFFFF, u"None" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtual_key);
        EXPECT_EQ(std::u16string(key_name(key_code_of_virtual_key(c.virtual_key))), c.name);
    }
}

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
    EXPECT_EQ(key_code_of_name(u"a"), std::nullopt);
    EXPECT_EQ(key_code_of_name(u"Esc"), KeyCode::Esc);
    EXPECT_EQ(key_code_of_name(u"SLIDE"), KeyCode::Slide);
    EXPECT_EQ(key_code_of_name(u"#"), KeyCode::Pound);
    EXPECT_EQ(key_code_of_name(u"Back"), std::nullopt);
    EXPECT_EQ(key_code_of_name(u""), std::nullopt);
    EXPECT_EQ(key_name(KeyCode(65)), nullptr);
}

TEST(KeyCode, TheLogPrintsTheNameOrNothing)
{
    CapturingStream stream;
    stream << "[" << KeyCode::Backspace << "|" << KeyCode(46) << "|" << KeyCode(99) << "|" << KeyCode(-1) << "]";
    EXPECT_EQ(stream.written, u"[Backspace|0||]");
}

TEST(KeyEvent, RepeatsAreNotFirstAndReleasesAre)
{
    KeyEvent press = key_down_event(0x28, 0x00000001);
    EXPECT_EQ(press.code(), KeyCode::Down);
    EXPECT_TRUE(press.pressed);
    EXPECT_TRUE(press.first);

    KeyEvent repeat = key_down_event(0x28, 0x40000001);
    EXPECT_TRUE(repeat.pressed);
    EXPECT_FALSE(repeat.first);

    KeyEvent release = key_up_event(0x28);
    EXPECT_FALSE(release.pressed);
    EXPECT_TRUE(release.first);
}

TEST(KeyEvent, AHotKeyCarriesItsKeyInTheHighWord)
{
    KeyEvent down = hotkey_event(intptr_t(0x00720000));
    EXPECT_EQ(down.code(), KeyCode::CallMake);
    EXPECT_TRUE(down.pressed);
    KeyEvent up = hotkey_event(intptr_t(0x00731000));
    EXPECT_EQ(up.code(), KeyCode::CallEnd);
    EXPECT_FALSE(up.pressed);
}
