#include "widgets/vlist.h"

#include "core/log.h"
#include "shell/game_base.h"
#include "skin/properties.h"
#include "widgets/keypad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Rows grow into place and shrink away at this many pixels a second.
constexpr double s_grow_speed = 200;
// The content springs back from beyond an end at this speed.
constexpr double s_return_speed = 400;
constexpr double s_fling_limit = 2000;
// Rows that animate their appearance at the same time.
constexpr int32_t s_fresh_limit = 4;

// Moves value toward target by amount; true, with value on the target, once
// it got there (at once when it was there already).
bool step(double& value, double target, double amount)
{
    if (value == target)
        return true;
    bool done;
    if (value < target) {
        value += amount;
        done = value > target;
    } else {
        value -= amount;
        done = value < target;
    }
    if (done)
        value = target;
    return done;
}

int32_t truncated(double value)
{
    return int32_t(value);
}

}

VList::VList(Element* parent)
    : Element(parent)
{
    register_input();
}

VList::~VList() = default;

void VList::load(Properties& properties, SkinRecord node)
{
    Element::load(properties, node);
    m_border_min = properties.get_point(node, u"scroll_border_min", {}).y;
    m_border_max = properties.get_point(node, u"scroll_border_max", {}).y;
    m_grow = properties.get_integer(node, u"grow", 0) != 0;
}

void VList::set_scroll_borders(int32_t border_min, int32_t border_max)
{
    m_border_min = border_min;
    m_border_max = border_max;
}

void VList::set_grow(bool grow)
{
    m_grow = grow;
    mark_layout_dirty();
}

void VList::set_adapter(ListAdapter* adapter)
{
    m_adapter = adapter;
    reset(m_count);
    m_selected = -1;
}

void VList::reset(int32_t count)
{
    // New rows (another menu level, another filter): the keys start over.
    if (keypad_phone())
        m_selected = -1;
    drop_rows(count);
}

void VList::drop_rows(int32_t count)
{
    release_press();
    m_count = count;
    m_items.clear();
    m_first = -1;
    m_next = 0;
    m_shown_total = 0;
    m_target_total = 0;
    m_fresh_count = 0;
    m_scroll = m_border_min;
    m_velocity = 0;
    m_align_pending = true;
    mark_redraw();
}

void VList::scroll_to(int32_t index)
{
    if (m_pressed)
        return;
    drop_rows(m_count);
    int32_t start = std::clamp(index, 0, std::max(m_count, 0));
    m_first = start - 1;
    m_next = start;
}

void VList::item_inserted(int32_t index)
{
    int32_t old_count = m_count;
    ++m_count;
    if (keypad_phone() && m_selected >= index)
        ++m_selected;
    if (index < m_next) {
        if (m_first >= index)
            ++m_first;
        for (Slot& slot : m_items) {
            if (slot.index >= index)
                ++slot.index;
        }
        ++m_next;
    } else if (old_count == m_next) {
        m_next = old_count + 1;
    }
    mark_redraw();
}

void VList::item_removed(int32_t index)
{
    --m_count;
    // The row below a removed selected row takes the selection (and its
    // look, once the rows are numbered anew below).
    bool selection_moves = keypad_phone() && m_selected >= index && m_selected != -1;
    if (keypad_phone() && (m_selected > index || m_selected >= m_count))
        --m_selected;
    if (index >= m_next)
        return;
    if (m_first >= index)
        --m_first;
    for (Slot& slot : m_items) {
        if (slot.index == index) {
            if (slot.item.get() == m_pressed)
                release_press();
            slot.index = -1;
            set_fresh(slot, false);
        } else if (slot.index > index) {
            --slot.index;
        }
    }
    --m_next;
    if (selection_moves)
        update_looks();
    mark_redraw();
}

void VList::item_changed(int32_t index)
{
    if (index <= m_first || index >= m_next)
        return;
    for (Slot& slot : m_items) {
        if (slot.index == index) {
            bind(slot, index, false);
            return;
        }
    }
}

void VList::release_press()
{
    if (!m_pressed)
        return;
    ListItem* item = m_pressed;
    m_pressed = nullptr;
    m_forward = {};
    m_forward.x = -1;
    m_forward.y = -1;
    m_forward.pressed = false;
    m_forward.cancelled = true;
    item->on_pointer_button(m_forward);
    int32_t position = position_of(item);
    if (position >= 0)
        update_state_children(*item, m_items[position].index);
    mark_redraw();
}

