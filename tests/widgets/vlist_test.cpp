#include "draw/render_surface.h"
#include "skin/color_element.h"
#include "skin/engine_fixture.h"
#include "support/area_printing.h"
#include "widgets/button.h"
#include "widgets/keypad.h"
#include "widgets/vlist.h"

#include <memory>
#include <set>

namespace {

using Journal = std::vector<std::string>;

constexpr Colour s_row_colour { 0, 0, 255, 255 };
constexpr Colour s_decoration_colour { 255, 0, 0, 255 };

// A row of a fixed height with the three state looks; optionally with a
// button of its own over its left half.
class Row : public ListItem {
public:
    Row(int32_t height, Journal& journal, bool with_button)
        : m_journal(journal)
    {
        set_design_size({ 0, height });
        auto* paint = new ColorElement(this);
        paint->set_colour(s_row_colour);
        for (const char16_t* id : { u"#vlist_normal", u"#vlist_pressed", u"#vlist_selected" })
            (new Element(this))->set_id(id);
        if (with_button) {
            m_button = new Button(this);
            m_button->set_anchor(AnchorMode::MinSide, AnchorMode::BothSide);
            m_button->set_design_size({ 100, 0 });
        }
    }

    void refresh(VList& list, bool first_time) override
    {
        ++refreshes;
        if (!first_time)
            m_journal.push_back("refresh again");
    }
    bool on_pointer_button(const PointerEvent& event) override
    {
        std::string what = event.cancelled ? "cancel " : event.pressed ? "press " : "release ";
        m_journal.push_back(what + std::to_string(event.x) + "," + std::to_string(event.y));
        return ListItem::on_pointer_button(event);
    }

    // "n", "p" or "s": the state look that shows.
    std::string look()
    {
        std::string shown;
        if (find_element(u"#vlist_normal")->visible())
            shown += "n";
        if (find_element(u"#vlist_pressed")->visible())
            shown += "p";
        if (find_element(u"#vlist_selected")->visible())
            shown += "s";
        return shown;
    }

    Button* button() const { return m_button; }
    int refreshes = 0;

private:
    Journal& m_journal;
    Button* m_button = nullptr;
};

// The data: one height per index. An index in `refused` disappears from
// the data when its row is asked for.
class Rows : public ListAdapter {
public:
    void on_item_click(VList& list, int32_t index) override { journal.push_back("click " + std::to_string(index)); }
    std::unique_ptr<ListItem> create_item(VList& list, int32_t index) override
    {
        if (index < 0 || index >= int32_t(heights.size()))
            return nullptr;
        if (refused.erase(index)) {
            // The data at index went away just now.
            heights.erase(heights.begin() + index);
            return nullptr;
        }
        return std::make_unique<Row>(heights[size_t(index)], journal, with_buttons);
    }

    std::vector<int32_t> heights;
    std::set<int32_t> refused;
    bool with_buttons = false;
    Journal journal;
};

PointerEvent stylus(int x, int y, bool pressed, uint32_t time = 0)
{
    PointerEvent event;
    event.x = x;
    event.y = y;
    event.time = time;
    event.pressed = pressed;
    return event;
}

// A list of 480 x 400 at the top of a shown form.
class VListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_list = new VList(&m_form);
        show_form(m_form);
        put(*m_list, 0, 0, 480, 400);
        m_list->set_adapter(&m_rows);
    }

    // count rows of `height` pixels.
    void fill_rows(int32_t count, int32_t height = 50)
    {
        m_rows.heights.assign(size_t(count), height);
        m_list->reset(count);
        m_list->tick(0.01);
    }
    void run(double seconds, double step = 0.01)
    {
        for (int i = 0; i < int(seconds / step + 0.5); ++i)
            m_list->tick(step);
    }
    void insert(int32_t index, int32_t height = 50)
    {
        m_rows.heights.insert(m_rows.heights.begin() + index, height);
        m_list->item_inserted(index);
    }
    // Where row 0 would start (all rows are 50 pixels high).
    double content_top() { return m_list->scroll() - (m_list->first() + 1) * 50; }
    Row* row(int32_t index) { return static_cast<Row*>(m_list->item_for(index)); }
    // The top of the row showing index, in screen pixels.
    int32_t top_of(int32_t index)
    {
        for (int32_t i = 0; i < m_list->item_count(); ++i) {
            if (m_list->index_at(i) == index)
                return m_list->item_top(i);
        }
        ADD_FAILURE() << "no row " << index;
        return -1;
    }
    void tap(int x, int y)
    {
        m_form.on_pointer_button(stylus(x, y, true));
        m_form.on_pointer_button(stylus(x, y, false));
    }

    Form m_form;
    VList* m_list = nullptr;
    Rows m_rows;
};

