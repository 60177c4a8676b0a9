#include "contacts_fixture.h"
#include "skin/skin_errors.h"

#include <functional>

namespace {

constexpr Colour s_filtered { 0xF0, 0x80, 0x00, 255 };
constexpr Colour s_black { 0, 0, 0, 255 };

// The picker over a phone with a few contacts and chats: Anna Berg with two
// numbers, Joanna, Carl Becker, a chat with no name and one named with its
// own number.
class ContactsScreen : public ContactsTest {
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        add_number(u"Anna Berg", u"+49 171 5550001", u"mobile", 1);
        add_number(u"Anna Berg", u"+49 30 5550002", u"home", 1);
        add_number(u"Joanna", u"+49 89 7770003", u"mobile", 2);
        add_number(u"Carl Becker", u"+49 40 8880004", u"business", 3);
        add_number(u"", u"+7 917 1234567");
        add_number(u"0800 1717", u"0800 1717");
    }

    const NumberEntry* entry_for(std::u16string_view number) { return model().numbers().find(number_key(number)); }
    bool selected(std::u16string_view number)
    {
        const NumberEntry* entry = entry_for(number);
        return entry && entry->selected;
    }
};

TEST_F(ContactsScreen, TheBindRequiresEveryNodeAndChild)
{
    struct Case {
        const char* from;
        const char* to;
        const char16_t* error;
    };
    const Case cases[] = {
        { "FormContacts {", "FormContactz {", u"NodeNotFoundInSkin: FormContacts" },
        { "text title { font = 10 Tahoma; table_ratio = 1 }", "text titel { }", u"NodeNotFound: FormContacts/title" },
        // Present under its id, but of another kind.
        { "vlist list { table_ratio = 1 }", "node list { }", u"NodeNotFound: FormContacts/list" },
        { "edit edit {", "text edit {", u"NodeNotFound: FormContacts/edit" },
        { "button btnClose {", "button btnQuit {", u"NodeNotFound: FormContacts/btnClose" },
        { "button btnWrite {", "button btnSend {", u"NodeNotFound: FormContacts/btnWrite" },
        { "button btnAdd {", "node btnAdd {", u"NodeNotFound: FormContacts/btnAdd" },
        { "ContactItem {", "ContactRow {", u"NodeNotFoundInSkin: ContactItem" },
        { "text title { font = 8 Tahoma; halign", "node title { int x = 1; text h",
            u"NodeNotFound: ContactItem/title" },
        { "text number {", "text numero {", u"NodeNotFound: ContactItem/number" },
        { "text type {", "node type {", u"NodeNotFound: ContactItem/type" },
        { "color active {", "color passive {", u"NodeNotFound: ContactItem/active" },
        { "color checkbox {", "color tick {", u"NodeNotFound: ContactItem/checkbox" },
        { "node checkbox_place {", "node place {", u"NodeNotFound: ContactItem/checkbox_place" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        std::string source = skin_source("default");
        size_t at = source.find(c.from);
        ASSERT_NE(at, std::string::npos);
        source.replace(at, std::string(c.from).size(), c.to);
        reinstall_skin(source);
        std::u16string error;
        try {
            // Rows are made when the list fills.
            FormContacts picker(m_properties, model(), m_owner);
            picker.place_x(0, 480);
            picker.place_y(0, 640);
            picker.list().fill();
        } catch (const NodeNotFoundInSkin& missing) {
            error = missing.text();
        } catch (const NodeNotFound& missing) {
            error = missing.text();
        }
        EXPECT_EQ(host::to_utf8(error), host::to_utf8(c.error));
    }
}

TEST_F(ContactsScreen, ColoursComeFromTheTopLevelNodesOrAreOpaqueBlack)
{
    EXPECT_EQ(form().filtered_colour(), s_filtered);
    EXPECT_EQ(form().edit().caret_colour(), (Colour { 0xE0, 0x10, 0x10, 255 }));

    reinstall_skin(without(
        without(skin_source("default"), "filtered_color { color = #F08000 }"), "cursor_color { color = #E01010 }"));
    FormContacts plain(m_properties, model(), m_owner);
    EXPECT_EQ(plain.filtered_colour(), s_black);
    EXPECT_EQ(plain.edit().caret_colour(), s_black);
}

TEST_F(ContactsScreen, ResetTakesTheModesButtonAndTitle)
{
    m_properties.replace_translations({ { u"Recipients", u"Copies to" }, { u"Recipient", u"Write to" } }, u"test");

    show_picker(true);
    EXPECT_EQ(form().title().text(), u"Copies to");
    EXPECT_EQ(&form().action_button(), &form().add_button());
    EXPECT_FALSE(form().write_button().visible());
    EXPECT_FALSE(form().add_button().visible());
    type(u"555");
    EXPECT_TRUE(form().add_button().visible());

    // Shown again for a new message: the filter is empty and the button for
    // the other mode never shows.
    m_application->remove_form(&form());
    show_picker(false);
    EXPECT_EQ(form().title().text(), u"Write to");
    EXPECT_EQ(form().edit().text(), u"");
    EXPECT_FALSE(form().add_button().visible());
    EXPECT_FALSE(form().write_button().visible());
    EXPECT_EQ(form().list().count(), model().numbers().size());
    type(u"555");
    EXPECT_TRUE(form().write_button().visible());
    EXPECT_FALSE(form().add_button().visible());

    // Kept as typed by a reset without clearing.
    form().reset(false);
    EXPECT_EQ(form().edit().text(), u"555");
    EXPECT_EQ(form().list().count(), 2);
}

TEST_F(ContactsScreen, TheFilterNarrowsTheListAndHighlightsTheMatch)
{
    struct Case {
        const char16_t* typed;
        const char* titles;
        const char* first_title;
        const char* first_number;
    };
    // In list order: by name (the empty one first), equal names by label.
    const Case cases[] = {
        // Joanna's only "an" follows the o.
        { u"an", "Anna Berg|Anna Berg", "[An]na Berg", "+49 30 5550002" },
        { u"AN", "Anna Berg|Anna Berg", "[An]na Berg", "+49 30 5550002" },
        // The start of the second word.
        { u"be", "Anna Berg|Anna Berg|Carl Becker", "Anna [Be]rg", "+49 30 5550002" },
        // Anywhere in the number, the first occurrence marked; a chat
        // without a name, and one named with its number, show the number as
        // their title.
        { u"17", "+7 917 1234567|0800 1717|Anna Berg", "+7 9[17] 1234567", "" },
        { u"joanna", "Joanna", "[Joanna]", "+49 89 7770003" },
        { u"x", "", "", "" },
    };
    show_picker(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.typed));
        clear_filter();
        type(c.typed);
        EXPECT_EQ(titles(), c.titles);
        if (!form().list().count())
            continue;
        ASSERT_NE(row(0), nullptr);
        EXPECT_EQ(marked(row(0)->title(), s_filtered), c.first_title);
        EXPECT_EQ(marked(row(0)->number(), s_filtered), c.first_number);
    }

    clear_filter();
    type(u"17");
    ASSERT_NE(row(2), nullptr);
    EXPECT_EQ(marked(row(1)->title(), s_filtered), "0800 [17]17");
    // The rest of the text keeps the box's own colour.
    EXPECT_EQ(marked(row(1)->title(), s_black), "[0800] 17[17]");
    EXPECT_EQ(marked(row(2)->title(), s_filtered), "Anna Berg");
    EXPECT_EQ(marked(row(2)->number(), s_filtered), "+49 [17]1 5550001");

    clear_filter();
    EXPECT_EQ(form().list().count(), model().numbers().size());
    EXPECT_EQ(marked(row(2)->title(), s_filtered), "Anna Berg");
    EXPECT_EQ(marked(row(2)->number(), s_filtered), "+49 30 5550002");
}