void VList::set_selected(int32_t index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update_looks();
    mark_redraw();
}

void VList::update_looks()
{
    for (Slot& slot : m_items) {
        if (slot.index != -1)
            update_state_children(*slot.item, slot.index);
    }
}

ListItem* VList::item_at(int32_t position) const
{
    if (position < 0 || position >= item_count())
        return nullptr;
    return m_items[position].item.get();
}

int32_t VList::index_at(int32_t position) const
{
    return item_at(position) ? m_items[position].index : -1;
}

double VList::shown_height_at(int32_t position) const
{
    return item_at(position) ? m_items[position].shown : 0;
}

bool VList::fresh_at(int32_t position) const
{
    return item_at(position) && m_items[position].fresh;
}

ListItem* VList::item_for(int32_t index) const
{
    if (index < 0)
        return nullptr;
    for (const Slot& slot : m_items) {
        if (slot.index == index)
            return slot.item.get();
    }
    return nullptr;
}

int32_t VList::position_of(const ListItem* item) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].item.get() == item)
            return int32_t(i);
    }
    return -1;
}

int32_t VList::item_top(int32_t position) const
{
    int32_t top = truncated(m_scroll) + y();
    for (int32_t i = 0; i < position && i < item_count(); ++i)
        top += truncated(m_items[i].shown);
    return top;
}

int32_t VList::slot_under(Point point) const
{
    int32_t top = truncated(m_scroll) + y();
    for (size_t i = 0; i < m_items.size(); ++i) {
        int32_t band = truncated(m_items[i].shown);
        if (point.y >= top && point.y < top + band)
            return m_items[i].index == -1 ? -1 : int32_t(i);
        top += band;
    }
    return -1;
}

ListItem* VList::item_under(Point point) const
{
    return item_at(slot_under(point));
}

PointerEvent VList::in_item(const PointerEvent& event, int32_t position) const
{
    PointerEvent moved = event;
    moved.x = event.x - x();
    moved.y = event.y - item_top(position);
    return moved;
}

int32_t VList::fill_limit() const
{
    if (!m_grow)
        return height();
    // A growing list (a menu) may reach down to the bottom of the screen.
    if (GameBase* window = GameBase::instance())
        return window->screen_metrics().screen_height;
    return height();
}

std::unique_ptr<ListItem> VList::create(int32_t index)
{
    if (!m_adapter)
        return nullptr;
    return m_adapter->create_item(*this, index);
}

void VList::bind(Slot& slot, int32_t index, bool first_time)
{
    ListItem& item = *slot.item;
    slot.index = index;
    item.refresh(*this, first_time);
    item.set_visible(true);
    item.fit_width(width());
    update_state_children(item, index);
}

void VList::update_state_children(ListItem& item, int32_t index)
{
    bool pressed = &item == m_pressed && !item.has_interactive();
    bool selected = m_selected != -1 && index == m_selected;
    if (Element* normal = item.find_element(u"#vlist_normal"))
        normal->set_visible(!pressed && !selected);
    if (Element* look = item.find_element(u"#vlist_pressed"))
        look->set_visible(pressed);
    if (Element* look = item.find_element(u"#vlist_selected"))
        look->set_visible(selected && !pressed);
}

void VList::put_front(std::unique_ptr<ListItem> item)
{
    Slot slot;
    slot.item = std::move(item);
    m_items.insert(m_items.begin(), std::move(slot));
}

void VList::set_fresh(Slot& slot, bool fresh)
{
    if (slot.fresh == fresh)
        return;
    slot.fresh = fresh;
    m_fresh_count += fresh ? 1 : -1;
}

void VList::destroy_slot(size_t position)
{
    Slot& slot = m_items[position];
    if (slot.item.get() == m_pressed)
        release_press();
    set_fresh(slot, false);
    m_items.erase(m_items.begin() + std::ptrdiff_t(position));
}

// Binds a new row's item and shows it at its full height at once; answers
// the height.
int32_t VList::show_new(Slot& slot, int32_t index)
{
    bind(slot, index, true);
    int32_t height = slot.item->height();
    slot.shown = height;
    slot.target = height;
    m_shown_total += height;
    m_target_total += height;
    return height;
}

// Makes the row above the first one and puts it at the top; nullopt when its
// data has gone meanwhile (then dropped from the list).
std::optional<int32_t> VList::add_above()
{
    int32_t index = m_first;
    std::unique_ptr<ListItem> item = create(index);
    if (!item) {
        item_removed(index);
        return std::nullopt;
    }
    put_front(std::move(item));
    int32_t height = show_new(m_items.front(), index);
    --m_first;
    return height;
}

