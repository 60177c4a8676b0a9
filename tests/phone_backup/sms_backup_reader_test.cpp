// Reading SMS backups: what real files hold, and what damage does.
#include "host/text.h"
#include "phone/backup/sms_backup_reader.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using phone::BackupProblem;
using phone::BackupSms;
using phone::BackupSmsType;

// What one pass of the reader leaves behind, so that a test can check messages, skipped elements
// and damage together. A skipped element and damage are different things: the first leaves
// complete true, the second goes with complete false.
struct Reading {
    std::vector<BackupSms> messages;
    std::vector<BackupProblem> skipped;
    std::optional<BackupProblem> damage;
    int mms = 0;
    bool complete = false;
};

Reading read_backup(const std::string& text)
{
    Reading reading;
    phone::SmsBackupReader reader(
        [&](BackupSms&& sms) {
            // Returning true asks the reader to go on. This helper never stops a reading early, so
            // a false complete in the tests that use it comes from the file and not from the
            // callback.
            reading.messages.push_back(std::move(sms));
            return true;
        },
        [&](const BackupProblem& problem) { reading.skipped.push_back(problem); });
    std::istringstream in(text);
    reading.complete = reader.read(in);
    // The damage and the MMS count are kept by the reader itself and not handed to a callback, so
    // they are fetched after read() has returned.
    reading.damage = reader.damage();
    reading.mms = reader.skipped_mms();
    return reading;
}

std::string backup(const std::string& body)
{
    return "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n"
           "<!--File Created By a backup program-->\n"
           "<smses count=\"3\" backup_set=\"5c1e\" backup_date=\"1709290000000\" type=\"full\">\n"
        + body + "</smses>\n";
}

// The first message carries the full set of attributes, several of them the word "null". The
// second has an empty body, and the third lacks body and read altogether, which must not cost the
// message.
TEST(SmsBackupReader, ReadsTheMessagesWithEveryAttributeTheyKeep)
{
    Reading reading = read_backup(
        backup("  <sms protocol=\"0\" address=\"+79161234567\" date=\"1709289000123\" type=\"1\" subject=\"null\" "
               "body=\"Hi\" toa=\"null\" sc_toa=\"null\" service_center=\"+79168999100\" read=\"0\" status=\"-1\" "
               "locked=\"0\" date_sent=\"1709288999000\" sub_id=\"1\" readable_date=\"1 Mar 2024 13:30:00\" "
               "contact_name=\"Anna\" />\n"
               "  <sms address=\"MTS\" date=\"1\" type=\"2\" body=\"\" read=\"1\" />\n"
               "  <sms address=\"900\" date=\"1709289000000\" type=\"6\" />\n"));
    ASSERT_TRUE(reading.complete);
    ASSERT_EQ(reading.messages.size(), 3u);
    const BackupSms& first = reading.messages[0];
    // A message carries the line of its element: three header lines, then this one.
    EXPECT_EQ(first.line, 4);
    EXPECT_EQ(first.type, BackupSmsType::Received);
    EXPECT_EQ(first.address, u"+79161234567");
    // Dates stay in the milliseconds of the file. A value of 13 digits does not fit in 32 bits, so
    // this also holds the field to a wider type.
    EXPECT_EQ(first.date, 1709289000123);
    EXPECT_EQ(first.body, u"Hi");
    EXPECT_FALSE(first.read);
    EXPECT_EQ(first.contact_name, u"Anna");
    EXPECT_EQ(reading.messages[1].type, BackupSmsType::Sent);
    EXPECT_EQ(reading.messages[1].address, u"MTS");
    EXPECT_TRUE(reading.messages[1].read);
    EXPECT_EQ(reading.messages[2].type, BackupSmsType::Queued);
    // A missing body gives empty text, the same as the body="" of the second message.
    EXPECT_EQ(reading.messages[2].body, u"");
    EXPECT_TRUE(reading.messages[2].read) << "no read flag reads as read";
}