TEST_F(ContactsScreen, ARowShowsTheNumberAloneOrUnderADifferentName)
{
    show_picker(false);
    struct Case {
        const char16_t* number;
        const char* title;
        bool second_line;
        const char* type;
    };
    const Case cases[] = {
        { u"+49 171 5550001", "Anna Berg", true, "mobile" },
        { u"+49 40 8880004", "Carl Becker", true, "business" },
        { u"+7 917 1234567", "+7 917 1234567", false, "" },
        { u"0800 1717", "0800 1717", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.number));
        ContactItem* item = nullptr;
        for (int32_t index = 0; index < form().list().count(); ++index) {
            if (row(index) && row(index)->entry().number == c.number)
                item = row(index);
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(host::to_utf8(item->title().text()), c.title);
        EXPECT_EQ(item->number().visible(), c.second_line);
        if (c.second_line) {
            EXPECT_EQ(item->number().text(), c.number);
        }
        EXPECT_EQ(host::to_utf8(item->type().text()), c.type);
        // Single mode: no check box, no marker.
        EXPECT_FALSE(item->checkbox_place().visible());
        EXPECT_FALSE(item->checkbox().visible());
        EXPECT_FALSE(item->active().visible());
    }
}

TEST_F(ContactsScreen, TheActionButtonShowsOnlyForANumber)
{
    struct Case {
        const char16_t* typed;
        bool shown;
    };
    const Case cases[] = {
        { u"+49 171", true },
        { u"8-916-123-45-67", true },
        { u"5", true },
        { u"+49x", false },
        { u"", false },
        { u"anna", false },
        // Signs and blanks alone name nobody.
        { u"+", false },
        { u" - ", false },
    };
    for (bool multi : { false, true }) {
        show_picker(multi);
        for (const Case& c : cases) {
            SCOPED_TRACE(host::to_utf8(c.typed) + (multi ? " (multiple)" : " (single)"));
            type(c.typed);
            EXPECT_EQ(form().action_button().visible(), c.shown);
            EXPECT_FALSE((multi ? form().write_button() : form().add_button()).visible());
            clear_filter();
            EXPECT_FALSE(form().action_button().visible());
        }
        m_application->remove_form(&form());
    }
}