void VList::fill()
{
    int32_t limit = fill_limit();
    // Rows above the first one while the content has room above it.
    while (m_first != -1 && m_scroll > 0) {
        if (std::optional<int32_t> height = add_above())
            m_scroll -= *height;
    }
    // Rows that went out at the top.
    while (!m_items.empty() && m_items.front().shown <= -m_scroll) {
        Slot& slot = m_items.front();
        m_scroll += slot.shown;
        m_shown_total -= truncated(slot.shown);
        m_target_total -= slot.target;
        if (slot.index != -1)
            m_first = slot.index;
        destroy_slot(0);
    }
    // Rows below the last one while the area is not covered.
    while (m_next != m_count && m_shown_total + m_scroll < limit) {
        std::unique_ptr<ListItem> item = create(m_next);
        if (!item) {
            --m_count;
            continue;
        }
        Slot& slot = m_items.emplace_back();
        slot.item = std::move(item);
        show_new(slot, m_next);
        ++m_next;
    }
    // Rows that went out at the bottom.
    while (!m_items.empty() && m_shown_total + m_scroll - m_items.back().shown >= limit) {
        Slot& slot = m_items.back();
        m_shown_total -= truncated(slot.shown);
        m_target_total -= slot.target;
        if (slot.index != -1)
            m_next = slot.index;
        destroy_slot(m_items.size() - 1);
    }
    if (!m_align_pending)
        return;
    // After a reset or a new height: the content ends at the bottom border
    // (a list opened at its last row shows it at the bottom), with rows
    // added above as long as there is room.
    double gap = (limit - m_border_max) - (m_shown_total + m_scroll);
    if (gap > 0)
        m_scroll = std::min(m_scroll + gap, 0.0);
    while (m_first != -1 && m_shown_total + m_scroll < limit - m_border_max) {
        double room = (limit - m_shown_total - m_border_max) - m_scroll;
        std::optional<int32_t> height = add_above();
        if (height && *height > room)
            m_scroll += room - *height;
    }
    m_align_pending = false;
}

void VList::clamp_ends()
{
    if (!m_grow)
        return;
    if (m_next == m_count && (height() - m_border_max - m_shown_total) - m_scroll > 0) {
        m_velocity = 0;
        m_scroll = height() - m_border_max - m_shown_total;
    }
    if (m_first == -1 && m_scroll - m_border_min > 0) {
        m_velocity = 0;
        m_scroll = m_border_min;
    }
}

void VList::tick_heights(double seconds, int32_t anchor, bool& changed)
{
    m_shown_total = 0;
    m_target_total = 0;
    int32_t previous = m_first;
    for (size_t i = 0; i < m_items.size();) {
        Slot& slot = m_items[i];
        slot.item->tick(seconds);
        double old = slot.shown;
        if (slot.index == -1) {
            bool done = step(slot.shown, 0, s_grow_speed * seconds);
            changed = changed || slot.shown != old;
            // The space a row above the anchor gives up is taken out of the
            // scroll position, so the anchor stays where it is; the last
            // step of the shrinking counts as much as the others.
            if (previous < anchor) {
                double d = old - slot.shown;
                if (m_first == -1)
                    d = m_scroll > 0 ? 0 : std::min(d, -m_scroll);
                m_scroll += d;
            }
            if (done) {
                destroy_slot(i);
                continue;
            }
            slot.target = truncated(slot.shown);
            m_shown_total += slot.target;
            m_target_total += slot.target;
            ++i;
            continue;
        }
        slot.item->fit_width(width());
        int32_t height = slot.item->height();
        bool done = step(slot.shown, height, s_grow_speed * seconds);
        set_fresh(slot, !done);
        changed = changed || slot.shown != old;
        slot.target = height;
        m_shown_total += truncated(slot.shown);
        m_target_total += height;
        if (slot.index < anchor)
            m_scroll -= slot.shown - old;
        else if (slot.index == anchor)
            m_scroll -= (slot.shown - old) * 0.5;
        previous = slot.index;
        ++i;
    }
}

