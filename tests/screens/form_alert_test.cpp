/*
 * Checks the alert for a new message: the title and text it shows, the button press it reports,
 * and the skin nodes it refuses to do without. The fixture builds the alert on first use from the
 * installed skin, with a recorder as its listener. add_contact fills the contacts database in
 * which fill looks up the sender. Tests that read the log empty it with take_log just before the
 * fill, so that what they read afterwards comes from that fill.
 */
#include "chats/types/message.h"
#include "host/contacts_database.h"
#include "host/window_messages.h"
#include "screens/form_alert.h"
#include "screens/screens_fixture.h"
#include "skin/skin_errors.h"

#include <stdexcept>

namespace {

constexpr uint32_t mobile = host::PIMPR_MOBILE_TELEPHONE_NUMBER;
constexpr uint32_t business = host::PIMPR_BUSINESS_TELEPHONE_NUMBER;
constexpr uint32_t home = host::PIMPR_HOME_TELEPHONE_NUMBER;
// The second business number: a phone kind that names no sender.
constexpr uint32_t business2 = 0x0098001F;

// Writes down each press it hears, with whether the alert was still on the
// stack at that moment.
class PressRecorder : public AlertButtonListener {
public:
    // The stack is searched during the call itself, because the order of report and removal can't
    // be told once the press is over.
    void on_alert_button(Button& button) override
    {
        Application* application = Application::instance();
        bool shown = false;
        for (int i = 0; i < application->form_count(); ++i)
            shown = shown || application->form_at(i)->form == alert;
        presses.push_back({ &button, shown });
    }

    struct Press {
        Button* button;
        bool alert_on_stack;
    };
    // Filled in by the fixture after the alert is built, since the alert's constructor needs this
    // listener first. It is used only to compare pointers.
    FormAlert* alert = nullptr;
    std::vector<Press> presses;
};

// The alert on the test skin, with the chat model (whose contacts it asks)
// and a listener in place of the controller.
class FormAlertTest : public ScreensTest {
protected:
    // The alert was built on m_skin, so it goes before it. The resets are explicit because the
    // members' own destructors would run only after the base fixture's TearDown.
    void TearDown() override
    {
        m_alert.reset();
        m_skin.reset();
        m_contacts.reset();
        ScreensTest::TearDown();
    }

    // Once built, the same alert is returned until m_alert is reset; the next call then loads the
    // skin as it is installed at that time. If the constructor throws, m_alert stays null and a
    // later call starts again with new properties.
    FormAlert& alert()
    {
        if (!m_alert) {
            model();
            m_skin = std::make_unique<Properties>();
            EXPECT_TRUE(m_skin->load_skin(u"%app_path%/skins/bin/alert.skin", m_application->screen_metrics()));
            m_alert = std::make_unique<FormAlert>(*m_skin, m_presses);
            m_presses.alert = m_alert.get();
        }
        return *m_alert;
    }

    // The database is opened on the first call and kept until TearDown. A null last name is left
    // unset. ASSERT_NE needs a function that returns void, and when it fails it leaves this helper
    // but not the test that called it.
    void add_contact(const char16_t* first, const char16_t* last, uint32_t tag, std::u16string number)
    {
        std::string error;
        if (!m_contacts)
            m_contacts = host::ContactsDatabase::open_device(error);
        if (!m_contacts)
            throw std::runtime_error("no contacts database: " + error);
        host::Contact contact;
        contact.first_name = first;
        if (last)
            contact.last_name = last;
        contact.phones.push_back({ tag, std::move(number) });
        ASSERT_NE(m_contacts->add(contact, error), 0) << error;
    }

    // The address takes the name first and the number second, the reverse of the parameters here.
    static Message incoming(std::u16string number, std::u16string name, std::u16string text)
    {
        Message message;
        message.address = { std::move(name), std::move(number) };
        message.text = std::move(text);
        return message;
    }

    void show()
    {
        m_application->push_form(&alert(), true);
        run_frames(20);
    }