TEST_F(ContactsScreen, InSingleModeAChoiceOpensItsChatAndClosesThePicker)
{
    show_picker(false);
    type(u"be");
    tap_row(2);
    ASSERT_EQ(m_owner.opened.size(), 1u);
    const Chat& chat = m_owner.opened[0];
    EXPECT_EQ(chat.name, u"Carl Becker");
    EXPECT_EQ(chat.number, u"+49 40 8880004");
    EXPECT_EQ(chat.key, u"8880004");
    EXPECT_EQ(chat.contact_id, 3);
    EXPECT_FALSE(picker_on_stack());
    // Nothing was marked: a new message has no copies.
    EXPECT_TRUE(model().numbers().selected().empty());

    // A typed number: a chat with that number and no name.
    show_picker(false);
    type(u"+49 171");
    tap(form().write_button());
    ASSERT_EQ(m_owner.opened.size(), 2u);
    EXPECT_EQ(m_owner.opened[1].name, u"");
    EXPECT_EQ(m_owner.opened[1].number, u"+49 171");
    EXPECT_EQ(m_owner.opened[1].key, u"49171");
    EXPECT_EQ(m_owner.opened[1].contact_id, -1);
    EXPECT_FALSE(picker_on_stack());
    EXPECT_EQ(m_owner.copies, 0);
}

TEST_F(ContactsScreen, InMultipleModeTheOpenChatStaysChosenAndOthersToggle)
{
    open_chat(u"Dora", u"+49 151 9990005");
    show_picker(true);
    // The open chat's own number comes first.
    ASSERT_NE(row(0), nullptr);
    EXPECT_EQ(row(0)->entry().name, u"Dora");
    EXPECT_TRUE(row(0)->checkbox_place().visible());
    EXPECT_TRUE(row(0)->active().visible());
    EXPECT_FALSE(row(0)->checkbox().visible());

    tap_row(0);
    EXPECT_TRUE(selected(u"+49 151 9990005"));
    EXPECT_TRUE(row(0)->active().visible());

    type(u"car");
    ASSERT_EQ(titles(), "Carl Becker");
    EXPECT_FALSE(row(0)->active().visible());
    EXPECT_FALSE(row(0)->checkbox().visible());
    tap_row(0);
    EXPECT_TRUE(selected(u"+49 40 8880004"));
    EXPECT_TRUE(row(0)->checkbox().visible());
    EXPECT_FALSE(row(0)->active().visible());
    // A choice keeps the picker open.
    EXPECT_TRUE(picker_on_stack());
    EXPECT_TRUE(m_owner.opened.empty());
    tap_row(0);
    EXPECT_FALSE(selected(u"+49 40 8880004"));
    EXPECT_FALSE(row(0)->checkbox().visible());
    tap_row(0);

    // The marks are the number list's: the picker shown again still shows
    // them, the chosen copy right after the open chat.
    m_application->remove_form(&form());
    show_picker(true);
    EXPECT_EQ(titles().substr(0, 16), "Dora|Carl Becker");
    EXPECT_TRUE(row(1)->checkbox().visible());
    EXPECT_TRUE(selected(u"+49 151 9990005"));
    EXPECT_EQ(model().numbers().selected().size(), 2u);
}