void VList::fill_gaps(int32_t anchor)
{
    std::vector<Gap> gaps;
    int32_t last = m_first;
    ListItem* lower = nullptr;
    // The start of the gaps that come after the last live row above the
    // anchor: those are filled first, in order, then the ones above it from
    // the nearest on.
    int32_t split = m_first;
    for (Slot& slot : m_items) {
        if (slot.index == -1)
            continue;
        int32_t index = slot.index;
        if (index > last + 1) {
            if (last == m_first && m_scroll <= 0)
                m_first = index - 1; // above the view: nothing is made there
            else
                gaps.push_back({ lower, slot.item.get(), last });
        }
        if (index < anchor)
            split = index;
        last = index;
        lower = slot.item.get();
    }
    if (last + 1 < m_next) {
        if (height() - m_shown_total - m_scroll <= 0)
            m_next = last + 1;
        else
            gaps.push_back({ lower, nullptr, last });
    }
    std::vector<Gap> order;
    for (const Gap& gap : gaps) {
        if (gap.start >= split)
            order.push_back(gap);
    }
    for (auto gap = gaps.rbegin(); gap != gaps.rend(); ++gap) {
        if (gap->start < split)
            order.push_back(*gap);
    }
    for (const Gap& gap : order)
        fill_gap(gap, anchor);
}

void VList::fill_gap(const Gap& gap, int32_t anchor)
{
    if (m_fresh_count >= s_fresh_limit)
        return;
    auto bound = [this](ListItem* item, int32_t fallback) {
        int32_t position = position_of(item);
        return item && position >= 0 ? m_items[position].index : fallback;
    };
    int32_t start = bound(gap.lower, m_first);
    int32_t end = bound(gap.upper, m_next);
    int32_t n = std::min(end - start - 1, s_fresh_limit - m_fresh_count);
    if (n <= 0)
        return;
    int32_t index;
    if (start >= anchor) {
        index = start + 1;
    } else {
        index = end - n;
        if (anchor < end)
            index = std::clamp(anchor - n / 2, start + 1, end - n);
    }
    ListItem* previous = nullptr;
    for (int32_t made = 0; made < n;) {
        end = bound(gap.upper, m_next);
        if (index >= end)
            return;
        std::unique_ptr<ListItem> item = create(index);
        if (!item) {
            // The rows after it move up by one: the same place is tried
            // with the index that follows.
            item_removed(index);
            continue;
        }
        size_t position = m_items.size();
        if (previous)
            position = size_t(position_of(previous)) + 1;
        else if (gap.lower && position_of(gap.lower) >= 0)
            position = size_t(position_of(gap.lower)) + 1;
        else if (gap.upper && position_of(gap.upper) >= 0)
            position = size_t(position_of(gap.upper));
        previous = item.get();
        Slot slot;
        slot.item = std::move(item);
        auto placed = m_items.insert(m_items.begin() + std::ptrdiff_t(position), std::move(slot));
        bind(*placed, index, true);
        placed->shown = 0;
        placed->target = placed->item->height();
        set_fresh(*placed, true);
        m_target_total += placed->target;
        ++index;
        ++made;
    }
}

void VList::tick(double seconds)
{
    fill();
    double scroll_before = m_scroll;
    int32_t shown_before = m_shown_total;
    m_tracker.tick(seconds);

    int32_t anchor = -1;
    if (m_pressed)
        anchor = index_at(position_of(m_pressed));
    else
        anchor = m_selected;
    if (anchor == -1)
        anchor = m_first + 1;

    bool changed = false;
    tick_heights(seconds, anchor, changed);
    fill_gaps(anchor);

    m_scroll += m_velocity * seconds;
    if (m_items.empty()) {
        m_scroll = 0;
        m_velocity = 0;
    }
    clamp_ends();
    fill();
    clamp_ends();

    // Friction, five times as strong while the stylus holds the content;
    // beyond an end it grows with the distance, so a fling that overshoots
    // stops soon.
    double friction = std::abs(m_velocity) * 2 + 9;
    if (m_tracker.pressed() && !m_pressed)
        friction *= 5;
    double rest_bottom = (height() - m_border_max - m_target_total) - m_scroll;
    if (m_velocity < 0) {
        m_velocity = std::min(m_velocity + friction * seconds, 0.0);
        if (m_velocity < 0 && m_next == m_count && rest_bottom > 0)
            m_velocity = std::min(m_velocity + (rest_bottom + 1) * seconds * 50, 0.0);
    }
    double top = m_scroll - m_border_min;
    if (m_velocity > 0) {
        m_velocity = std::max(m_velocity - friction * seconds, 0.0);
        if (m_velocity > 0 && m_first == -1 && top > 0)
            m_velocity = std::max(m_velocity - (top + 1) * seconds * 50, 0.0);
    }

    if (!m_tracker.pressed() && m_velocity == 0) {
        if (m_first == -1 && m_scroll - m_border_min >= 0)
            step(m_scroll, m_border_min, s_return_speed * seconds);
        else if (m_next == m_count && rest_bottom >= 0)
            step(m_scroll, height() - m_border_max - m_target_total, s_return_speed * seconds);
    }

    if (m_tracker.pressed()) {
        const PointerEvent& press = m_tracker.press();
        if (item_under({ press.x, press.y }) != m_pressed)
            release_press();
    }

    if (m_grow && m_shown_total != shown_before)
        mark_layout_dirty();
    bool items_dirty = false;
    for (const Slot& slot : m_items)
        items_dirty = items_dirty || slot.item->redraw_requested() || slot.item->layout_requested();
    if (is_active() && (m_scroll != scroll_before || changed || items_dirty))
        mark_redraw();
}

