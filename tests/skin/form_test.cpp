/*
 * Checks how a form hands pointer and key input to the elements on it. Probes write what they
 * receive to a shared journal, so each check compares both who was called and in what order.
 * Elements are asked from the last built to the first until one takes the event. A press also
 * captures the elements it was offered to; later moves and the release follow that captured list
 * instead of the position. The remaining tests hide, disable or destroy elements between or during
 * events and check that they leave the form's lists.
 */
#include "engine_fixture.h"

namespace {

using Journal = std::vector<std::string>;

PointerEvent press_at(int x, int y)
{
    PointerEvent event;
    event.x = x;
    event.y = y;
    event.pressed = true;
    return event;
}

// Leaves pressed at its default, which is what makes the event a release.
PointerEvent release_at(int x, int y)
{
    PointerEvent event;
    event.x = x;
    event.y = y;
    return event;
}

PointerMove move_to(int x, int y)
{
    PointerMove move;
    move.x = x;
    move.y = y;
    return move;
}

// Two probes overlapping at 10..20 x 10..20, and a third apart from them.
class FormInput : public ::testing::Test {
protected:
    // Build order matters: it fixes the asking order as apart, above, below. The last two
    // arguments of put are a size, so above covers 10..30 on both axes.
    void build(bool below_takes, bool above_takes)
    {
        show_form(form);
        below = new Probe(&form, "below", journal, below_takes);
        above = new Probe(&form, "above", journal, above_takes);
        apart = new Probe(&form, "apart", journal);
        put(*below, 0, 0, 20, 20);
        put(*above, 10, 10, 20, 20);
        put(*apart, 100, 100, 10, 10);
    }

