#pragma once
#include "draw/area.h"
#include "draw/colour.h"
#include "draw/draw_target.h"
#include "draw/point.h"
#include "draw/render_surface.h"
#include "draw/span_ops.h"
#include "draw/transition.h"
#include "shell/input_events.h"
#include "skin/anchor_mode.h"
#include "skin/skin_errors.h"
#include "skin/skin_image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Element;
class Form;
class Properties;

// Follows an element's size as it is placed (owners use it; element kinds
// extend it with listener slots of their own).
class PlacementListener {
public:
    virtual ~PlacementListener() = default;
    virtual void width_changed(Element& element, int32_t width) { }
    virtual void height_changed(Element& element, int32_t height) { }
};

// What an element needs along one axis: (preferred, minimum) pixels.
struct SizeRange {
    int32_t preferred = 0;
    int32_t minimum = 0;

    bool operator==(const SizeRange&) const = default;
};

enum class Axis { X, Y };

// A node of a screen's element tree, built from a skin node. It owns its
// children, has a rectangle in absolute screen pixels, is shown and hidden,
// enabled and disabled (an element receives input only while it and every
// ancestor are visible and enabled), may keep a cached picture of itself,
// and receives time, stylus and key events. Kinds derive from it; the skin's
// `type` attribute picks the kind (ElementRegistry).
class Element {
public:
    // Under `parent`, which takes ownership (it appends the new element to
    // its children). Without a parent the element is the root of its own
    // tree and starts hidden.
    explicit Element(Element* parent);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Logs this element and its subtree, one line each, indented by depth.
    virtual void dump(int depth);
    // Offers a text to the subtree; text-bearing kinds take it when id is theirs.
    virtual void set_text(std::u16string_view id, std::u16string_view text);
    virtual void add_child(Element* child);
    // Removes every occurrence without deleting it: the caller owns it now.
    virtual void remove_child(Element* child);
    // Reads this element's attributes from a skin node and builds its children.
    virtual void load(Properties& properties, SkinRecord node);
    virtual void set_enabled(bool enabled);
    virtual void on_enabled_changed(bool enabled);
    virtual void set_visible(bool visible);
    virtual void on_visible_changed(bool visible);
    virtual void tick(double seconds);
    // A kind that draws more than its children, or otherwise, also says
    // what that covers (add_content_cover).
    virtual void draw_content(DrawTarget& target, Point offset);
    virtual void layout_x();
    virtual void layout_y();
    virtual void measure_x(SizeRange& range);
    virtual void measure_y(SizeRange& range);
    virtual bool hit_test(Point point) const;
    virtual void on_pointer_move(const PointerMove& move) { }
    virtual bool on_pointer_button(const PointerEvent& event) { return false; }
    virtual bool on_key(const KeyEvent& event) { return false; }
    virtual bool on_char(char16_t character) { return false; }
    // The form this element is the root of, if it is one.
    virtual Form* as_form() { return nullptr; }
    // The colour when drawing the content fills the element's whole
    // rectangle with it, solid, so nothing drawn there before shows.
    virtual std::optional<Colour> plain_fill() const { return std::nullopt; }
    // Adds the parts of `clip` where drawing the content at offset writes
    // pixels that do not depend on what lay there before; by default what
    // the children cover. A kind that cannot tell adds nothing.
    virtual void add_content_cover(std::vector<Area>& cover, Point offset, const Area& clip);

    // Draws at offset: through the visibility animation while it runs, else
    // the cache (rebuilt when something below asked for a redraw) or the
    // content. Hidden elements draw nothing.
    void draw(DrawTarget& target, Point offset);
    // The element's content on a key-coloured surface of its size.
    RenderSurface& render_to_cache();
    // What drawing the element at offset, as draw does now, covers of clip
    // (see add_content_cover): nothing while it is hidden or animated, all
    // of its rectangle when it is drawn from its cache by a plain copy (the
    // cache is then made ready, so that it has pixels to copy).
    void add_cover(std::vector<Area>& cover, Point offset, const Area& clip);
    void place_x(int32_t x, int32_t width);
    void place_y(int32_t y, int32_t height);
    void place(Axis axis, int32_t position, int32_t size)
    {
        axis == Axis::X ? place_x(position, size) : place_y(position, size);
    }
    // Places at 0, 0 with this width and the preferred height, when a layout
    // is due (rows of lists).
    void fit_width(int32_t width);
    SizeRange range_x();
    SizeRange range_y();
    SizeRange range(Axis axis) { return axis == Axis::X ? range_x() : range_y(); }
    // Shows or hides through the visibility animation when there is one.
    void show_animated(bool visible);
    Element* create_child(Properties& properties, SkinRecord node);
    // A direct child first, then each child's subtree in order.
    Element* find_element(std::u16string_view id);
    // The child a screen cannot do without, found as find_element finds it
    // and of kind T; a skin that lacks it or holds another kind under its id
    // is refused with NodeNotFound naming this element (by the node it was
    // loaded from by name, else by its id) and the child.
    template<typename T = Element> T& require(std::u16string_view id)
    {
        if (auto* found = dynamic_cast<T*>(find_element(id)))
            return *found;
        throw NodeNotFound { m_node_name.empty() ? m_id : m_node_name, std::u16string(id) };
    }
    // Rebuilds this element from the named node; false when the skin has none.
    bool load_named(Properties& properties, std::u16string_view name);
    void mark_layout_dirty();
    void mark_redraw();