void VList::draw_content(DrawTarget& target, Point offset)
{
    fill();
    int32_t top = int32_t(std::floor(m_scroll));
    if (top > 0) {
        ClipScope clip(target, offset, { width(), top });
        Element::draw_content(target, offset);
    }
    int32_t below = height() - m_shown_total - top;
    if (below > 0) {
        ClipScope clip(target, { offset.x, offset.y + top + m_shown_total }, { width(), below });
        Element::draw_content(target, offset);
    }
    ClipScope clip(target, offset, size());
    int32_t row = offset.y + top;
    for (Slot& slot : m_items) {
        int32_t band = truncated(slot.shown);
        ClipScope row_clip(target, { offset.x, row }, { width(), band });
        slot.item->draw(target, { offset.x, row });
        row += band;
    }
}

void VList::add_content_cover(std::vector<Area>& cover, Point offset, const Area& clip)
{
    // The rows as draw_content will draw them: it fills first, too.
    fill();
    Area list = clip.intersected(Area::of(offset, size()));
    int32_t row = offset.y + int32_t(std::floor(m_scroll));
    for (Slot& slot : m_items) {
        int32_t band = truncated(slot.shown);
        slot.item->add_cover(
            cover, { offset.x, row }, list.intersected(Area::of({ offset.x, row }, { width(), band })));
        row += band;
    }
}

void VList::layout_x()
{
    Element::layout_x();
    for (Slot& slot : m_items) {
        slot.item->mark_layout_dirty();
        slot.item->fit_width(width());
    }
}

void VList::layout_y()
{
    Element::layout_y();
    m_align_pending = true;
    if (height() < m_last_height && m_next == m_count)
        m_scroll -= m_last_height - height();
    m_last_height = height();
}

void VList::measure_y(SizeRange& range)
{
    if (!m_grow) {
        Element::measure_y(range);
        return;
    }
    fill();
    range.preferred = std::max(range.preferred, m_shown_total + m_border_max + m_border_min);
    range.minimum = std::max(range.minimum, m_border_min + m_border_max);
    log() << "Desired size=" << range.preferred << "\n";
}

void VList::on_visible_changed(bool visible)
{
    Element::on_visible_changed(visible);
    for (Slot& slot : m_items)
        slot.item->set_visible(visible);
}

void VList::on_pointer_move(const PointerMove& move)
{
    m_tracker.on_move(move);
    if (!m_tracker.pressed() || height() == 0)
        return;
    int32_t dy = m_tracker.newest_difference().y;
    double bottom = (height() - m_shown_total - m_border_max) - m_scroll;
    double top = m_scroll - m_border_min;
    // Beyond an end the content follows the stylus less and less: not at
    // all once it is half the list's height out.
    double k = 1;
    if (dy > 0 && m_first == -1 && top > 0)
        k = std::max(0.0, 1 - 2 * top / height());
    else if (dy < 0 && m_next == m_count && bottom > 0)
        k = std::max(0.0, 1 - 2 * bottom / height());
    m_scroll += dy * k;
    clamp_ends();
    if (m_pressed && m_tracker.held() < 0)
        release_press();
    mark_redraw();
}