TEST_F(VListTest, AnEmptyListDrawsOnlyItsDecorationAndStaysAtZero)
{
    auto* decoration = new ColorElement(m_list);
    decoration->set_colour(s_decoration_colour);
    show_form(m_form);
    put(*m_list, 0, 0, 480, 400);
    fill_rows(0);
    run(0.1);
    EXPECT_EQ(m_list->item_count(), 0);
    EXPECT_EQ(m_list->scroll(), 0);

    RenderSurface surface;
    surface.recreate({ 480, 400 });
    m_list->draw(surface, { 0, 0 });
    EXPECT_EQ(surface.surface()->pixel(10, 0), to_565(s_decoration_colour));
    EXPECT_EQ(surface.surface()->pixel(470, 399), to_565(s_decoration_colour));
}

TEST_F(VListTest, DecorationShowsOnlyWhereNoRowIs)
{
    auto* decoration = new ColorElement(m_list);
    decoration->set_colour(s_decoration_colour);
    show_form(m_form);
    put(*m_list, 0, 0, 480, 400);
    fill_rows(3);
    m_list->set_scroll(20);
    RenderSurface surface;
    surface.recreate({ 480, 400 });
    m_list->draw(surface, { 0, 0 });
    for (auto [y, colour] : { std::pair { 10, s_decoration_colour }, { 25, s_row_colour }, { 169, s_row_colour },
             { 170, s_decoration_colour }, { 399, s_decoration_colour } }) {
        SCOPED_TRACE(y);
        EXPECT_EQ(surface.surface()->pixel(100, y), to_565(colour));
    }
}

// A background under the list is filled only where no row is: what the
// rows cover is each row's band as far as it is shown, within the list.
TEST_F(VListTest, TheRowsCoverTheirShownBandsOfTheList)
{
    Form form;
    auto* background = new ColorElement(&form);
    background->set_colour(s_decoration_colour);
    auto* list = new VList(&form);
    list->set_anchor(AnchorMode::BothSide, AnchorMode::MinSideNoSize);
    list->set_borders({ 0, 100 }, { 0, 0 });
    list->set_design_size({ 0, 300 });
    list->set_adapter(&m_rows);
    show_form(form);
    put(form, 0, 0, 480, 500);
    m_rows.heights = { 50, 50, 50, 50 };
    list->reset(4);
    list->tick(0.01);
    // A row that grows into place from nothing: 10 of its 30 pixels shown.
    m_rows.heights.insert(m_rows.heights.begin() + 1, 30);
    list->item_inserted(1);
    list->tick(0.01);
    list->tick(0.05);

    std::vector<Area> cover;
    list->add_cover(cover, list->position(), Area { { 0, 0 }, { 480, 500 } });
    EXPECT_EQ(cover,
        (std::vector<Area> { { { 0, 100 }, { 480, 150 } }, { { 0, 150 }, { 480, 160 } }, { { 0, 160 }, { 480, 210 } },
            { { 0, 210 }, { 480, 260 } }, { { 0, 260 }, { 480, 310 } } }));

    RenderSurface surface;
    surface.recreate({ 480, 500 });
    surface.surface()->fill(0x1234);
    form.draw(surface, { 0, 0 });
    for (auto [y, colour] : { std::pair { 50, s_decoration_colour }, { 99, s_decoration_colour }, { 100, s_row_colour },
             { 155, s_row_colour }, { 309, s_row_colour }, { 310, s_decoration_colour },
             { 499, s_decoration_colour } }) {
        SCOPED_TRACE(y);
        EXPECT_EQ(surface.surface()->pixel(100, y), to_565(colour));
    }
}