    const std::u16string& id() const { return m_id; }
    // The top-level node this element was last loaded from by name; empty
    // for elements built as children.
    const std::u16string& node_name() const { return m_node_name; }
    void set_id(std::u16string id) { m_id = std::move(id); }
    Element* parent() const { return m_parent; }
    Element* root() const { return m_root; }
    const std::vector<std::unique_ptr<Element>>& children() const { return m_children; }
    PlacementListener* placement_listener() const { return m_listener; }
    void set_placement_listener(PlacementListener* listener) { m_listener = listener; }

    bool visible() const { return m_visible; }
    bool effectively_visible() const { return m_visible && m_inherited_visible; }
    bool enabled() const { return m_enabled; }
    bool effectively_enabled() const { return m_enabled && m_inherited_enabled; }
    // Visible and enabled: the elements that take input.
    bool is_active() const { return effectively_visible() && effectively_enabled(); }
    bool redraw_requested() const { return m_redraw_requested; }
    bool layout_requested() const { return m_layout_requested; }

    int32_t x() const { return m_position.x; }
    int32_t y() const { return m_position.y; }
    int32_t width() const { return m_size.x; }
    int32_t height() const { return m_size.y; }
    Point position() const { return m_position; }
    Point size() const { return m_size; }

    AnchorMode anchor_x() const { return m_anchor_x; }
    AnchorMode anchor_y() const { return m_anchor_y; }
    Point border_min() const { return m_border_min; }
    Point border_max() const { return m_border_max; }
    Point design_size() const { return m_design_size; }
    int32_t table_ratio() const { return m_table_ratio; }
    // The placement hints of one axis.
    AxisAnchor anchor(Axis axis) const;
    void set_anchor(AnchorMode x, AnchorMode y);
    void set_borders(Point border_min, Point border_max);
    void set_design_size(Point size);
    void set_table_ratio(int32_t ratio);

    bool cached() const { return m_cached; }
    // A cached element draws its cache through the operator of cache_alpha
    // (-1 is a plain copy).
    void set_cached(bool cached, int32_t cache_alpha = -1);
    const RenderSurface& cache() const { return m_cache; }
    Transition* visibility_animation() const { return m_visibility_animation.get(); }
    void set_visibility_animation(std::unique_ptr<Transition> animation);

    // Elements alive now.
    static int32_t live_count() { return s_live_count; }

protected:
    // Kinds that take stylus or key input call this while constructing; the
    // root form then asks them first of all the elements built before them.
    void register_input();
    // Every child destroyed; the children list is empty afterwards.
    void destroy_children();
    // The base rules of one axis, for kinds that change only the other.
    void measure_axis(Axis axis, SizeRange& range);
    void layout_axis(Axis axis);
    int32_t axis_position(Axis axis) const { return axis == Axis::X ? m_position.x : m_position.y; }
    int32_t axis_size(Axis axis) const { return axis == Axis::X ? m_size.x : m_size.y; }

private:
    void forget_ranges();
    bool animating() const { return m_visibility_animation && m_visibility_animation->is_running(); }
    bool drawn_from_cache() const { return m_cached && m_cache_op; }
    // What draw does is draw_content: shown, no animation, no cache.
    bool draws_as_content() const { return m_visible && !animating() && !drawn_from_cache(); }
    bool first_child_covers() const;
    bool cache_copies_plainly() const;
    // Draws child `index`, placed at `at`, around what the children after it
    // cover when it is a plain fill worth that; false when it is to be drawn
    // as it is.
    bool draw_fill_around_cover(DrawTarget& target, Point offset, size_t index, Point at);

    std::unique_ptr<Transition> m_visibility_animation;
    std::u16string m_id;
    std::u16string m_node_name;
    Element* m_parent = nullptr;
    PlacementListener* m_listener = nullptr;
    AnchorMode m_anchor_x = AnchorMode::BothSide;
    AnchorMode m_anchor_y = AnchorMode::BothSide;
    Point m_border_min;
    Point m_design_size;
    std::optional<SizeRange> m_range_x;
    std::optional<SizeRange> m_range_y;
    Point m_border_max;
    bool m_visible = true;
    bool m_inherited_visible = true;
    bool m_enabled = true;
    bool m_inherited_enabled = true;
    bool m_redraw_requested = true;
    bool m_layout_requested = true;
    Element* m_root = nullptr;
    RenderSurface m_cache;
    bool m_cached = false;
    std::unique_ptr<SpanOp> m_cache_op;
    Point m_position;
    Point m_size;
    std::vector<std::unique_ptr<Element>> m_children;
    int32_t m_table_ratio = 0;
    // The form this element registered with for input, if any.
    Form* m_input_form = nullptr;

    static inline int32_t s_live_count = 0;
};
