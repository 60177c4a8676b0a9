/*
 * Builds, measures, lays out and draws a tree of skin elements. Changes travel up:
 * mark_layout_dirty and mark_redraw flag every ancestor, because layout and cache rebuilding skip
 * an unchanged element that has no flag. Layout travels down, place_x through a subtree before
 * place_y, using preferred sizes gathered from the children and kept until the next change.
 * Drawing picks a running animation, then the cache, then the content, and leaves out parts of a
 * plain fill that later siblings cover. Visible and enabled states are pushed down as inherited
 * flags, so an element can answer for itself without climbing.
 */
#include "skin/element.h"

#include "core/log.h"
#include "draw/blit.h"
#include "draw/rect_ops.h"
#include "skin/element_registry.h"
#include "skin/form.h"
#include "skin/properties.h"

#include <algorithm>
#include <string_view>

// Attribute names as views made by the compiler: a plain literal is
// measured again on every lookup of every element built.
using namespace std::string_view_literals;

namespace {

constexpr uint16_t s_key_pixel = KEY_COLOUR;
// Below this many pixels a fill costs less than finding what covers it.
constexpr int64_t s_cover_worth = 16 * 1024;

int32_t along(Point point, Axis axis)
{
    return axis == Axis::X ? point.x : point.y;
}

}

Element::Element(Element* parent)
    : m_parent(parent)
{
    ++s_live_count;
    if (!parent) {
        m_root = this;
        m_visible = false;
        return;
    }
    m_root = parent->m_root;
    m_inherited_visible = parent->effectively_visible();
    // A child built under a disabled element is disabled with it, as one
    // built under a hidden element is hidden with it.
    m_inherited_enabled = parent->effectively_enabled();
    // The parent owns the element from here on. At this point only the Element part is
    // constructed, so an add_child override must not rely on the derived kind.
    parent->add_child(this);
}

Element::~Element()
{
    --s_live_count;
    if (m_input_form)
        m_input_form->remove_input(this);
    // The parent gives up its pointer without deleting, so an element deleted directly is not
    // deleted a second time by its parent.
    if (m_parent)
        m_parent->remove_child(this);
    destroy_children();
}

void Element::destroy_children()
{
    // The list is emptied before the first child dies, and each child loses its parent pointer, so
    // its destructor does not call remove_child on this element while the loop runs.
    std::vector<std::unique_ptr<Element>> children = std::move(m_children);
    m_children.clear();
    for (std::unique_ptr<Element>& child : children) {
        child->m_parent = nullptr;
        child.reset();
    }
}

void Element::register_input()
{
    // Without a form at the root nothing is registered. A second call does nothing, and the form
    // is remembered so that the destructor can deregister.
    Form* form = m_root->as_form();
    if (!form || m_input_form)
        return;
    m_input_form = form;
    form->add_input(this);
}

void Element::dump(int depth)
{
    LogStream& out = log();
    for (int i = 0; i < depth; ++i)
        out << "\t";
    Point cache_size = m_cache.size();
    out << "{" << std::u16string_view(m_id) << "} position=" << m_position.x << " " << m_position.y
        << " size=" << m_size.x << " " << m_size.y << " design_size=" << m_design_size.x << " " << m_design_size.y
        << " rs.size=" << cache_size.x << " " << cache_size.y << "\n";
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->dump(depth + 1);
}

void Element::set_text(std::u16string_view id, std::u16string_view text)
{
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->set_text(id, text);
}

void Element::add_child(Element* child)
{
    m_children.emplace_back(child);
    mark_layout_dirty();
}

void Element::remove_child(Element* child)
{
    for (std::unique_ptr<Element>& owned : m_children) {
        // Released, not reset: the child must outlive its removal. The emptied slots are erased
        // afterwards.
        if (owned.get() == child)
            (void)owned.release();
    }
    std::erase_if(m_children, [](const std::unique_ptr<Element>& owned) { return !owned; });
    mark_layout_dirty();
}