TEST_F(VListTest, OnlyRowsThatIntersectTheListExist)
{
    fill_rows(500);
    EXPECT_EQ(m_list->item_count(), 8);
    EXPECT_EQ(m_list->first(), -1);
    EXPECT_EQ(m_list->next(), 8);
    EXPECT_EQ(m_list->shown_total(), 400);

    // 120 pixels up: rows 0 and 1 leave at the top, 8 and 9 come in below.
    m_list->set_scroll(-120);
    m_list->fill();
    EXPECT_EQ(m_list->first(), 1);
    EXPECT_EQ(m_list->index_at(0), 2);
    EXPECT_EQ(m_list->next(), 11);
    EXPECT_EQ(m_list->item_count(), 9);
    EXPECT_DOUBLE_EQ(m_list->scroll(), -20);
}

TEST_F(VListTest, RowsTheAdapterRefusesShrinkTheCount)
{
    // Below the last row: the data ends there.
    m_rows.heights.assign(5, 50);
    m_list->reset(8);
    m_list->tick(0.01);
    EXPECT_EQ(m_list->count(), 5);
    EXPECT_EQ(m_list->item_count(), 5);

    // Above the first row: that index is gone and the rest moved up.
    fill_rows(20);
    m_list->set_scroll(-200);
    m_list->fill();
    ASSERT_EQ(m_list->first(), 3);
    ListItem* former_four = row(4);
    m_rows.refused = { 2 };
    m_list->set_scroll(120);
    m_list->fill();
    EXPECT_EQ(m_list->count(), 19);
    EXPECT_EQ(m_list->first(), -1);
    EXPECT_EQ(m_list->index_at(0), 0);
    EXPECT_EQ(row(3), former_four);
    EXPECT_DOUBLE_EQ(m_list->scroll(), -30);
}

TEST_F(VListTest, ATapClicksTheRowOnceAndShowsItPressedMeanwhile)
{
    fill_rows(20);
    m_form.on_pointer_button(stylus(10, 75, true));
    EXPECT_EQ(m_list->pressed(), row(1));
    EXPECT_EQ(row(1)->look(), "p");
    m_list->tick(0.05); // held still
    EXPECT_EQ(m_list->pressed(), row(1));
    m_form.on_pointer_button(stylus(12, 78, false));
    EXPECT_EQ(m_rows.journal, (Journal { "press 10,25", "cancel -1,-1", "click 1" }));
    EXPECT_EQ(m_list->pressed(), nullptr);
    EXPECT_EQ(row(1)->look(), "n");
}

TEST_F(VListTest, MovingTenPixelsCancelsThePressNineDoNot)
{
    struct Case {
        int distance;
        bool clicks;
    };
    for (Case c : { Case { 9, true }, Case { 10, false } }) {
        SCOPED_TRACE(c.distance);
        fill_rows(20);
        m_rows.journal.clear();
        m_form.on_pointer_button(stylus(10, 175, true, 1000));
        m_form.on_pointer_move({ 10, 175 + c.distance, 1200 });
        // A pressed row is held by the press, not by the list's content.
        m_form.on_pointer_button(stylus(10, 175 + c.distance, false, 1200));
        bool clicked = std::find(m_rows.journal.begin(), m_rows.journal.end(), "click 3") != m_rows.journal.end();
        EXPECT_EQ(clicked, c.clicks);
        EXPECT_EQ(m_list->pressed(), nullptr);
    }
}

