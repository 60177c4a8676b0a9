/*
 * Checks the two passes of element layout. Ranges of preferred and minimum size are collected from
 * the children upwards through range_x and range_y, and kept until something below changes.
 * Positions and sizes are then handed down by place_x and place_y, the x axis first, with a layout
 * request standing until y is done. Anchors and borders decide where a child lands in a plain
 * container, while tables divide their length among the visible children by range and ratio. Sized
 * supplies children with known ranges, and SizeListener records placements.
 */
#include "host/text.h"
#include "skin/anchor_mode.h"
#include "skin/element.h"
#include "skin/table_element.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A leaf with a fixed range on each axis; counts how often it is measured.
class Sized : public Element {
public:
    Sized(Element* parent, SizeRange x, SizeRange y = {})
        : Element(parent)
        , m_x(x)
        , m_y(y)
    {
    }
    // The base class measures first and the fixed range can only raise its result, so a larger
    // design size still wins.
    void measure_x(SizeRange& range) override
    {
        ++measured;
        Element::measure_x(range);
        range.preferred = std::max(range.preferred, m_x.preferred);
        range.minimum = std::max(range.minimum, m_x.minimum);
    }
    void measure_y(SizeRange& range) override
    {
        Element::measure_y(range);
        range.preferred = std::max(range.preferred, m_y.preferred);
        range.minimum = std::max(range.minimum, m_y.minimum);
    }

    // Counts the x axis alone; measure_y leaves it as it is.
    int measured = 0;

private:
    SizeRange m_x;
    SizeRange m_y;
};

// Keeps one entry per call, repeats included, so the length of a list tells how many times the
// element was placed on that axis.
class SizeListener : public PlacementListener {
public:
    void width_changed(Element&, int32_t width) override { widths.push_back(width); }
    void height_changed(Element&, int32_t height) override { heights.push_back(height); }
    std::vector<int32_t> widths;
    std::vector<int32_t> heights;
};