void Element::load(Properties& properties, SkinRecord node)
{
    m_id = properties.get_text(node, u"id"sv, u""sv);
    // A missing anchor reads as an empty name, which matches no mode and so gives BothSide.
    m_anchor_x = parse_anchor_mode(properties.get_text_view(node, u"anchor_x"sv, u""sv));
    m_anchor_y = parse_anchor_mode(properties.get_text_view(node, u"anchor_y"sv, u""sv));
    // A node with no point attributes leaves the borders and design size as they were.
    if (properties.has_attributes(node, SkinAttributeKind::Point)) {
        m_border_min = properties.get_point(node, u"border_min"sv, {});
        m_design_size = properties.get_point(node, u"design_size"sv, {});
        m_border_max = properties.get_point(node, u"border_max"sv, {});
    }
    if (properties.has_attributes(node, SkinAttributeKind::Integer)
        || properties.has_attributes(node, SkinAttributeKind::Font)) {
        m_table_ratio = properties.get_integer(node, u"table_ratio"sv, 0);
        m_cached = properties.get_integer(node, u"cache"sv, 0) != 0;
        m_cache_op = m_cached ? op_for_alpha(properties.get_integer(node, u"cache_alpha"sv, -1)) : nullptr;
        // The current value is the default, so a root stays hidden unless the skin shows it. This
        // must be set before the children are built, as their constructors copy the effective
        // visibility.
        m_visible = properties.get_integer(node, u"visible"sv, m_visible ? 1 : 0) != 0;
    }
    uint32_t count = properties.child_count(node);
    m_children.reserve(m_children.size() + count);
    for (uint32_t i = 0; i < count; ++i)
        create_child(properties, properties.child(node, i));
    std::u16string_view animation = properties.get_text_view(node, u"visibility_animation"sv, u""sv);
    if (animation.empty())
        return;
    m_visibility_animation = Transition::create(animation);
    if (m_visibility_animation && m_cache_op)
        m_visibility_animation->set_op(m_cache_op->clone());
}

Element* Element::create_child(Properties& properties, SkinRecord node)
{
    std::u16string_view type = properties.get_text_view(node, u"type"sv, u""sv);
    // The constructor already hands the element to this one, so the raw pointer returned here
    // carries no ownership.
    Element* element = ElementRegistry::create_element(type, this);
    element->load(properties, node);
    return element;
}

Element* Element::find_element(std::u16string_view id)
{
    for (const std::unique_ptr<Element>& child : m_children) {
        if (child->m_id == id)
            return child.get();
    }
    for (const std::unique_ptr<Element>& child : m_children) {
        if (Element* found = child->find_element(id))
            return found;
    }
    return nullptr;
}

bool Element::load_named(Properties& properties, std::u16string_view name)
{
    // Looked up before anything is torn down: an unknown name leaves the present children in
    // place.
    SkinRecord node = properties.find_named_node(name);
    if (!node)
        return false;
    // The form drops its capture before the children that may hold it are destroyed.
    if (Form* form = as_form())
        form->clear_captured();
    destroy_children();
    load(properties, node);
    m_node_name = std::u16string(name);
    mark_layout_dirty();
    return true;
}

void Element::forget_ranges()
{
    m_range_x.reset();
    m_range_y.reset();
}

void Element::mark_layout_dirty()
{
    // Goes all the way to the root: each ancestor's kept range may include this element, and
    // place_x and place_y stop at an ancestor that is neither moved nor flagged.
    for (Element* element = this; element; element = element->m_parent) {
        element->forget_ranges();
        element->m_layout_requested = true;
    }
}

void Element::mark_redraw()
{
    // Ancestors are flagged too, since any of them may hold a cached picture that includes this
    // element.
    for (Element* element = this; element; element = element->m_parent)
        element->m_redraw_requested = true;
}

void Element::set_enabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    bool before = effectively_enabled();
    m_enabled = enabled;
    // Children hear of it only when the effective state changes: disabling an element under a
    // disabled parent alters nothing below it.
    if (effectively_enabled() != before)
        on_enabled_changed(effectively_enabled());
    mark_redraw();
}

void Element::on_enabled_changed(bool enabled)
{
    bool mine = effectively_enabled();
    for (size_t i = 0; i < m_children.size(); ++i) {
        Element& child = *m_children[i];
        bool before = child.effectively_enabled();
        child.m_inherited_enabled = mine;
        // Descends only where the child's own effective state flips; a child that is disabled
        // itself shields its subtree from the change.
        if (child.effectively_enabled() != before)
            child.on_enabled_changed(child.effectively_enabled());
    }
    mark_redraw();
}