TEST_F(ContactsScreen, InMultipleModeATypedNumberBecomesACopy)
{
    open_chat(u"Dora", u"+49 151 9990005");
    show_picker(true);
    int32_t before = form().list().count();
    type(u"+49 160 1112223");
    tap(form().add_button());
    EXPECT_TRUE(selected(u"+49 160 1112223"));
    EXPECT_EQ(entry_for(u"+49 160 1112223")->number, u"+49 160 1112223");
    EXPECT_EQ(form().edit().text(), u"");
    EXPECT_FALSE(form().add_button().visible());
    EXPECT_EQ(form().list().count(), before + 1);
    EXPECT_TRUE(picker_on_stack());

    // The same number again (written another way) takes the copy back.
    type(u"0160-111-2223");
    tap(form().add_button());
    EXPECT_FALSE(selected(u"+49 160 1112223"));
    EXPECT_EQ(form().list().count(), before + 1);

    // A contact's number typed in marks the contact's entry.
    type(u"4988 80004");
    tap(form().add_button());
    EXPECT_TRUE(selected(u"+49 40 8880004"));
    EXPECT_EQ(entry_for(u"+49 40 8880004")->name, u"Carl Becker");

    // The open chat's own number typed in stays a recipient.
    type(u"999 0005");
    tap(form().add_button());
    EXPECT_TRUE(selected(u"+49 151 9990005"));
    EXPECT_TRUE(m_owner.opened.empty());
}

TEST_F(ContactsScreen, ANumberListChangedUnderThePickerIsFilteredAgainBeforeTheNextFrame)
{
    open_chat(u"Dora", u"+49 151 9990005");
    show_picker(true);
    type(u"b");
    ASSERT_EQ(titles(), "Anna Berg|Anna Berg|Carl Becker");

    // Anna Berg is removed from the contacts while the picker shows: the
    // rows before the next frame name nobody, and a tap on one does nothing.
    model().numbers().remove_contact(1);
    form().on_item_click(form().list(), 0);
    EXPECT_EQ(model().numbers().selected().size(), 1u);
    run_frames(1);
    EXPECT_EQ(titles(), "Carl Becker");
    tap_row(0);
    EXPECT_TRUE(selected(u"+49 40 8880004"));
    EXPECT_EQ(model().numbers().selected().size(), 2u);

    // A contact added meanwhile shows up under the same filter, after the
    // entries that were there.
    add_number(u"Bea Holm", u"+49 160 4440006", u"mobile", 4);
    run_frames(1);
    EXPECT_EQ(titles(), "Carl Becker|Bea Holm");
    EXPECT_TRUE(row(0)->checkbox().visible());
    EXPECT_FALSE(row(1)->checkbox().visible());
}

TEST_F(ContactsScreen, CloseAbandonsAForwardAndRefreshesTheCopiesInMultipleMode)
{
    open_chat(u"Dora", u"+49 151 9990005");
    show_picker(true);
    type(u"car");
    tap_row(0);
    tap(form().close_button());
    EXPECT_FALSE(picker_on_stack());
    EXPECT_EQ(m_owner.copies, 1);
    EXPECT_TRUE(selected(u"+49 40 8880004"));

    // A forward waits for its recipient; closing without one drops it.
    model().set_forward_text(u"See you at 7");
    show_picker(false);
    tap(form().close_button());
    EXPECT_FALSE(picker_on_stack());
    EXPECT_EQ(model().forward_text(), u"");
    EXPECT_EQ(m_owner.copies, 1);
    EXPECT_TRUE(m_owner.opened.empty());
}

}
