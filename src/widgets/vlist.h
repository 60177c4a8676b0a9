#pragma once
#include "skin/element.h"
#include "widgets/drag_tracker.h"
#include "widgets/list_item.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A vertical, virtualised, touch-scrolled list ("vlist"). It holds only
// the rows needed to cover its area: the adapter makes them on demand, the
// list binds them to their index, measures them and destroys them again
// once they scroll out. The stylus drags the content; a release flings it
// with the velocity of the last quarter second, which friction eats up.
// Past either end the content resists (the further out, the more) and
// springs back when let go. Rows that are inserted or removed grow or
// shrink into place while the row the user looks at (the anchor) keeps its
// place on the screen.
//
// The list's own children are decoration: they show only where no row is
// (above the first, below the last, or instead of an empty list).
//
// On a keypad phone, which has no stylus, Up and Down move the selection
// (the row showing "#vlist_selected") and scroll it into view, and Enter
// clicks the selected row; the selection then follows its row when rows
// are inserted or removed, and a reset drops it. On a touch screen keys
// pass the list by.
class VList : public Element {
public:
    explicit VList(Element* parent);
    ~VList() override;

    void load(Properties& properties, SkinRecord node) override;
    void on_visible_changed(bool visible) override;
    void tick(double seconds) override;
    void draw_content(DrawTarget& target, Point offset) override;
    // What the rows cover (the decoration between them is left out).
    void add_content_cover(std::vector<Area>& cover, Point offset, const Area& clip) override;
    void layout_x() override;
    void layout_y() override;
    void measure_y(SizeRange& range) override;
    void on_pointer_move(const PointerMove& move) override;
    bool on_pointer_button(const PointerEvent& event) override;
    bool on_key(const KeyEvent& event) override;

    ListAdapter* adapter() const { return m_adapter; }
    // Starts over with the new adapter (for the present count) and no
    // selection.
    void set_adapter(ListAdapter* adapter);
    // Drops every row; the next fill starts from the top.
    void reset(int32_t count);
    // The next fill starts at index (clamped to the count). Ignored while a
    // row is pressed.
    void scroll_to(int32_t index);
    // The data changed at index; rows that appear grow, rows that go shrink.
    void item_inserted(int32_t index);
    void item_removed(int32_t index);
    void item_changed(int32_t index);
    // Cancels the press of the pressed row, if any.
    void release_press();
    // Scrolls the row at index fully into the list's area (its top, when it
    // is taller than the list); the rows on the way are made.
    void reveal(int32_t index);

    int32_t count() const { return m_count; }
    int32_t first() const { return m_first; }
    int32_t next() const { return m_next; }
    double scroll() const { return m_scroll; }
    void set_scroll(double scroll) { m_scroll = scroll; }
    double velocity() const { return m_velocity; }
    void set_velocity(double velocity) { m_velocity = velocity; }
    int32_t shown_total() const { return m_shown_total; }
    int32_t target_total() const { return m_target_total; }
    int32_t fresh_count() const { return m_fresh_count; }
    int32_t selected() const { return m_selected; }
    void set_selected(int32_t index);
    int32_t scroll_border_min() const { return m_border_min; }
    int32_t scroll_border_max() const { return m_border_max; }
    void set_scroll_borders(int32_t border_min, int32_t border_max);
    bool grows() const { return m_grow; }
    void set_grow(bool grow);
    const DragTracker& tracker() const { return m_tracker; }

    // The rows that exist now, in index order (with the ones shrinking
    // away, whose index is -1).
    int32_t item_count() const { return int32_t(m_items.size()); }
    ListItem* item_at(int32_t position) const;
    int32_t index_at(int32_t position) const;
    double shown_height_at(int32_t position) const;
    bool fresh_at(int32_t position) const;
    // The row showing index, or none.
    ListItem* item_for(int32_t index) const;
    // The index a row shows (rows ask it in refresh); -1 for a row that is
    // not the list's or is shrinking away.
    int32_t index_of(const ListItem& item) const { return index_at(position_of(&item)); }
    ListItem* pressed() const { return m_pressed; }
    // The row under a point in screen coordinates, or none.
    ListItem* item_under(Point point) const;
    // Where the row at position starts on the screen (its top).
    int32_t item_top(int32_t position) const;

    // Materialises and drops rows for the present scroll position.
    void fill();

private:
    struct Slot {
        std::unique_ptr<ListItem> item;
        int32_t index = 0; // -1: gone from the data, shrinking away
        double shown = 0;
        int32_t target = 0; // what target_total counts for it
        bool fresh = false;
    };
    // A stretch of indices between two live rows that has no rows yet; the
    // bounds are the rows themselves (none: first or next), because filling
    // one gap may renumber the others.
    struct Gap {
        ListItem* lower = nullptr;
        ListItem* upper = nullptr;
        int32_t start = 0;
    };

    int32_t fill_limit() const;
    // What a reset does, keeping the selection: scroll_to starts anew on
    // the same rows.
    void drop_rows(int32_t count);
    std::unique_ptr<ListItem> create(int32_t index);
    void bind(Slot& slot, int32_t index, bool first_time);
    void update_state_children(ListItem& item, int32_t index);
    // The state looks of every row again, after the selection changed.
    void update_looks();
    void put_front(std::unique_ptr<ListItem> item);
    int32_t show_new(Slot& slot, int32_t index);
    std::optional<int32_t> add_above();
    void destroy_slot(size_t position);
    void set_fresh(Slot& slot, bool fresh);
    void clamp_ends();
    void tick_heights(double seconds, int32_t anchor, bool& changed);
    void fill_gaps(int32_t anchor);
    void fill_gap(const Gap& gap, int32_t anchor);
    int32_t position_of(const ListItem* item) const;
    int32_t slot_under(Point point) const;
    PointerEvent in_item(const PointerEvent& event, int32_t position) const;
    void move_selection(int32_t step);
    // The index of the first (or last) row wholly in the list's area, else
    // of the first row there is; -1 without rows.
    int32_t row_in_view(bool last) const;

    ListAdapter* m_adapter = nullptr;
    std::vector<Slot> m_items;
    int32_t m_count = 0;
    int32_t m_first = -1;
    int32_t m_next = 0;
    double m_scroll = 0;
    double m_velocity = 0;
    int32_t m_shown_total = 0;
    int32_t m_target_total = 0;
    int32_t m_fresh_count = 0;
    ListItem* m_pressed = nullptr;
    int32_t m_selected = -1;
    int32_t m_border_min = 0;
    int32_t m_border_max = 0;
    bool m_grow = false;
    bool m_align_pending = true;
    int32_t m_last_height = 0;
    DragTracker m_tracker;
    PointerEvent m_forward;
    // Enter went down on this list with a row selected: its release clicks.
    bool m_enter_held = false;
};