TEST(Layout, EveryAnchorModePlacesAChildInsideItsParent)
{
    struct Case {
        const char* what;
        AnchorMode mode;
        // The borders are distances kept free at the start and the end of the x axis.
        int32_t border_min, border_max, preferred;
        // The offset counts from the parent's left edge, not from 0.
        int32_t offset, width;
    };
    // All cases use a parent 100 wide. Both sides 10/20 leaves 100 - 10 - 20 = 70, and borders of
    // 60/60 give 0 instead of -20. Centre 31 leaves 69, split as 35 before the child and 34 after.
    // Max side 30 with border 10 starts at 100 - 10 - 30 = 60. The sized modes cut 150 down to the
    // 90 between border and far edge; the no-size modes keep 150, and the max side one then starts
    // at 0 rather than at -60.
    const Case cases[] = {
        { "both sides 10/20 ignore the preferred width", AnchorMode::BothSide, 10, 20, 5, 10, 70 },
        { "both sides 10/20, wide child", AnchorMode::BothSide, 10, 20, 500, 10, 70 },
        { "both sides wider than the parent", AnchorMode::BothSide, 60, 60, 5, 60, 0 },
        { "centre 31", AnchorMode::Center, 0, 0, 31, 35, 31 },
        { "centre inside borders", AnchorMode::Center, 10, 30, 20, 10 + 30 - 10, 20 },
        { "centre too wide", AnchorMode::Center, 0, 0, 150, 0, 100 },
        { "max side 150", AnchorMode::MaxSide, 0, 0, 150, 0, 100 },
        { "max side 150, border 10", AnchorMode::MaxSide, 0, 10, 150, 0, 90 },
        { "max side 30, border 10", AnchorMode::MaxSide, 0, 10, 30, 60, 30 },
        { "min side 150, border 10", AnchorMode::MinSide, 10, 0, 150, 10, 90 },
        { "min side 30, border 10", AnchorMode::MinSide, 10, 20, 30, 10, 30 },
        { "ratio as listed", AnchorMode::Ratio, 10, 20, 150, 10, 70 },
        { "min side without size keeps 150", AnchorMode::MinSideNoSize, 10, 0, 150, 10, 150 },
        { "max side without size, 30", AnchorMode::MaxSideNoSize, 0, 10, 30, 60, 30 },
        { "max side without size keeps 150", AnchorMode::MaxSideNoSize, 0, 10, 150, 0, 150 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Element parent(nullptr);
        Sized* child = new Sized(&parent, { c.preferred, 0 });
        // The y axis has zero borders and stretches, so the child must repeat the parent's 3 and
        // 50 there.
        child->set_anchor(c.mode, AnchorMode::BothSide);
        child->set_borders({ c.border_min, 0 }, { c.border_max, 0 });
        // An origin other than 0 shows that child positions share the parent's coordinates and are
        // not relative to it.
        parent.place_x(7, 100);
        parent.place_y(3, 50);
        EXPECT_EQ(child->x(), 7 + c.offset);
        EXPECT_EQ(child->width(), c.width);
        EXPECT_EQ(child->y(), 3);
        EXPECT_EQ(child->height(), 50);
    }
}

TEST(Layout, TheYAxisUsesTheYHints)
{
    Element parent(nullptr);
    Sized* child = new Sized(&parent, { 0, 0 }, { 31, 0 });
    child->set_anchor(AnchorMode::MinSide, AnchorMode::Center);
    child->set_borders({ 5, 0 }, {});
    parent.place_x(0, 200);
    parent.place_y(20, 100);
    // The same rounding as on x: 100 - 31 leaves 69, of which 35 goes before the child.
    EXPECT_EQ(child->y(), 20 + 35);
    EXPECT_EQ(child->height(), 31);
    EXPECT_EQ(child->x(), 5);
    EXPECT_EQ(child->width(), 0);
}

TEST(Layout, AContainerNeedsWhatItsChildrenNeedExceptTheNoSizeOnes)
{
    Element parent(nullptr);
    parent.set_design_size({ 40, 0 });
    // A design size sets the preferred and the minimum size alike.
    EXPECT_EQ(parent.range_x(), (SizeRange { 40, 40 }));

    Sized* both = new Sized(&parent, { 60, 20 });
    both->set_borders({ 10, 0 }, { 20, 0 });
    // Borders add to both figures: 60 + 10 + 20 = 90 and 20 + 10 + 20 = 50. The container's own 40
    // is smaller and has no effect, since the largest need counts, not the sum.
    EXPECT_EQ(parent.range_x(), (SizeRange { 90, 50 }));

    Sized* loose = new Sized(&parent, { 150, 150 });
    loose->set_anchor(AnchorMode::MinSideNoSize, AnchorMode::BothSide);
    loose->set_borders({ 10, 0 }, {});
    // Had the loose child counted, its 150 + 10 would have raised both figures to 160.
    EXPECT_EQ(parent.range_x(), (SizeRange { 90, 50 }));

    // A hidden child of a plain container still counts and is still placed.
    both->set_visible(false);
    EXPECT_EQ(parent.range_x(), (SizeRange { 90, 50 }));
    parent.place_x(0, 100);
    EXPECT_EQ(both->width(), 70);
}

TEST(Layout, RangesAreKeptUntilSomethingBelowChanges)
{
    Element root(nullptr);
    Element* middle = new Element(&root);
    Sized* leaf = new Sized(middle, { 10, 5 });
    root.range_x();
    root.range_x();
    // The second call is answered from the kept range, so the leaf is measured once.
    EXPECT_EQ(leaf->measured, 1);

    // A new child dirties its parent and every ancestor, not its siblings.
    new Element(middle);
    root.range_x();
    // Middle is measured again because of its new child, but it reuses the range kept for the
    // leaf.
    EXPECT_EQ(leaf->measured, 1);
    leaf->set_design_size({ 20, 0 });
    EXPECT_EQ(root.range_x(), (SizeRange { 20, 20 }));
    EXPECT_EQ(leaf->measured, 2);
}

TEST(Layout, PlacementSkipsUnchangedElementsAndTellsTheListener)
{
    Element root(nullptr);
    Element* child = new Element(&root);
    SizeListener listener;
    child->set_placement_listener(&listener);
    EXPECT_TRUE(root.layout_requested());
    root.place_x(0, 100);
    // Placing x alone does not settle the request; it ends with the y axis.
    EXPECT_TRUE(child->layout_requested());
    root.place_y(0, 50);
    EXPECT_FALSE(root.layout_requested());
    EXPECT_FALSE(child->layout_requested());
    EXPECT_EQ(listener.widths, std::vector<int32_t> { 100 });
    EXPECT_EQ(listener.heights, std::vector<int32_t> { 50 });

    // Nothing changed: nothing is placed again.
    root.place_x(0, 100);
    root.place_y(0, 50);
    EXPECT_EQ(listener.widths.size(), 1u);

    root.place_x(0, 120);
    root.place_y(0, 50);
    EXPECT_EQ(listener.widths, (std::vector<int32_t> { 100, 120 }));
    // The height is 50 as before, yet the changed width caused a full new placement, so the
    // listener hears the same height twice.
    EXPECT_EQ(listener.heights, (std::vector<int32_t> { 50, 50 }));
    EXPECT_EQ(child->width(), 120);
}

TEST(Layout, FitWidthPlacesAtThePreferredHeightWhenALayoutIsDue)
{
    Element row(nullptr);
    new Sized(&row, { 0, 0 }, { 24, 10 });
    row.fit_width(200);
    // The height is the preferred 24, not the minimum 10.
    EXPECT_EQ(row.size(), (Point { 200, 24 }));
    EXPECT_EQ(row.position(), (Point { 0, 0 }));
    EXPECT_FALSE(row.layout_requested());

    // Moves the row away from 0,0 so that a fit that wrongly ran would show in its position.
    row.place_x(5, 200);
    row.place_y(5, 24);
    row.fit_width(300); // no layout requested: nothing happens
    EXPECT_EQ(row.position(), (Point { 5, 5 }));
}

// Two or three children in a horizontal table 100 high.
struct TableCase {
    const char* what;
    int32_t width;
    // One entry per child, preferred size first and minimum second.
    std::vector<SizeRange> ranges;
    std::vector<int32_t> ratios;
    // Expected starts, counted from the left edge of the table.
    std::vector<int32_t> xs;
    std::vector<int32_t> widths;
};

TEST(Layout, AnHTableSharesItsWidth)
{
    // Children get their minima first: 100 - 40 leaves 60, so each 20 grows by 30. Past the
    // preferred sizes the ratios share the rest: 200 - 120 = 80 splits into 20 and 60, giving 80
    // and 120. When the minima do not fit they shrink in proportion: 30 of 40 in a width of 30 is
    // 22.5, cut to 22, and the last child gets the other 8. In the rounds case the middle child
    // stops at its preferred 10 and the outer two share 40 as 19 and 21, so the last takes the
    // rounding.
    const TableCase cases[] = {
        { "100 wide: each grows by 30", 100, { { 60, 20 }, { 60, 20 } }, { 0, 0 }, { 0, 50 }, { 50, 50 } },
        { "30 wide: the minima shrink", 30, { { 60, 20 }, { 60, 20 } }, { 0, 0 }, { 0, 15 }, { 15, 15 } },
        { "200 wide, ratios 1 and 3", 200, { { 60, 20 }, { 60, 20 } }, { 1, 3 }, { 0, 80 }, { 80, 120 } },
        { "200 wide, no ratios: the end stays empty", 200, { { 60, 20 }, { 60, 20 } }, { 0, 0 }, { 0, 60 },
            { 60, 60 } },
        { "spreading in rounds", 50, { { 30, 0 }, { 10, 0 }, { 30, 0 } }, { 0, 0, 0 }, { 0, 19, 29 }, { 19, 10, 21 } },
        { "no room at all", 0, { { 60, 20 }, { 60, 20 } }, { 0, 0 }, { 0, 0 }, { 0, 0 } },
        { "minima shrink in proportion", 30, { { 40, 30 }, { 40, 10 } }, { 0, 0 }, { 0, 22 }, { 22, 8 } },
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        Element root(nullptr);
        HTable* table = new HTable(&root);
        std::vector<Sized*> children;
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            children.push_back(new Sized(table, c.ranges[i]));
            children.back()->set_table_ratio(c.ratios[i]);
        }
        // The table stretches over the root by default, so it too starts at 10, which the expected
        // positions add.
        root.place_x(10, c.width);
        root.place_y(0, 100);
        for (size_t i = 0; i < children.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(children[i]->x(), 10 + c.xs[i]);
            EXPECT_EQ(children[i]->width(), c.widths[i]);
            EXPECT_EQ(children[i]->height(), 100); // the other axis is a plain container's
        }
    }
}