bool VList::on_pointer_button(const PointerEvent& event)
{
    m_tracker.on_button(event);
    if (event.pressed) {
        release_press();
        // A press on moving content only stops it.
        int32_t position = m_velocity == 0 ? slot_under({ event.x, event.y }) : -1;
        if (position >= 0) {
            ListItem* item = m_items[position].item.get();
            m_pressed = item;
            m_forward = in_item(event, position);
            m_forward.pressed = true;
            m_forward.cancelled = false;
            bool consumed = item->on_pointer_button(m_forward);
            int32_t now = position_of(item);
            if (!consumed && now >= 0 && m_pressed == item)
                update_state_children(*item, m_items[now].index);
        }
        mark_redraw();
        return true;
    }
    if (m_pressed) {
        m_velocity = 0;
        if (item_under({ event.x, event.y }) != m_pressed)
            release_press();
        if (m_pressed && !m_pressed->has_interactive()) {
            int32_t index = index_at(position_of(m_pressed));
            release_press();
            mark_redraw();
            // Last: the adapter may replace the rows or close the screen.
            if (m_adapter)
                m_adapter->on_item_click(*this, index);
            return true;
        }
        if (m_pressed) {
            ListItem* item = m_pressed;
            m_pressed = nullptr;
            m_forward = in_item(event, position_of(item));
            item->on_pointer_button(m_forward);
        }
        mark_redraw();
        return true;
    }
    double bottom = (height() - m_shown_total - m_border_max) - m_scroll;
    double top = m_scroll - m_border_min;
    if ((m_first == -1 && top > 0) || (m_next == m_count && bottom > 0))
        m_velocity = 0;
    else
        m_velocity = std::clamp(-m_tracker.vy(), -s_fling_limit, s_fling_limit);
    mark_redraw();
    return true;
}

bool VList::on_key(const KeyEvent& event)
{
    if (!keypad_phone())
        return false;
    switch (event.code()) {
    case KeyCode::Up:
    case KeyCode::Down:
        if (m_count <= 0)
            return false;
        if (event.pressed)
            move_selection(event.code() == KeyCode::Down ? 1 : -1);
        return true;
    case KeyCode::Enter: {
        if (event.pressed) {
            m_enter_held = m_selected >= 0 && m_selected < m_count;
            return m_enter_held;
        }
        // Only a release of the press this list took: an Enter that went
        // down on the screen before must not click here.
        if (!m_enter_held)
            return false;
        m_enter_held = false;
        if (m_selected < 0 || m_selected >= m_count || !m_adapter)
            return true;
        // Last: the adapter may replace the rows or close the screen.
        m_adapter->on_item_click(*this, m_selected);
        return true;
    }
    default:
        return false;
    }
}

void VList::move_selection(int32_t step)
{
    int32_t index = m_selected;
    if (index < 0 || index >= m_count)
        index = row_in_view(step < 0);
    else
        index = std::clamp(index + step, 0, m_count - 1);
    if (index < 0)
        return;
    // The keys now choose rows: a text field gives them up, so Back is the
    // screen's again (it closes it, keeping what was typed), and typing
    // takes them back.
    if (GameBase* window = GameBase::instance())
        window->set_input_element(nullptr);
    set_selected(index);
    reveal(index);
}

int32_t VList::row_in_view(bool last) const
{
    int32_t found = -1;
    int32_t any = -1;
    for (int32_t position = 0; position < item_count(); ++position) {
        int32_t index = m_items[position].index;
        if (index == -1)
            continue;
        if (any == -1)
            any = index;
        int32_t top = item_top(position) - y();
        int32_t bottom = top + truncated(m_items[position].shown);
        if (top < 0 || bottom > height())
            continue;
        found = index;
        if (!last)
            break;
    }
    return found != -1 ? found : any;
}

void VList::reveal(int32_t index)
{
    if (index < 0 || index >= m_count || m_pressed)
        return;
    m_velocity = 0;
    fill();
    ListItem* item = item_for(index);
    if (!item) {
        // Far from the rows there are: start the rows at it, and coming
        // from above, let it end the list's area instead.
        bool from_above = index >= m_next;
        scroll_to(index);
        fill();
        item = item_for(index);
        if (!item)
            return;
        if (from_above) {
            int32_t bottom = item_top(position_of(item)) - y() + item->height();
            m_scroll += height() - bottom;
            fill();
        }
    }
    // The first and the last row keep the list's borders free, as they do
    // when the list rests at its ends.
    int32_t start = index == 0 ? m_border_min : 0;
    int32_t end = index == m_count - 1 ? height() - m_border_max : height();
    int32_t position = position_of(item);
    int32_t top = item_top(position) - y();
    int32_t bottom = top + std::max(truncated(m_items[position].shown), item->height());
    if (top < start)
        m_scroll += start - top;
    else if (bottom > end)
        m_scroll -= std::min(bottom - end, top - start);
    fill();
    mark_redraw();
}