TEST_F(VListTest, ARowWithControlsGetsTheStylusInsteadOfBeingClicked)
{
    m_rows.with_buttons = true;
    fill_rows(20);
    m_form.on_pointer_button(stylus(30, 130, true));
    m_form.on_pointer_button(stylus(30, 130, false));
    EXPECT_EQ(m_rows.journal, (Journal { "press 30,30", "release 30,30" }));
    // The row's own button was pressed and let go over itself.
    EXPECT_FALSE(row(2)->button()->held());
    EXPECT_EQ(row(2)->look(), "n");
}

TEST_F(VListTest, AFlickIsClampedAndTooShortAHistoryGivesNoVelocity)
{
    struct Case {
        uint32_t duration;
        int distance; // upwards when negative
        double velocity;
    };
    // 500 pixels in 100 ms is 5000 px/s, clamped to 2000 either way; 100
    // pixels in 100 ms stay as they are; in 40 ms there is too little
    // history to measure.
    const Case cases[] = {
        { 100, -500, -2000 },
        { 100, 500, 2000 },
        { 100, -100, -1000 },
        { 100, 100, 1000 },
        { 40, -500, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " ms, " << c.distance << " px");
        fill_rows(500);
        m_list->set_scroll(-1000);
        m_list->fill();
        m_form.on_pointer_button(stylus(10, 390, true, 1000));
        for (uint32_t t = 20; t <= c.duration; t += 20)
            m_form.on_pointer_move({ 10, 390 + int(c.distance * int(t) / int(c.duration)), 1000 + t });
        m_form.on_pointer_button(stylus(10, 390 + c.distance, false, 1000 + c.duration));
        EXPECT_EQ(m_list->velocity(), c.velocity);
    }
}

TEST_F(VListTest, AFlingSlowsDownByFrictionAndStops)
{
    fill_rows(500);
    m_list->set_scroll(-1000);
    m_list->set_velocity(-2000);
    double before = content_top();
    m_list->tick(0.02);
    EXPECT_NEAR(m_list->velocity(), -2000 + (2000 * 2 + 9) * 0.02, 1e-9);
    EXPECT_DOUBLE_EQ(content_top(), before - 2000 * 0.02);
    run(3);
    EXPECT_EQ(m_list->velocity(), 0);
}

TEST_F(VListTest, APressOnMovingContentStopsItWithoutPressingARow)
{
    fill_rows(500);
    m_list->set_scroll(-1000);
    m_list->set_velocity(-1500);
    m_form.on_pointer_button(stylus(10, 100, true));
    EXPECT_EQ(m_list->pressed(), nullptr);
    // Held down, the content brakes five times as hard.
    m_list->tick(0.01);
    EXPECT_NEAR(m_list->velocity(), -1500 + (1500 * 2 + 9) * 5 * 0.01, 1e-9);
}

TEST_F(VListTest, PullingPastTheTopIsDampedToNothingAtHalfTheHeight)
{
    struct Case {
        double pulled; // beyond the top border
        double moved; // what 20 more pixels of stylus add
    };
    for (Case c : { Case { 0, 20 }, Case { 100, 10 }, Case { 200, 0 }, Case { 300, 0 } }) {
        SCOPED_TRACE(c.pulled);
        fill_rows(20);
        m_form.on_pointer_button(stylus(10, 390, true, 0));
        m_form.on_pointer_move({ 10, 370, 10 }); // dragging upward first, undamped
        m_list->set_scroll(c.pulled);
        m_form.on_pointer_move({ 10, 390, 20 });
        EXPECT_DOUBLE_EQ(m_list->scroll(), c.pulled + c.moved);
        m_form.on_pointer_button(stylus(10, 390, false, 20));
    }
}

TEST_F(VListTest, ContentPulledPastTheTopReturnsAtFourHundredPixelsASecond)
{
    m_list->set_scroll_borders(8, 0);
    fill_rows(20);
    m_form.on_pointer_button(stylus(10, 100, true, 0));
    m_form.on_pointer_move({ 10, 160, 100 });
    m_list->set_scroll(8 + 30);
    m_form.on_pointer_button(stylus(10, 160, false, 110));
    // Released beyond the end: no fling, only the way back.
    EXPECT_EQ(m_list->velocity(), 0);
    std::vector<double> way;
    for (int i = 0; i < 4; ++i) {
        m_list->tick(0.025);
        way.push_back(m_list->scroll());
    }
    EXPECT_EQ(way, (std::vector<double> { 28, 18, 8, 8 }));
}

