/*
 * Checks what a chat's AddContact and ViewContact commands do with and without Brisbel on the
 * device, and how the dialog that offers its links behaves. The fixture puts a chat on screen over
 * a temporary device, and the tests then perform a command or click a button and read the effect
 * from the top form, the call log, or files written by the programs that were started. Those
 * programs run on their own, so their files are waited for, and the log is emptied just before the
 * action under test. The last tests drive DialogForm directly, with small skin nodes appended to
 * the default skin.
 */
#include "core/registry_access.h"
#include "screens/brisbel.h"
#include "screens/chat_screen_fixture.h"
#include "screens/dialog_form.h"
#include "screens/form_link.h"
#include "skin/skin_errors.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr std::u16string_view s_install_key = u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Korvane Brisbel";

class LinkScreen : public ChatScreen {
protected:
    // The base fixture is set up first because the properties and device used here come from it.
    // The strings are replaced before a test opens a chat, so the dialog's texts and both link
    // targets are known values.
    void SetUp() override
    {
        ChatScreen::SetUp();
        Properties::TranslationTable table {
            { u"NoBrisbel", u"Brisbel is not installed." },
            { u"InstallBrisbel", u"Install Brisbel" },
            { u"AboutBrisbel", u"About Brisbel" },
            { u"InstallBrisbelLink", u"http://example.org/brisbel/install" },
            { u"AboutBrisbelLink", u"http://example.org/brisbel" },
        };
        properties().replace_translations(table, u"\\Program Files\\Pellora\\english.lng");
        record_opener();
    }