void Element::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    bool before = effectively_visible();
    m_visible = visible;
    if (effectively_visible() != before)
        on_visible_changed(effectively_visible());
    mark_layout_dirty();
}

void Element::on_visible_changed(bool visible)
{
    bool mine = effectively_visible();
    for (size_t i = 0; i < m_children.size(); ++i) {
        Element& child = *m_children[i];
        bool before = child.effectively_visible();
        child.m_inherited_visible = mine;
        if (child.effectively_visible() != before)
            child.on_visible_changed(child.effectively_visible());
    }
    mark_layout_dirty();
    if (!visible)
        m_cache.recreate({ 0, 0 });
}

void Element::tick(double seconds)
{
    // Children get no time while the animation runs, as a picture stands in for them.
    if (animating()) {
        m_visibility_animation->advance(seconds);
        mark_redraw();
        return;
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->tick(seconds);
}

void Element::draw(DrawTarget& target, Point offset)
{
    // Asked before visibility: show_animated(false) clears m_visible at once, and the element must
    // still be drawn until the animation ends.
    if (animating()) {
        m_visibility_animation->draw(target, offset);
        return;
    }
    if (!m_visible)
        return;
    if (drawn_from_cache()) {
        render_to_cache();
        draw_surface(m_cache, target, offset, *m_cache_op);
    } else {
        draw_content(target, offset);
    }
    // Cleared last, because render_to_cache reads the flag to decide whether to rebuild.
    m_redraw_requested = false;
}

void Element::draw_content(DrawTarget& target, Point offset)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        Element& child = *m_children[i];
        // Positions are absolute, offset is where this element lands in the target. With this
        // element at 100, 50, a child at 110, 60 and offset 0, 0, the child is drawn at 10, 10.
        Point at = offset + (child.m_position - m_position);
        if (!draw_fill_around_cover(target, offset, i, at))
            child.draw(target, at);
    }
}

// A background under opaque siblings (the rows of a list, the bars of a
// screen) is filled only where they leave it showing.
bool Element::draw_fill_around_cover(DrawTarget& target, Point offset, size_t index, Point at)
{
    Element& child = *m_children[index];
    // Only what lies over the fill matters.
    Area clip = Area { target.clip_top_left(), target.clip_bottom_right() }.intersected(Area::of(at, child.m_size));
    // The last child has nothing above it. The product is taken in 64 bits so that large areas do
    // not overflow.
    if (index + 1 == m_children.size() || clip.empty() || int64_t(clip.size().x) * clip.size().y < s_cover_worth
        || !child.draws_as_content())
        return false;
    std::optional<Colour> colour = child.plain_fill();
    if (!colour)
        return false;
    std::vector<Area> cover;
    for (size_t j = index + 1; j < m_children.size(); ++j) {
        Element& later = *m_children[j];
        later.add_cover(cover, offset + (later.m_position - m_position), clip);
    }
    if (cover.empty())
        return false;
    // Starts from the visible part of the fill and cuts each cover out. A 200 by 100 fill whose
    // lower 60 rows are covered leaves one 200 by 40 piece; a wholly covered fill leaves none and
    // still counts as drawn.
    std::vector<Area> pieces { clip };
    for (const Area& covered : cover)
        subtract_area(pieces, covered);
    for (const Area& piece : pieces)
        fill_rect(target, piece.top_left, piece.size(), *colour);
    // The child's draw is not called, so its flag is cleared here.
    child.m_redraw_requested = false;
    return true;
}

void Element::add_content_cover(std::vector<Area>& cover, Point offset, const Area& clip)
{
    for (const std::unique_ptr<Element>& child : m_children)
        child->add_cover(cover, offset + (child->m_position - m_position), clip);
}