TEST_F(VListTest, ARowInsertedAboveTheAnchorGrowsWhileTheAnchorStays)
{
    fill_rows(20);
    m_list->set_selected(5);
    EXPECT_EQ(row(5)->look(), "s");
    EXPECT_EQ(top_of(5), 250);
    insert(2);
    m_list->set_selected(6); // the same data row, one further down
    m_list->tick(0.01); // the row is made, at height 0
    ASSERT_NE(row(2), nullptr);
    EXPECT_EQ(m_list->fresh_count(), 1);
    for (int i = 1; i <= 30; ++i) {
        m_list->tick(0.01);
        SCOPED_TRACE(i);
        EXPECT_EQ(top_of(6), 250);
        if (i <= 25) {
            EXPECT_DOUBLE_EQ(m_list->shown_height_at(2), std::min(2.0 * i, 50.0));
        }
    }
    EXPECT_EQ(m_list->fresh_count(), 0);
    EXPECT_EQ(row(6)->look(), "s");
}

TEST_F(VListTest, ARemovedRowShrinksAwayWhileTheAnchorStays)
{
    fill_rows(20);
    m_list->set_scroll(-130);
    m_list->fill();
    m_list->set_selected(8);
    ASSERT_EQ(top_of(8), 270);
    m_rows.heights.erase(m_rows.heights.begin() + 5);
    m_list->item_removed(5);
    m_list->set_selected(7);
    EXPECT_EQ(m_list->count(), 19);
    // Steps that do not divide the height: the last one, cut short, counts
    // as well.
    for (int i = 1; i <= 30; ++i) {
        m_list->tick(3.0 / 128);
        SCOPED_TRACE(i);
        EXPECT_EQ(top_of(7), 270);
    }
    // Gone from the rows once it shrank to nothing.
    for (int32_t i = 0; i < m_list->item_count(); ++i)
        EXPECT_NE(m_list->index_at(i), -1);
}

TEST_F(VListTest, ABurstOfInsertionsAnimatesAtMostFourRowsAtATime)
{
    fill_rows(2);
    for (int i = 0; i < 20; ++i)
        insert(2 + i);
    int most = 0;
    int made_first = 0;
    for (int i = 0; i < 200; ++i) {
        m_list->tick(0.01);
        int fresh = 0;
        for (int32_t p = 0; p < m_list->item_count(); ++p)
            fresh += m_list->fresh_at(p) ? 1 : 0;
        EXPECT_EQ(fresh, m_list->fresh_count());
        most = std::max(most, fresh);
        if (i == 0)
            made_first = m_list->item_count() - 2;
    }
    EXPECT_EQ(most, 4);
    EXPECT_EQ(made_first, 4);
    // In the end the rows cover the list, and no more of them exist.
    EXPECT_EQ(m_list->item_count(), 8);
    EXPECT_EQ(m_list->shown_total(), 400);
}

TEST_F(VListTest, ScrollToBeyondTheCountStartsFromTheLastRow)
{
    fill_rows(20);
    m_list->scroll_to(25);
    EXPECT_EQ(m_list->first(), 19);
    EXPECT_EQ(m_list->next(), 20);
    m_list->tick(0.01);
    // The last rows, the last one ending at the bottom.
    EXPECT_EQ(m_list->index_at(0), 12);
    EXPECT_EQ(m_list->next(), 20);
    EXPECT_EQ(top_of(19), 350);
    EXPECT_EQ(m_list->selected(), -1);
}

TEST_F(VListTest, ScrollToIsIgnoredWhileARowIsPressed)
{
    fill_rows(20);
    m_form.on_pointer_button(stylus(10, 75, true));
    m_list->scroll_to(10);
    EXPECT_EQ(m_list->first(), -1);
    EXPECT_EQ(m_list->pressed(), row(1));
}