    std::unique_ptr<Properties> m_skin;
    std::unique_ptr<FormAlert> m_alert;
    std::unique_ptr<host::ContactsDatabase> m_contacts;
    PressRecorder m_presses;
};

// In the first case the message comes from +49 171 1234560 and the contact holds 0171 1234560. The
// prefixes differ and the last seven digits agree, which is enough for the contact's name to
// become the title.
TEST_F(FormAlertTest, TheSenderIsTheContactWhoseMobileBusinessOrHomeNumberEndsTheSame)
{
    struct Case {
        const char* what;
        uint32_t tag;
        std::u16string name; // the message's own name
        const char* title;
    };
    const Case cases[] = {
        { "mobile", mobile, u"", "Klaus Berg" },
        { "business", business, u"", "Klaus Berg" },
        { "home", home, u"", "Klaus Berg" },
        // The database finds the contact by its second business number, but
        // that kind names no sender: the message's own name stays.
        { "another kind", business2, u"Berg office", "Berg office" },
        { "another kind, no name", business2, u"", "" },
    };
    // One digit is appended per case, 0 to 4, which completes the seven digits that have to agree.
    int digit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A number of its own for each case, so that only its contact
        // matches.
        std::u16string last = host::to_utf16(std::to_string(digit++));
        std::u16string number = u"+49 171 123456" + last;
        add_contact(u"Klaus", u"Berg", c.tag, u"0171 123456" + last);
        take_log();
        // A case without a name passes the number as the name too, so the title can fall back to
        // it.
        alert().fill(incoming(number, c.name.empty() ? number : c.name, u"Bin gleich da"));
        // An empty title in the table stands for the number, which is put together only inside the
        // loop: the last case expects "+49 171 1234564".
        std::string expected = *c.title ? c.title : host::to_utf8(number);
        EXPECT_EQ(text_of(alert().title()), expected);
        EXPECT_EQ(text_of(alert().message()), "Bin gleich da");
        EXPECT_EQ(alert().view_action(), u"open:" + number);
        std::string log = take_log();
        // For the second business number the look-up still logs its line, but with nothing after
        // "to ".
        std::string found = c.tag == business2 ? "" : "Klaus Berg";
        EXPECT_NE(log.find("find_contact_by_phone:" + host::to_utf8(number) + " to " + found + "\n"), std::string::npos)
            << log;
        EXPECT_NE(log.find("form_alert message:Bin gleich da\n"), std::string::npos) << log;
    }
}