void Element::add_cover(std::vector<Area>& cover, Point offset, const Area& clip)
{
    if (animating() || !m_visible)
        return;
    // Children reaching out of their parent are rare: what they would add
    // outside it is only left to be drawn over twice.
    if (clip.intersected(Area::of(offset, m_size)).empty())
        return;
    if (!drawn_from_cache()) {
        add_content_cover(cover, offset, clip);
        return;
    }
    // An operator that mixes with the target or skips some pixels lets what lies below show, so it
    // covers nothing.
    if (!cache_copies_plainly() || m_size.x <= 0 || m_size.y <= 0)
        return;
    // The cache is copied whole, whatever its pixels: it covers once it has
    // pixels of the element's size. Pixels made here hold nothing yet, so
    // the drawing that follows renders the content into them.
    if (m_cache.size() != m_size) {
        m_cache.recreate(m_size, std::nullopt);
        if (m_cache.size() != m_size)
            return;
        // The size now matches, so without this flag render_to_cache would take the unset pixels
        // for a finished picture.
        m_redraw_requested = true;
    }
    Area covered = Area::of(offset, m_size).intersected(clip);
    if (!covered.empty())
        cover.push_back(covered);
}

bool Element::cache_copies_plainly() const
{
    // Every class of pixel must be taken as it is. Call this only when drawn_from_cache holds, as
    // the operator is not checked for null.
    PixelActions actions = m_cache_op->actions();
    return actions.key == PixelAction::Take && actions.solid == PixelAction::Take && actions.other == PixelAction::Take;
}

RenderSurface& Element::render_to_cache()
{
    Point size = component_max(m_size, { 0, 0 });
    // A cache released while the element was hidden is rebuilt even when
    // nothing asked for a redraw.
    if (m_cached && !m_redraw_requested && m_cache.size() == size)
        return m_cache;
    // The content starts on the key colour; an opaque first child over the
    // whole element (an opaque row's background) hides it, and then the
    // pixels need no colour before the content is drawn.
    if (first_child_covers()) {
        m_cache.recreate(size, std::nullopt);
    } else if (!m_cache.recreate(size, s_key_pixel)) {
        fill_rect(m_cache, { 0, 0 }, size, Colour { 255, 0, 255, 255 });
    }
    draw_content(m_cache, { 0, 0 });
    return m_cache;
}

// The first child draws first (draw_content goes in child order), as
// itself (no cache, no running animation), and over all of this element.
bool Element::first_child_covers() const
{
    if (m_children.empty())
        return false;
    const Element& child = *m_children.front();
    if (!child.m_visible || child.m_cached || child.animating())
        return false;
    // The position must be equal, not merely further out: a child starting one pixel earlier also
    // covers, but failing the test costs only the key colour fill.
    return child.plain_fill() && child.m_position == m_position && child.m_size.x >= m_size.x
        && child.m_size.y >= m_size.y;
}

bool Element::hit_test(Point point) const
{
    // The far edges are outside: x 10 with width 5 takes 10 to 14. Neighbours never share a point,
    // and an empty element is never hit.
    return m_position.x <= point.x && point.x < m_position.x + m_size.x && m_position.y <= point.y
        && point.y < m_position.y + m_size.y;
}

void Element::place_x(int32_t x, int32_t width)
{
    // Skips the whole subtree when nothing moved and no layout is due.
    if (x == m_position.x && width == m_size.x && !m_layout_requested)
        return;
    m_position.x = x;
    m_size.x = width;
    // Kept set so that the place_y that follows does not return early, even if y and height are
    // unchanged.
    m_layout_requested = true;
    m_redraw_requested = true;
    if (m_listener)
        m_listener->width_changed(*this, width);
    layout_x();
}

void Element::place_y(int32_t y, int32_t height)
{
    if (y == m_position.y && height == m_size.y && !m_layout_requested)
        return;
    m_position.y = y;
    m_size.y = height;
    // Cleared before the listener and layout_y run, so a layout request made by either stays for
    // the next pass.
    m_layout_requested = false;
    m_redraw_requested = true;
    if (m_listener)
        m_listener->height_changed(*this, height);
    layout_y();
}

void Element::fit_width(int32_t width)
{
    if (!m_layout_requested)
        return;
    place_x(0, width);
    // The height is asked for after the width is set, so a kind that measures its height from its
    // width can use the new one.
    place_y(0, range_y().preferred);
}

SizeRange Element::range_x()
{
    if (!m_range_x) {
        // Measured from zero, as the base rules only ever raise the range, then kept until
        // forget_ranges.
        SizeRange range;
        measure_x(range);
        m_range_x = range;
    }
    return *m_range_x;
}