TEST(Layout, AHiddenTableChildTakesNoRoom)
{
    Element root(nullptr);
    HTable* table = new HTable(&root);
    Sized* first = new Sized(table, { 60, 20 });
    Sized* hidden = new Sized(table, { 60, 20 });
    Sized* last = new Sized(table, { 60, 20 });
    hidden->set_visible(false);
    // Two children of 60/20 are summed. Unlike a plain container, a table leaves the hidden one
    // out.
    EXPECT_EQ(table->range_x(), (SizeRange { 120, 40 }));
    root.place_x(0, 100);
    root.place_y(0, 10);
    EXPECT_EQ(first->x(), 0);
    // The minima take 40 of the 100, and the other 60 gives each visible child 30 more.
    EXPECT_EQ(first->width(), 50);
    EXPECT_EQ(last->x(), 50);
    EXPECT_EQ(last->width(), 50);
    EXPECT_EQ(hidden->width(), 0); // never placed

    hidden->set_visible(true);
    // Showing the child must drop the kept range, or the old 120/40 would come back.
    EXPECT_EQ(table->range_x(), (SizeRange { 180, 60 }));
    root.place_x(0, 90);
    root.place_y(0, 10);
    EXPECT_EQ(hidden->x(), 30);
    // Three minima use 60 of the 90, so each child grows by 10.
    EXPECT_EQ(hidden->width(), 30);
}