TEST_F(FormAlertTest, WithoutAContactTheMessageNamesItsSender)
{
    struct Case {
        const char* what;
        std::u16string number;
        std::u16string name;
        const char* title;
        const char16_t* view_action;
    };
    const Case cases[] = {
        { "a name", u"+79161234567", u"Аня", "Аня", u"open:+79161234567" },
        { "only a number", u"+79161234567", u"", "+79161234567", u"open:+79161234567" },
        // A service sender known only by its name is opened by that name.
        { "no number", u"", u"MTS", "MTS", u"open:MTS" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        take_log();
        alert().fill(incoming(c.number, c.name, u"Ваш баланс 100 р."));
        EXPECT_EQ(text_of(alert().title()), c.title);
        EXPECT_EQ(alert().view_action(), c.view_action);
        std::string log = take_log();
        // No contact was added, so the log must hold no line saying what the number led to. That
        // differs from the second business number above, where the line appears with an empty
        // name. In the last case the number is empty and the text sought is
        // "find_contact_by_phone: to".
        EXPECT_EQ(log.find("find_contact_by_phone:" + host::to_utf8(c.number) + " to"), std::string::npos) << log;
        EXPECT_NE(log.find("form_alert message:Ваш баланс 100 р.\n"), std::string::npos) << log;
    }
}

// The contact's last seven digits agree with the sender's, so without the fault the title would be
// "Klaus Berg". The number in the title shows that the failed look-up was passed over and the
// message still displayed.
TEST_F(FormAlertTest, AFailedLookUpShowsTheMessagesOwnName)
{
    add_contact(u"Klaus", u"Berg", mobile, u"0171 1234567");
    host::inject_fault("contacts.find_matching_contact");
    take_log();
    alert().fill(incoming(u"+49 171 1234567", u"+49 171 1234567", u"Hallo"));
    EXPECT_EQ(text_of(alert().title()), "+49 171 1234567");
    EXPECT_NE(take_log().find("find_contact_by_phone: bad result\n"), std::string::npos);
}

// The second message has no number, so its view action must be built from the name. Anything kept
// from the first fill would show up as "open:+79161234567".
TEST_F(FormAlertTest, ALaterFillReplacesEverything)
{
    alert().fill(incoming(u"+79161234567", u"Аня", u"Первое"));
    alert().fill(incoming(u"", u"MTS", u"Второе"));
    EXPECT_EQ(text_of(alert().title()), "MTS");
    EXPECT_EQ(text_of(alert().message()), "Второе");
    EXPECT_EQ(alert().view_action(), u"open:MTS");

    // A new skin rebinds the card with what it shows.
    m_skin->send_reload_skin();
    EXPECT_EQ(text_of(alert().title()), "MTS");
    EXPECT_EQ(text_of(alert().message()), "Второе");
}

// All four rounds use one alert, so the recorder is cleared and the alert filled and pushed again
// each time. The action key must report the same button as a tap on the card, and the Back key the
// same one as a tap on the cross.
TEST_F(FormAlertTest, APressReachesTheOwnerBeforeTheAlertLeavesTheScreen)
{
    enum class Press { TapCard, TapCross, ActionKey, BackKey };
    struct Case {
        const char* what;
        Press press;
        bool view;
    };
    const Case cases[] = {
        { "tap on the card", Press::TapCard, true },
        { "tap on the cross", Press::TapCross, false },
        { "action key", Press::ActionKey, true },
        { "Back key", Press::BackKey, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_presses.presses.clear();
        alert().fill(incoming(u"+79161234567", u"Аня", u"Привет"));
        show();
        ASSERT_EQ(m_application->top_form(), &alert());
        switch (c.press) {
        case Press::TapCard:
            tap(alert().view_button());
            break;
        case Press::TapCross:
            tap(alert().cancel_button());
            break;
        case Press::ActionKey:
            key(host::VK_RETURN);
            break;
        case Press::BackKey:
            key(host::VK_BACK);
            break;
        }
        ASSERT_EQ(m_presses.presses.size(), 1u);
        EXPECT_EQ(m_presses.presses[0].button, c.view ? &alert().view_button() : &alert().cancel_button());
        EXPECT_TRUE(m_presses.presses[0].alert_on_stack);
        // The alert was the only form pushed, so an empty stack proves that it has left.
        EXPECT_EQ(m_application->form_count(), 0);
        // The view action is the owner's to read and clear.
        EXPECT_EQ(alert().view_action(), u"open:+79161234567");
    }
}

// A missing FormAlert node raises NodeNotFoundInSkin, while a missing child raises NodeNotFound
// with its path. A child of the wrong kind counts as missing: "node title" is reported just like a
// renamed "text title".
TEST_F(FormAlertTest, AnAlertSkinWithoutANodeItNeedsIsRefused)
{
    struct Case {
        const char* node;
        const char* renamed;
        const char* error;
    };
    const Case cases[] = {
        { "FormAlert {", "FormAlertX {", "NodeNotFoundInSkin: FormAlert" },
        { "text title {", "text titleX {", "NodeNotFound: FormAlert/title" },
        { "text message {", "text messageX {", "NodeNotFound: FormAlert/message" },
        { "button btnView {", "button btnViewX {", "NodeNotFound: FormAlert/btnView" },
        { "button btnCancel {", "button btnCancelX {", "NodeNotFound: FormAlert/btnCancel" },
        // Of another kind under the right id.
        { "text title {", "node title {", "NodeNotFound: FormAlert/title" },
        { "button btnView {", "node btnView {", "NodeNotFound: FormAlert/btnView" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string source = skin_source("alert");
        source.replace(source.find(c.node), std::string(c.node).size(), c.renamed);
        install_skin("alert", source);
        // Without this reset alert() would return the one built from an earlier skin and never
        // read the new source.
        m_alert.reset();
        std::string error;
        // If nothing is thrown, error stays empty and the comparison below fails, so an alert that
        // accepts the skin can't go unnoticed.
        try {
            alert();
        } catch (const NodeNotFoundInSkin& e) {
            error = host::to_utf8(e.text());
        } catch (const NodeNotFound& e) {
            error = host::to_utf8(e.text());
        }
        EXPECT_EQ(error, c.error);
    }
}

}