    Journal journal;
    Form form;
    Probe* below = nullptr;
    Probe* above = nullptr;
    Probe* apart = nullptr;
};

TEST_F(FormInput, APressGoesToTheElementBuiltLastFirst)
{
    build(true, true);
    EXPECT_TRUE(form.on_pointer_button(press_at(15, 15)));
    EXPECT_EQ(journal, Journal { "above press 15,15" });
    // Below is missing here because above took the press and ended the search.
    EXPECT_EQ(form.captured(), std::vector<Element*> { above });

    // The captured element gets the moves, wherever the stylus goes, and
    // the release; then nothing is captured.
    form.on_pointer_move(move_to(5, 5));
    // 5,5 lies outside above but inside below, so a delivery by position would have reached the
    // wrong probe.
    form.on_pointer_button(release_at(5, 5));
    EXPECT_EQ(journal, (Journal { "above press 15,15", "above move 5,5", "above release 5,5" }));
    EXPECT_TRUE(form.captured().empty());
}

TEST_F(FormInput, APressNotTakenGoesOnToTheElementsBelow)
{
    build(true, false);
    EXPECT_TRUE(form.on_pointer_button(press_at(15, 15)));
    EXPECT_EQ(journal, (Journal { "above press 15,15", "below press 15,15" }));
    // An element that declines the press is captured too, in the order of asking, so it still
    // hears the release.
    EXPECT_EQ(form.captured(), (std::vector<Element*> { above, below }));
    journal.clear();
    EXPECT_FALSE(form.on_pointer_button(release_at(15, 15)));
    EXPECT_EQ(journal, (Journal { "above release 15,15", "below release 15,15" }));
}

TEST_F(FormInput, AMoveWithNothingCapturedHoversOverEveryElementUnderTheStylus)
{
    build(true, true);
    form.on_pointer_move(move_to(12, 12));
    EXPECT_EQ(journal, (Journal { "above move 12,12", "below move 12,12" }));
    journal.clear();
    form.on_pointer_move(move_to(50, 50));
    EXPECT_TRUE(journal.empty());
    // No probe covers 50,50, so the press is reported as unused.
    EXPECT_FALSE(form.on_pointer_button(press_at(50, 50)));
}

TEST_F(FormInput, HidingTheFormWhileTheStylusIsDownCancelsIt)
{
    build(false, false);
    form.on_pointer_button(press_at(15, 15));
    journal.clear();
    form.set_visible(false);
    // Both declined the press but were captured by it, so both must be told; the cancel carries
    // -1,-1 in place of a real position.
    EXPECT_EQ(journal, (Journal { "above cancel -1,-1", "below cancel -1,-1" }));
    EXPECT_TRUE(form.captured().empty());
    EXPECT_FALSE(form.effectively_visible());
}

TEST_F(FormInput, ACapturedElementThatIsHiddenDropsOut)
{
    build(true, true);
    form.on_pointer_button(press_at(15, 15));
    above->set_visible(false);
    journal.clear();
    form.on_pointer_move(move_to(15, 15));
    // No longer captured, it gets nothing; the element below hovers.
    EXPECT_EQ(journal, Journal { "below move 15,15" });
    EXPECT_TRUE(form.captured().empty());
}

TEST_F(FormInput, KeysGoToTheFirstActiveElementThatTakesThem)
{
    build(true, false);
    EXPECT_TRUE(form.on_key(KeyEvent { 40, true, true }));
    // Keys ignore position: apart is asked first because it was built last, and it takes the key.
    EXPECT_EQ(journal, (Journal { "apart key 40" }));
    apart->set_enabled(false);
    journal.clear();
    EXPECT_TRUE(form.on_char(u'q'));
    EXPECT_EQ(journal, (Journal { "above char q", "below char q" }));
    below->set_visible(false);
    journal.clear();
    // With apart disabled and below hidden, above is the one left to ask, and it declines.
    EXPECT_FALSE(form.on_key(KeyEvent { 40, true, true }));
    EXPECT_EQ(journal, (Journal { "above key 40" }));
}

// Removes another element when it receives anything.
class Remover : public Probe {
public:
    Remover(Element* parent, Journal& journal, Element*& victim)
        : Probe(parent, "remover", journal, false)
        , m_victim(victim)
    {
    }
    bool on_key(const KeyEvent& event) override
    {
        // Deleting through the reference also clears the test's own pointer, so a second event
        // deletes null, which does nothing, and the test can assign a new victim later.
        delete m_victim;
        m_victim = nullptr;
        return Probe::on_key(event);
    }
    bool on_pointer_button(const PointerEvent& event) override
    {
        delete m_victim;
        m_victim = nullptr;
        return Probe::on_pointer_button(event);
    }

private:
    Element*& m_victim;
};

TEST(FormDelivery, AnElementDestroyedByAnotherHandlerIsNotCalled)
{
    Journal journal;
    Form form;
    show_form(form);
    Element* victim = new Probe(&form, "victim", journal);
    new Remover(&form, journal, victim);
    EXPECT_EQ(form.interactive().size(), 2u);
    EXPECT_FALSE(form.on_key(KeyEvent { 1, true, true }));
    EXPECT_EQ(journal, Journal { "remover key 1" });
    EXPECT_EQ(form.interactive().size(), 1u);

    // The same while a press is being handed out.
    victim = new Probe(&form, "victim", journal, false);
    // The list runs from last built to first, so index 0 is the new victim and index 1 the
    // remover.
    Element* remover = form.interactive()[1];
    show_form(form);
    journal.clear();
    // The victim, built last, is asked first and captured; the remover then
    // destroys it: it must leave the captured list.
    EXPECT_TRUE(form.on_pointer_button(press_at(1, 1)));
    // Both probes decline, yet the press returned true with the remover still captured.
    EXPECT_EQ(journal, (Journal { "victim press 1,1", "remover press 1,1" }));
    EXPECT_EQ(form.captured(), std::vector<Element*> { remover });
}

TEST(FormDelivery, DestroyedElementsLeaveTheLists)
{
    Journal journal;
    Form form;
    Element* group = new Element(&form);
    new Probe(group, "inner", journal);
    show_form(form);
    form.on_pointer_button(press_at(1, 1));
    // The captured element is inner; the plain group around it is not counted.
    EXPECT_EQ(form.captured().size(), 1u);
    // Inner is not a direct child of the form, so this covers removal through a destroyed
    // ancestor.
    delete group;
    EXPECT_TRUE(form.interactive().empty());
    EXPECT_TRUE(form.captured().empty());
}

}