TEST_F(VListTest, AChangedRowIsBoundAgainAndGrowsToItsNewHeight)
{
    fill_rows(20);
    Row* changed = row(3);
    m_rows.journal.clear();
    m_list->item_changed(3);
    m_list->item_changed(30); // not shown: nothing
    EXPECT_EQ(m_rows.journal, Journal { "refresh again" });
    EXPECT_EQ(row(3), changed);
    changed->set_design_size({ 0, 70 });
    run(0.05);
    EXPECT_DOUBLE_EQ(m_list->shown_height_at(3), 60);
    run(0.05);
    EXPECT_DOUBLE_EQ(m_list->shown_height_at(3), 70);
}

TEST_F(VListTest, HidingTheFormCancelsThePress)
{
    fill_rows(20);
    m_form.on_pointer_button(stylus(10, 75, true));
    m_form.set_visible(false);
    EXPECT_EQ(m_list->pressed(), nullptr);
    EXPECT_EQ(m_rows.journal, (Journal { "press 10,25", "cancel -1,-1" }));
    EXPECT_FALSE(row(1)->visible());
}

TEST_F(VListTest, AGrowingListAsksForTheHeightOfItsRows)
{
    TempDevice device;
    EngineLog log(device);
    m_list->set_grow(true);
    m_list->set_scroll_borders(4, 6);
    fill_rows(3);
    EXPECT_EQ(m_list->range_y(), (SizeRange { 160, 10 }));
    EXPECT_NE(log.text().find("Desired size=160\n"), std::string::npos);
}

// The same list on a keypad phone: the keys choose rows.
class VListKeypadTest : public VListTest {
protected:
    void SetUp() override
    {
        set_keypad_phone(true);
        VListTest::SetUp();
    }
    void TearDown() override { set_keypad_phone(false); }

    bool key(KeyCode code, bool pressed)
    {
        KeyEvent event;
        event.key_code = int(code);
        event.pressed = pressed;
        return m_form.on_key(event);
    }
    void press_key(KeyCode code, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            key(code, true);
            key(code, false);
        }
    }
    // The selected row lies wholly within the list's 400 pixels.
    void expect_selection_in_view()
    {
        int32_t selected = m_list->selected();
        ASSERT_NE(row(selected), nullptr) << selected;
        EXPECT_GE(top_of(selected), 0) << selected;
        EXPECT_LE(top_of(selected) + 50, 400) << selected;
    }
};

TEST_F(VListTest, OnATouchScreenTheKeysPassTheListBy)
{
    fill_rows(20);
    for (KeyCode code : { KeyCode::Down, KeyCode::Up, KeyCode::Enter }) {
        SCOPED_TRACE(int(code));
        KeyEvent event;
        event.key_code = int(code);
        event.pressed = true;
        EXPECT_FALSE(m_form.on_key(event));
        event.pressed = false;
        EXPECT_FALSE(m_form.on_key(event));
    }
    EXPECT_EQ(m_list->selected(), -1);
    EXPECT_TRUE(m_rows.journal.empty());
}

TEST_F(VListKeypadTest, UpAndDownMoveAVisibleSelectionAndEnterClicksIt)
{
    fill_rows(20);
    // Enter with nothing selected is left to the rest of the screen.
    EXPECT_FALSE(key(KeyCode::Enter, true));
    EXPECT_FALSE(key(KeyCode::Enter, false));
    EXPECT_TRUE(key(KeyCode::Down, true));
    EXPECT_TRUE(key(KeyCode::Down, false));
    EXPECT_EQ(m_list->selected(), 0);
    EXPECT_EQ(row(0)->look(), "s");
    EXPECT_EQ(row(1)->look(), "n");
    press_key(KeyCode::Down, 2);
    press_key(KeyCode::Up);
    EXPECT_EQ(m_list->selected(), 1);
    EXPECT_EQ(row(1)->look(), "s");
    EXPECT_EQ(row(0)->look(), "n");
    // Up at the first row stays there.
    press_key(KeyCode::Up, 3);
    EXPECT_EQ(m_list->selected(), 0);
    EXPECT_TRUE(m_rows.journal.empty());

    // The click comes with the release of a press the list saw, once.
    EXPECT_TRUE(key(KeyCode::Enter, true));
    EXPECT_TRUE(m_rows.journal.empty());
    EXPECT_TRUE(key(KeyCode::Enter, false));
    EXPECT_FALSE(key(KeyCode::Enter, false));
    EXPECT_EQ(m_rows.journal, (Journal { "click 0" }));
}