SizeRange Element::range_y()
{
    if (!m_range_y) {
        SizeRange range;
        measure_y(range);
        m_range_y = range;
    }
    return *m_range_y;
}

void Element::measure_x(SizeRange& range)
{
    measure_axis(Axis::X, range);
}

void Element::measure_y(SizeRange& range)
{
    measure_axis(Axis::Y, range);
}

void Element::layout_x()
{
    layout_axis(Axis::X);
}

void Element::layout_y()
{
    layout_axis(Axis::Y);
}

// Every child counts, visible or not: a plain container keeps its size
// when a child is hidden.
void Element::measure_axis(Axis axis, SizeRange& range)
{
    int32_t design = along(m_design_size, axis);
    range.preferred = std::max(range.preferred, design);
    range.minimum = std::max(range.minimum, design);
    for (size_t i = 0; i < m_children.size(); ++i) {
        Element& child = *m_children[i];
        SizeRange needs = child.range(axis);
        int32_t need = child.anchor(axis).need(needs.preferred);
        range.preferred = std::max(range.preferred, need);
        // Swaps the preferred length for the minimum while keeping the borders: preferred 50,
        // minimum 30 and border_min 10 in MinSide give a need of 60 and a minimum of 40.
        range.minimum = std::max(range.minimum, need - needs.preferred + needs.minimum);
    }
}

// Each child on its own inside the whole of this element.
void Element::layout_axis(Axis axis)
{
    int32_t origin = axis_position(axis);
    int32_t extent = axis_size(axis);
    for (size_t i = 0; i < m_children.size(); ++i) {
        Element& child = *m_children[i];
        AxisAnchor anchor = child.anchor(axis);
        int32_t size = anchor.child_size(child.range(axis).preferred, extent);
        // Children get absolute positions. In an element at 100 with extent 200, a MaxSide child
        // 50 long with border_max 10 goes to 100 + 140 = 240.
        child.place(axis, origin + anchor.offset(size, extent), size);
    }
}

void Element::show_animated(bool visible)
{
    if (visible == m_visible)
        return;
    // Shown before the layout and the picture below; hiding waits until the animation has been
    // started or reversed.
    if (visible)
        set_visible(true);
    if (m_visibility_animation) {
        // A change of mind midway turns the running animation round instead of starting another.
        if (m_visibility_animation->is_running()) {
            m_visibility_animation->reverse();
        } else {
            // Lay the tree out first so that the picture shows the element
            // as it will stand.
            m_root->place_x(m_root->x(), m_root->width());
            m_root->place_y(m_root->y(), m_root->height());
            m_visibility_animation->start(nullptr, visible ? 1 : -1, &render_to_cache());
        }
    }
    if (!visible)
        set_visible(false);
}

AxisAnchor Element::anchor(Axis axis) const
{
    if (axis == Axis::X)
        return { m_anchor_x, m_border_min.x, m_border_max.x };
    return { m_anchor_y, m_border_min.y, m_border_max.y };
}

void Element::set_anchor(AnchorMode x, AnchorMode y)
{
    m_anchor_x = x;
    m_anchor_y = y;
    mark_layout_dirty();
}

void Element::set_borders(Point border_min, Point border_max)
{
    m_border_min = border_min;
    m_border_max = border_max;
    mark_layout_dirty();
}

void Element::set_design_size(Point size)
{
    m_design_size = size;
    mark_layout_dirty();
}

void Element::set_table_ratio(int32_t ratio)
{
    // The base measuring and layout do not read the ratio.
    m_table_ratio = ratio;
    mark_layout_dirty();
}

void Element::set_cached(bool cached, int32_t cache_alpha)
{
    m_cached = cached;
    m_cache_op = cached ? op_for_alpha(cache_alpha) : nullptr;
    // Leaving cached mode drops the pixels along with the operator, so draw goes back to the
    // content.
    if (!cached)
        m_cache.recreate({ 0, 0 });
    mark_redraw();
}

void Element::set_visibility_animation(std::unique_ptr<Transition> animation)
{
    m_visibility_animation = std::move(animation);
    // The animation gets its own copy of the operator, taken now: a later set_cached does not
    // reach it, so set the cache first.
    if (m_visibility_animation && m_cache_op)
        m_visibility_animation->set_op(m_cache_op->clone());
}