TEST(Layout, TableSlotsKeepTheChildrensBorders)
{
    Element root(nullptr);
    HTable* table = new HTable(&root);
    Sized* first = new Sized(table, { 20, 20 });
    first->set_borders({ 5, 0 }, { 5, 0 });
    Sized* second = new Sized(table, { 20, 20 });
    second->set_anchor(AnchorMode::MaxSide, AnchorMode::BothSide);
    second->set_borders({ 7, 0 }, { 3, 0 });
    second->set_table_ratio(1);
    // The first slot needs 5 + 20 + 5 = 30. The second is anchored to its max side, so its border
    // of 7 is not counted and it needs 20 + 3 = 23.
    EXPECT_EQ(table->range_x(), (SizeRange { 30 + 23, 30 + 23 }));
    root.place_x(0, 100);
    root.place_y(0, 10);
    EXPECT_EQ(first->x(), 5);
    EXPECT_EQ(first->width(), 20);
    // Its slot holds 20, all 47 of the surplus and its 3 of border.
    EXPECT_EQ(second->x(), 30);
    // The slot runs from 30 to 100 and loses the 3 of border. The child fills what is left,
    // although the same anchor in a plain container would keep it at its preferred 20.
    EXPECT_EQ(second->width(), 67);
}

TEST(Layout, AVTableSharesItsHeight)
{
    Element root(nullptr);
    VTable* table = new VTable(&root);
    Sized* top = new Sized(table, { 10, 0 }, { 60, 20 });
    Sized* bottom = new Sized(table, { 10, 0 }, { 60, 20 });
    bottom->set_table_ratio(1);
    root.place_x(0, 40);
    root.place_y(5, 200);
    EXPECT_EQ(top->y(), 5);
    EXPECT_EQ(top->height(), 60);
    EXPECT_EQ(bottom->y(), 65);
    // The preferred heights use 120 of the 200; bottom has the ratio and takes all 80 left over,
    // 60 + 80 = 140.
    EXPECT_EQ(bottom->height(), 140);
    EXPECT_EQ(top->width(), 40);
    EXPECT_EQ(table->range_y(), (SizeRange { 120, 40 }));
    // Across its direction a table behaves like a plain container: the widest child counts, so 10
    // and not 20.
    EXPECT_EQ(table->range_x(), (SizeRange { 10, 0 }));
}

// An unknown name raises no error, so a misspelt one cannot be told from BOTH_SIDE by the result.
TEST(Layout, AnchorNamesAreExact)
{
    struct Case {
        const char16_t* name;
        AnchorMode mode;
    };
    const Case cases[] = {
        { u"MIN_SIDE", AnchorMode::MinSide },
        { u"BOTH_SIDE", AnchorMode::BothSide },
        { u"MAX_SIDE", AnchorMode::MaxSide },
        { u"RATIO", AnchorMode::Ratio },
        { u"CENTER", AnchorMode::Center },
        { u"MIN_SIDE_NO_SIZE", AnchorMode::MinSideNoSize },
        { u"MAX_SIDE_NO_SIZE", AnchorMode::MaxSideNoSize },
        // Anything else stretches between both sides.
        { u"center", AnchorMode::BothSide },
        { u"MIN_SIDE ", AnchorMode::BothSide },
        { u"MIN", AnchorMode::BothSide },
        { u"", AnchorMode::BothSide },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::to_utf8(c.name));
        EXPECT_EQ(parse_anchor_mode(c.name), c.mode);
    }
}

}