TEST_F(VListKeypadTest, TheSelectionScrollsIntoViewBothWays)
{
    fill_rows(40);
    // Eight rows fill the list; the ninth comes in at the bottom.
    press_key(KeyCode::Down, 9);
    EXPECT_EQ(m_list->selected(), 8);
    expect_selection_in_view();
    EXPECT_EQ(top_of(8), 350);
    // To the end and beyond: the last row rests above the bottom border.
    m_list->set_scroll_borders(0, 6);
    press_key(KeyCode::Down, 45);
    EXPECT_EQ(m_list->selected(), 39);
    expect_selection_in_view();
    EXPECT_EQ(top_of(39), 344);
    run(1);
    EXPECT_EQ(top_of(39), 344);
    // Back up: each row comes in at the top.
    press_key(KeyCode::Up, 10);
    EXPECT_EQ(m_list->selected(), 29);
    expect_selection_in_view();
    EXPECT_EQ(top_of(29), 0);
    press_key(KeyCode::Up, 40);
    EXPECT_EQ(m_list->selected(), 0);
    EXPECT_EQ(top_of(0), 0);
    run(1);
    EXPECT_EQ(top_of(0), 0);
}

TEST_F(VListKeypadTest, FromAScrolledListTheFirstKeyTakesARowInView)
{
    fill_rows(40);
    m_list->set_scroll(-1025); // row 20 is cut at the top, row 21 whole
    m_list->fill();
    press_key(KeyCode::Down);
    EXPECT_EQ(m_list->selected(), 21);
    m_list->set_selected(-1);
    // Up starts from the bottom: the last whole row.
    press_key(KeyCode::Up);
    EXPECT_EQ(m_list->selected(), 27);
    expect_selection_in_view();
    // A selection far from the rows on screen is brought back first.
    m_list->set_selected(2);
    press_key(KeyCode::Down);
    EXPECT_EQ(m_list->selected(), 3);
    expect_selection_in_view();
}

TEST_F(VListKeypadTest, TheSelectionStaysWithItsRowWhenRowsComeAndGo)
{
    fill_rows(20);
    press_key(KeyCode::Down, 6);
    ASSERT_EQ(m_list->selected(), 5);
    insert(2);
    EXPECT_EQ(m_list->selected(), 6);
    insert(10);
    EXPECT_EQ(m_list->selected(), 6);
    m_rows.heights.erase(m_rows.heights.begin());
    m_list->item_removed(0);
    EXPECT_EQ(m_list->selected(), 5);
    // The selected row goes: the one below takes its place.
    m_rows.heights.erase(m_rows.heights.begin() + 5);
    m_list->item_removed(5);
    EXPECT_EQ(m_list->selected(), 5);
    run(1);
    EXPECT_EQ(row(5)->look(), "s");
    // New rows start without a selection; Down takes the first again.
    m_rows.heights.resize(3);
    m_list->reset(3);
    EXPECT_EQ(m_list->selected(), -1);
    m_list->tick(0.01);
    press_key(KeyCode::Down);
    EXPECT_EQ(m_list->selected(), 0);
    m_rows.heights.clear();
    m_list->reset(0);
    EXPECT_EQ(m_list->selected(), -1);
    EXPECT_FALSE(key(KeyCode::Down, true));
}

}