    // A stand-in for the contact manager at \Program Files\Korvane Brisbel:
    // it writes what it was started with to started.txt.
    std::filesystem::path install_brisbel()
    {
        // The program file and the registry value must name the same folder, since find_brisbel
        // needs both. The returned path is the file the script will create, which does not exist
        // until the script has run.
        std::filesystem::path program = device().native("\\Program Files\\Korvane Brisbel\\Brisbel.exe");
        std::filesystem::path record = device().root() / "started.txt";
        // The script writes one argument per line to a .part file and then renames it. A reader
        // polling for started.txt therefore can't catch it half written.
        device().write_file(program,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".part'\nmv '" + record.string() + ".part' '"
                + record.string() + "'\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        reg_write_string(s_install_key, u"InstallDir", u"\\Program Files\\Korvane Brisbel");
        return record;
    }
    // Polls up to 500 times at 10 ms, about five seconds. If the file never appears the result is
    // an empty string, so the caller's comparison fails instead of the test hanging.
    std::string wait_for(const std::filesystem::path& file)
    {
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
            ::usleep(10000);
        return std::filesystem::exists(file) ? device().read_file(file) : std::string();
    }

    // The message has to be delivered and taken in by update() before the chat is looked up and
    // opened. The number has no contact behind it.
    void open_anna()
    {
        deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
        update();
        open(chat_for(u"+79161234567"));
    }
};

TEST_F(LinkScreen, BrisbelCountsAsInstalledOnlyWhenItsProgramIsThere)
{
    std::u16string path;
    EXPECT_FALSE(find_brisbel(path)) << "no registry entry";
    reg_write_string(s_install_key, u"InstallDir", u"");
    EXPECT_FALSE(find_brisbel(path)) << "an empty folder name";
    reg_write_string(s_install_key, u"InstallDir", u"\\Program Files\\Korvane Brisbel");
    std::filesystem::create_directories(device().native("\\Program Files\\Korvane Brisbel"));
    EXPECT_FALSE(find_brisbel(path)) << "the folder without Brisbel.exe";
    // Overwrites the same value with a DWORD, so a value that exists but is not a string must also
    // count as not installed.
    reg_write_dword(s_install_key, u"InstallDir", 7);
    EXPECT_FALSE(find_brisbel(path)) << "a number instead of a folder";

    install_brisbel();
    ASSERT_TRUE(find_brisbel(path));
    EXPECT_EQ(path, u"\\Program Files\\Korvane Brisbel\\Brisbel.exe");
    // The folder is used as written, in lower case, and its trailing backslash is not doubled when
    // Brisbel.exe is appended.
    reg_write_string(s_install_key, u"InstallDir", u"\\program files\\korvane brisbel\\");
    ASSERT_TRUE(find_brisbel(path));
    EXPECT_EQ(path, u"\\program files\\korvane brisbel\\Brisbel.exe");
}

TEST_F(LinkScreen, AddingAContactWithoutBrisbelOffersItsLinks)
{
    open_anna();
    form().perform(u"AddContact");
    ASSERT_EQ(application().top_form(), &form().link());
    EXPECT_TRUE(application().form_at(application().form_count() - 1)->overlay);
    ASSERT_NE(form().link().text(), nullptr);
    EXPECT_EQ(static_cast<TextBox*>(form().link().text())->text(), u"Brisbel is not installed.");
    EXPECT_EQ(form().link().install_button().caption(), u"Install Brisbel");
    EXPECT_EQ(form().link().about_button().caption(), u"About Brisbel");
    run(0.5);

    // The dialog is gone before the link opens. The shell is handed the
    // link as every file name, its separators written the phone's way
    // (browsers read a backslash in a web address as a slash).
    take_log();
    click(form().link().install_button());
    EXPECT_EQ(application().top_form(), &form());
    EXPECT_EQ(wait_opened(), "http://example.org/brisbel/install\n");
    EXPECT_EQ(take_log(), "execute_file(http://example.org/brisbel/install} {)\n");
}

TEST_F(LinkScreen, TheOtherButtonsOfTheDialog)
{
    open_anna();
    form().perform(u"AddContact");
    ASSERT_NE(form().link().cancel_button(), nullptr);
    // Empties the log, so the check after the click sees only what Cancel caused, which must be
    // nothing.
    take_log();
    click(*form().link().cancel_button());
    EXPECT_EQ(application().top_form(), &form());
    EXPECT_EQ(take_log(), "");

    form().perform(u"AddContact");
    click(form().link().about_button());
    EXPECT_EQ(application().top_form(), &form());
    EXPECT_EQ(wait_opened(), "http://example.org/brisbel\n");
}

TEST_F(LinkScreen, ViewingAContactWithoutBrisbelUsesThePhonesContactDisplay)
{
    std::string error;
    std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
    ASSERT_TRUE(contacts) << error;
    host::Contact anna;
    anna.first_name = u"Anna";
    anna.last_name = u"Smirnova";
    anna.phones.push_back({ *host::phone_property_tag(u"mobile"), u"+79161234567" });
    int32_t id = contacts->add(anna, error);
    ASSERT_NE(id, 0) << error;
    deliver(u"+79161234567", u"hi", may_2025(3, 10, 0), true);
    update();
    // Contacts are loaded after the message has made the chat. The assertion on contact_id below
    // confirms the link, without which ViewContact would have no contact to show.
    model().contacts().load_contacts();
    Chat& chat = chat_for(u"+79161234567");
    ASSERT_EQ(chat.contact_id, id);
    open(chat);
    form().perform(u"ViewContact");
    EXPECT_EQ(application().top_form(), &form()) << "no link screen";
    // Only the end of the path matters: the opened file is a vCard named after the contact's id,
    // for example contact-12.vcf for id 12.
    EXPECT_NE(wait_opened().find("contact-" + std::to_string(id) + ".vcf"), std::string::npos);
}

TEST_F(LinkScreen, AnInstalledBrisbelIsStartedWithTheChatsNumber)
{
    std::filesystem::path started = install_brisbel();
    open_anna();
    take_log();
    form().perform(u"AddContact");
    EXPECT_EQ(application().top_form(), &form());
    EXPECT_EQ(wait_for(started), "open:+79161234567\n");
    EXPECT_EQ(take_log(),
        "Brisbel path:\\Program Files\\Korvane Brisbel\\Brisbel.exe\n"
        "execute_file(\\Program Files\\Korvane Brisbel\\Brisbel.exe} {open:+79161234567)\n");

    // The first run's record must go, or wait_for would return it at once and the second start
    // would not be tested.
    std::filesystem::remove(started);
    // The id is set by hand with no contact stored for it. Brisbel is still started with the
    // chat's number, and the absent opener file shows that the phone's own display was not used.
    chat_for(u"+79161234567").contact_id = 4;
    form().perform(u"ViewContact");
    EXPECT_EQ(wait_for(started), "open:+79161234567\n");
    EXPECT_FALSE(std::filesystem::exists(opened_file()));
}

TEST_F(LinkScreen, TheLinkScreenNeedsBothItsButtons)
{
    model();
    // Each pass starts from a fresh default skin and renames one button. FormChat builds its link
    // screen while being constructed, so the missing node surfaces as an exception from FormChat's
    // constructor, naming the FormLink child.
    for (const char* button : { "btnInstall", "btnAbout" }) {
        SCOPED_TRACE(button);
        std::string skin(skin_source("default"));
        skin.replace(skin.find(button), std::strlen(button), "btnOther");
        reinstall_skin(skin);
        try {
            FormChat chat(properties(), model(), m_picker);
            ADD_FAILURE() << "bound without " << button;
        } catch (const NodeNotFound& error) {
            EXPECT_EQ(error.text(), u"NodeNotFound: FormLink/" + host::to_utf16(button));
        }
    }
    std::string skin(skin_source("default"));
    // The search includes the brace to land on the node's definition, but only the eight letters
    // of FormLink are replaced, leaving the brace in place. A missing top-level node raises a
    // different exception from a missing child.
    skin.replace(skin.find("FormLink {"), 8, "FormLinq");
    reinstall_skin(skin);
    EXPECT_THROW(FormChat(properties(), model(), m_picker), NodeNotFoundInSkin);
}

// Where a dialog stood when its listener heard a press.
class PressWitness : public ButtonListener {
public:
    void on_click(Button& button, Point) override
    {
        pressed = &button;
        // The top form is recorded inside the callback because afterwards the dialog is gone
        // either way, and the order of closing and notifying could no longer be told.
        top_then = Application::instance()->top_form();
    }
    Button* pressed = nullptr;
    Form* top_then = nullptr;
};

TEST_F(LinkScreen, ADialogIsOffTheScreenBeforeItsListenerHearsThePress)
{
    // The node has an OK button and no cancel button, so cancel_button() must return null.
    reinstall_skin(skin_source("default")
        + "Question { text caption { font = 10 Tahoma } button btnOk { color \"#normal\" { color = #00FF00 } } }\n");
    PressWitness witness;
    DialogForm dialog(properties(), &witness, u"Question");
    ASSERT_NE(dialog.ok_button(), nullptr);
    EXPECT_EQ(dialog.cancel_button(), nullptr);
    // The main form goes underneath so that there is a form to become the top one when the dialog
    // leaves.
    application().push_form(&m_main, false);
    application().push_form(&dialog, true);
    run(0.5);
    tap(*dialog.ok_button());
    EXPECT_EQ(witness.pressed, dialog.ok_button());
    EXPECT_EQ(witness.top_then, &m_main);
    EXPECT_EQ(application().top_form(), &m_main);
}

// A dialog whose node lacks buttons and text still constructs, even with a null listener. The
// accessors return null for the absent children, and filling the absent text must do nothing
// rather than fail.
TEST_F(LinkScreen, ADialogsChildrenAreOptional)
{
    reinstall_skin(skin_source("default") + "Bare { text caption { font = 10 Tahoma } }\n");
    DialogForm dialog(properties(), nullptr, u"Bare");
    EXPECT_EQ(dialog.ok_button(), nullptr);
    EXPECT_EQ(dialog.cancel_button(), nullptr);
    EXPECT_EQ(dialog.text(), nullptr);
    ASSERT_NE(dialog.caption(), nullptr);
    dialog.fill_caption(u"Title");
    dialog.fill_text(u"nowhere to go");
    EXPECT_EQ(static_cast<TextBox*>(dialog.caption())->text(), u"Title");
}

}
