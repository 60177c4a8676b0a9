/*
 * Checks the registry helpers that take a full key name as text, from splitting off the root to
 * reading and writing values. The fixture gives each test its own TempDevice and a put() that
 * stores data straight through host::Registry, so reads can be tried against types the write
 * helpers are not used for here. Failed reads must leave the caller's variable alone, which the
 * tests show by giving it a recognisable value beforehand.
 */
#include "core/registry_access.h"
#include "host/registry.h"
#include "host/text.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>

namespace {

using host::RegRoot;
using host::RegValue;

TEST(RegistryKeyName, SplitsAtTheRootName)
{
    struct Case {
        const char16_t* key;
        RegRoot root;
        const char16_t* subkey;
    };
    // The separator after the root belongs to neither part, and a root standing alone is valid
    // with an empty subkey.
    const Case cases[] = {
        { u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Pellora", RegRoot::LocalMachine, u"Software\\Apps\\Pellora" },
        { u"HKEY_CURRENT_USER\\Software\\Korvane", RegRoot::CurrentUser, u"Software\\Korvane" },
        { u"HKEY_CLASSES_ROOT\\.sms", RegRoot::ClassesRoot, u".sms" },
        { u"HKEY_USERS\\.Default\\Control", RegRoot::Users, u".Default\\Control" },
        { u"HKEY_CURRENT_USER", RegRoot::CurrentUser, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.key));
        std::optional<RegistryKeyName> name = split_key_name(c.key);
        // This has to be an ASSERT: the lines after it dereference the optional.
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(name->root, c.root);
        EXPECT_EQ(name->subkey, c.subkey);
    }
}

TEST(RegistryKeyName, AnUnknownRootGivesNothing)
{
    // Root names must be written in full and in capitals, so the short form and the lower-case
    // form both fail, as does a path that starts at the subkey.
    for (const char16_t* key :
        { u"HKCU\\Software", u"hkey_current_user\\Software", u"Software\\Korvane", u"", u"HKEY_NOWHERE\\Software" }) {
        SCOPED_TRACE(host::to_utf8(key));
        EXPECT_FALSE(split_key_name(key).has_value());
    }
}

class RegistryAccessTest : public ::testing::Test {
protected:
    // Names the same key that put() writes to with its separate root and subkey. Change both
    // together, or the reads will look in another place.
    static constexpr const char16_t* key = u"HKEY_CURRENT_USER\\Software\\Korvane\\Pellora";

    void put(std::u16string_view value, const RegValue& data)
    {
        // A failed ASSERT leaves only this helper, not the calling test, and it needs a function
        // returning void.
        ASSERT_TRUE(host::Registry::the().set(RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", value, data));
    }

    TempDevice m_device;
};

TEST_F(RegistryAccessTest, WrittenValuesReadBackAndReachTheFile)
{
    ASSERT_TRUE(reg_write_string(key, u"Language", u"german"));
    ASSERT_TRUE(reg_write_dword(key, u"Unread", 12));

    std::u16string language;
    uint32_t unread = 0;
    EXPECT_TRUE(reg_read_string(key, u"Language", language));
    EXPECT_TRUE(reg_read_dword(key, u"Unread", unread));
    EXPECT_EQ(language, u"german");
    EXPECT_EQ(unread, 12u);

    // Another process sees them: a registry read afresh from the file.
    host::Registry fresh(m_device.device().registry_path());
    // The fresh object takes root and subkey apart, so this also confirms that the text key was
    // split to the expected place.
    std::optional<RegValue> stored = fresh.query(RegRoot::CurrentUser, u"Software\\Korvane\\Pellora", u"Unread");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, host::RegType::Dword);
    EXPECT_EQ(stored->dword, 12u);
}

TEST_F(RegistryAccessTest, ReadingAStringAcceptsTextAndDataOfAtMostOneByte)
{
    struct Case {
        const char* what;
        RegValue data;
        bool succeeds;
        const char16_t* text; // when it succeeds
    };
    // The explicit length of 5 keeps the NUL inside the stored string, and reading stops there
    // with "ab". Binary data of zero or one byte reads as empty text, but two bytes are refused
    // even though they could hold one UTF-16 unit.
    const Case cases[] = {
        { "string", RegValue::string(u"french"), true, u"french" },
        { "string with a NUL", RegValue::string(std::u16string(u"ab\0cd", 5)), true, u"ab" },
        { "empty string", RegValue::string(u""), true, u"" },
        { "one byte", RegValue::binary({ 0x41 }), true, u"" },
        { "no bytes", RegValue::binary({}), true, u"" },
        { "two bytes", RegValue::binary({ 0x41, 0x00 }), false, nullptr },
        { "dword", RegValue::number(1), false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round reuses the same value name, so each put replaces the data and the type left
        // by the round before.
        put(u"Value", c.data);
        std::u16string out = u"unchanged";
        EXPECT_EQ(reg_read_string(key, u"Value", out), c.succeeds);
        EXPECT_EQ(out, c.succeeds ? c.text : u"unchanged");
    }
}

TEST_F(RegistryAccessTest, ReadingADwordAcceptsOnlyADword)
{
    put(u"Text", RegValue::string(u"1"));
    // These four bytes are as long as a dword, yet the read fails because the stored type decides,
    // not the size.
    put(u"Bytes", RegValue::binary({ 1, 0, 0, 0 }));
    for (const char16_t* value : { u"Text", u"Bytes", u"Missing" }) {
        SCOPED_TRACE(host::to_utf8(value));
        uint32_t out = 77;
        EXPECT_FALSE(reg_read_dword(key, value, out));
        EXPECT_EQ(out, 77u);
    }
}

TEST_F(RegistryAccessTest, OpeningAKeyCreatesIt)
{
    host::Registry& registry = host::Registry::the();
    // The key must be absent at the start, or finding it at the end would prove nothing.
    ASSERT_FALSE(registry.key_exists(RegRoot::LocalMachine, u"Software\\Apps\\Pellora"));
    std::u16string out = u"unchanged";
    // The read fails because the value does not exist, but opening the key on the way has already
    // created it.
    EXPECT_FALSE(reg_read_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Pellora", u"InstallDir", out));
    EXPECT_EQ(out, u"unchanged");
    EXPECT_TRUE(registry.key_exists(RegRoot::LocalMachine, u"Software\\Apps\\Pellora"));
}

TEST_F(RegistryAccessTest, AKeyWithoutAKnownRootFailsEveryCall)
{
    const char16_t* bad = u"HKCU\\Software\\Korvane";
    std::u16string text = u"unchanged";
    uint32_t number = 5;
    EXPECT_FALSE(reg_write_string(bad, u"Language", u"german"));
    EXPECT_FALSE(reg_write_dword(bad, u"Log", 1));
    EXPECT_FALSE(reg_read_string(bad, u"Language", text));
    EXPECT_FALSE(reg_read_dword(bad, u"Log", number));
    EXPECT_EQ(text, u"unchanged");
    EXPECT_EQ(number, 5u);
    // Looks under the root that the short name suggests, to show that the refused write did not
    // land there.
    EXPECT_FALSE(host::Registry::the().query(RegRoot::CurrentUser, u"Software\\Korvane", u"Language").has_value());
}

}