TEST(SmsBackupReader, DecodesEveryReferenceBackupsWrite)
{
    struct Case {
        const char* body;
        const char16_t* text;
    };
    // A character beyond 16 bits may be written as two references, one for each surrogate, which
    // XML itself does not allow. 55357 and 56832 are D83D and DE00, which join to 1F600: 10000 +
    // (3D << 10) + 200, all in hex. Half a pair, first or second, becomes U+FFFD, and so does 27,
    // a control character that XML 1.0 forbids. The line breaks written as references must come
    // out as they are and not as blanks.
    const Case cases[] = {
        { "&amp; &lt;b&gt; &quot;q&quot; &apos;a&apos;", u"& <b> \"q\" 'a'" },
        { "line one&#10;line two&#13;&#10;end", u"line one\nline two\r\nend" },
        { "&#55357;&#56832; ok", u"\U0001F600 ok" },
        { "&#xD83D;&#xDC4D;", u"\U0001F44D" },
        { "x&#55357;y", u"x\uFFFDy" },
        { "&#56832;", u"\uFFFD" },
        { "esc&#27;ape", u"esc\uFFFDape" },
        { "Привет 😀", u"Привет \U0001F600" },
        { "&#1055;&#x440;", u"Пр" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Reading reading = read_backup(
            backup(std::string("<sms address=\"1234567\" date=\"5\" type=\"1\" body=\"") + c.body + "\" />\n"));
        // The reason is printed here because a reference the parser refuses would end the reading,
        // and the size check below would then say nothing of the cause.
        ASSERT_TRUE(reading.complete) << (reading.damage ? reading.damage->reason : "");
        ASSERT_EQ(reading.messages.size(), 1u);
        EXPECT_EQ(reading.messages[0].body, c.text);
    }
}

TEST(SmsBackupReader, KnowsNoNameWhenTheBackupHasNone)
{
    struct Case {
        const char* attribute;
        std::optional<std::u16string> name;
    };
    // Four ways of having no name must all give nullopt and not a text, or "(Unknown)" and "null"
    // would be kept as if they were names. The last case shows that a real name passes.
    const Case cases[] = {
        { "contact_name=\"(Unknown)\"", std::nullopt },
        { "contact_name=\"null\"", std::nullopt },
        { "contact_name=\"\"", std::nullopt },
        { "", std::nullopt },
        { "contact_name=\"Мама\"", u"Мама" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        Reading reading = read_backup(
            backup(std::string("<sms address=\"1234567\" date=\"5\" type=\"1\" body=\"b\" ") + c.attribute + "/>\n"));
        ASSERT_EQ(reading.messages.size(), 1u);
        EXPECT_EQ(reading.messages[0].contact_name, c.name);
    }
}

// The sms inside the first mms has all it needs to be read as a message, so only its place keeps
// it out: the reader has to know that it is still inside an mms. The real message after it shows
// that the end of the mms is noticed too.
TEST(SmsBackupReader, SkipsMmsWithEverythingInThemAndCountsThem)
{
    Reading reading
        = read_backup(backup("<mms date=\"1709289000000\" msg_box=\"1\" address=\"+79161234567\">\n"
                             "  <parts><part seq=\"0\" ct=\"text/plain\" text=\"inside\" /></parts>\n"
                             "  <addrs><addr address=\"+79161234567\" type=\"137\" /></addrs>\n"
                             "  <sms address=\"1\" date=\"1\" type=\"1\" body=\"not a message of the backup\" />\n"
                             "</mms>\n"
                             "<sms address=\"1234567\" date=\"5\" type=\"1\" body=\"real\" />\n"
                             "<mms date=\"1\" />\n"));
    ASSERT_TRUE(reading.complete);
    // One mms has children and the other closes itself; each counts once, whatever is nested in
    // it.
    EXPECT_EQ(reading.mms, 2);
    ASSERT_EQ(reading.messages.size(), 1u);
    EXPECT_EQ(reading.messages[0].body, u"real");
}

// Each element here is well-formed XML but lacks something a message needs. That costs this one
// message, while damage to the XML ends the whole reading.
TEST(SmsBackupReader, SkipsAMessageItCannotFileAndReadsOn)
{
    struct Case {
        const char* element;
        const char* reason;
    };
    // A date must be a number that is not negative and fits in 64 bits; twenty nines are beyond
    // the largest, 9223372036854775807. The address " ~ " has only a separator and blanks, so no
    // number is left of it and it counts as missing, like "null". The reasons are fragments,
    // looked for inside the full text.
    const Case cases[] = {
        { "<sms address=\"1234567\" type=\"1\" body=\"b\" />", "it has no date" },
        { "<sms address=\"1234567\" date=\"yesterday\" type=\"1\" body=\"b\" />", "'yesterday' is not a time" },
        { "<sms address=\"1234567\" date=\"-5\" type=\"1\" body=\"b\" />", "'-5' is not a time" },
        { "<sms address=\"1234567\" date=\"99999999999999999999\" type=\"1\" body=\"b\" />", "is not a time" },
        { "<sms address=\"1234567\" date=\"5\" body=\"b\" />", "it has no type" },
        { "<sms address=\"1234567\" date=\"5\" type=\"7\" body=\"b\" />", "its type '7'" },
        { "<sms address=\"null\" date=\"5\" type=\"1\" body=\"b\" />", "it has no address" },
        { "<sms address=\" ~ \" date=\"5\" type=\"2\" body=\"b\" />", "it has no address" },
        { "<sms date=\"5\" type=\"1\" body=\"b\" />", "it has no address" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Reading reading = read_backup(
            backup(std::string("\n") + c.element + "\n<sms address=\"1234567\" date=\"6\" type=\"1\" body=\"ok\"/>\n"));
        EXPECT_TRUE(reading.complete);
        ASSERT_EQ(reading.skipped.size(), 1u);
        EXPECT_EQ(reading.skipped[0].line, 5);
        EXPECT_NE(reading.skipped[0].reason.find(c.reason), std::string::npos) << reading.skipped[0].reason;
        ASSERT_EQ(reading.messages.size(), 1u);
        EXPECT_EQ(reading.messages[0].body, u"ok");
    }
}

TEST(SmsBackupReader, ADraftNeedsNoAddress)
{
    // The same address="null" with type 1 is skipped in the test above. For type 3 the message is
    // kept, with an empty address and not the text "null".
    Reading reading = read_backup(backup("<sms address=\"null\" date=\"5\" type=\"3\" body=\"half a thought\" />\n"));
    ASSERT_EQ(reading.messages.size(), 1u);
    EXPECT_EQ(reading.messages[0].type, BackupSmsType::Draft);
    EXPECT_EQ(reading.messages[0].address, u"");
}

TEST(SmsBackupReader, ADamagedFileGivesWhatCameBeforeTheDamageAndWhereItIs)
{
    std::string good = "<sms address=\"1234567\" date=\"5\" type=\"1\" body=\"one\" />\n"
                       "<sms address=\"1234567\" date=\"6\" type=\"1\" body=\"two\" />\n";
    struct Case {
        const char* name;
        std::string file;
        int line;
        const char* reason;
    };
    std::string whole = backup(good + "<sms address=\"1234567\" date=\"7\" type=\"1\" body=\"three\" />\n");
    const Case cases[] = {
        { "cut inside an element", whole.substr(0, whole.find("body=\"three")), 6, "the file ends before" },
        { "cut between elements", whole.substr(0, whole.find("<sms address=\"1234567\" date=\"7\"")), 5,
            "the file ends before" },
        { "a stray ampersand", backup(good + "<sms address=\"1\" date=\"7\" type=\"1\" body=\"a & b\" />\n"), 6,
            "EntityRef" },
        { "broken UTF-8", backup(good + "<sms address=\"1\" date=\"7\" type=\"1\" body=\"\xC3\x28\" />\n"), 6,
            "UTF-8" },
        { "an unknown entity", backup(good + "<sms address=\"1\" date=\"7\" type=\"1\" body=\"&nbsp;\" />\n"), 6,
            "nbsp" },
        { "an unclosed element", backup(good + "<sms address=\"1\" date=\"7\" type=\"1\" body=\"x\">\n"), 7,
            "mismatch" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reading reading = read_backup(c.file);
        EXPECT_FALSE(reading.complete);
        ASSERT_TRUE(reading.damage);
        EXPECT_EQ(reading.damage->line, c.line);
        EXPECT_NE(reading.damage->reason.find(c.reason), std::string::npos) << reading.damage->reason;
        // The message being read when the damage shows is not handed over. In the unclosed case
        // its start tag has every attribute, yet only two messages come, so a start tag alone must
        // not deliver one.
        ASSERT_EQ(reading.messages.size(), 2u);
        EXPECT_EQ(reading.messages[1].body, u"two");
    }
}

TEST(SmsBackupReader, RefusesWhatIsNoSmsBackup)
{
    // An empty file counts as damaged and not as a backup with no messages. The last one is
    // well-formed XML, so it is its root element that must be refused.
    const char* files[] = { "", "just text", "<calls count=\"1\"><call number=\"1\" /></calls>" };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        Reading reading = read_backup(file);
        EXPECT_FALSE(reading.complete);
        ASSERT_TRUE(reading.damage);
        EXPECT_TRUE(reading.messages.empty());
    }
    EXPECT_NE(read_backup("<calls/>").damage->reason.find("not an SMS backup"), std::string::npos);
}

TEST(SmsBackupReader, RefusesEntitiesOfTheFilesOwnAndFetchesNothing)
{
    Reading reading
        = read_backup("<?xml version='1.0'?>\n<!DOCTYPE smses [<!ENTITY e SYSTEM 'file:///etc/hostname'>]>\n"
                      "<smses><sms address=\"1\" date=\"7\" type=\"1\" body=\"&e;\" /></smses>\n");
    EXPECT_FALSE(reading.complete);
    ASSERT_TRUE(reading.damage);
    EXPECT_EQ(reading.damage->line, 2);
    EXPECT_NE(reading.damage->reason.find("declares entities"), std::string::npos) << reading.damage->reason;
    EXPECT_TRUE(reading.messages.empty());
}

TEST(SmsBackupReader, StopsWhenTheStoreTakesNoMore)
{
    int taken = 0;
    // The callback takes the first message and refuses the second: taken becomes 1, which is below
    // 2, and then 2, which is not. The empty second callback is enough because all three messages
    // can be filed, so there is no problem to report.
    phone::SmsBackupReader reader([&](BackupSms&&) { return ++taken < 2; }, {});
    std::istringstream in(
        backup("<sms address=\"1\" date=\"5\" type=\"1\"/>\n<sms address=\"1\" date=\"6\" type=\"1\"/>\n"
               "<sms address=\"1\" date=\"7\" type=\"1\"/>\n"));
    EXPECT_FALSE(reader.read(in));
    // The third message is never offered, so one refusal ends the reading and does not just pass
    // over a message.
    EXPECT_EQ(taken, 2);
}

TEST(SplitAddress, SeparatesTheNumbersOfAGroupButNotTheBlanksOfOneNumber)
{
    struct Case {
        const char16_t* address;
        std::vector<std::u16string> numbers;
    };
    // A tilde separates wherever it stands, and the blanks around it go. A blank alone separates
    // only between two whole numbers: "+79161234567 +79031112233" gives two, while "+7 916
    // 123-45-67" and a sender's name of two words stay one. Empty parts are dropped, so "~~" gives
    // no number and not three empty ones.
    const Case cases[] = {
        { u"+79161234567", { u"+79161234567" } },
        { u"+7 916 123-45-67", { u"+7 916 123-45-67" } },
        { u"+79161234567~+79031112233", { u"+79161234567", u"+79031112233" } },
        { u"+79161234567 ~ +7 903 111-22-33", { u"+79161234567", u"+7 903 111-22-33" } },
        { u"+79161234567 +79031112233", { u"+79161234567", u"+79031112233" } },
        { u"89161234567  9031112233", { u"89161234567", u"9031112233" } },
        { u"900", { u"900" } },
        { u"Tinkoff Bank", { u"Tinkoff Bank" } },
        { u"  MTS ", { u"MTS" } },
        { u"~~", {} },
        { u"", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.address));
        EXPECT_EQ(phone::split_address(c.address), c.numbers);
    }
}

}
