/*
 * Lays out, scrolls and draws text that may wrap, grow and run beside two floats. Text passes
 * through two stages: rebuild_words hands the text, font and colour to the layout, then
 * relayout_lines places the words for the present width and clamps the scroll. A change of text,
 * font, colour or wrap needs both, in that order; a change of width, alignment or floats needs
 * only the second. Changes that can alter the box's size then mark the layout dirty, while the
 * others ask for a redraw.
 */
#include "widgets/text_box.h"

#include "skin/element_registry.h"
#include "skin/properties.h"

#include <algorithm>
#include <string_view>

// Attribute names as views made by the compiler: a plain literal is
// measured again on every lookup of every element built.
using namespace std::string_view_literals;

namespace {

// The height a wrapping box that grows keeps at least, when it may shrink
// below its text.
constexpr int32_t wrapped_minimum_height = 20;

// An element counts as its own ancestor, and a null element gives false, so remove_child can ask
// about a float that does not exist.
bool contains(const Element* ancestor, const Element* element)
{
    for (; element; element = element->parent()) {
        if (element == ancestor)
            return true;
    }
    return false;
}

}

TextBox::TextBox(Element* parent)
    : Element(parent)
{
    host::add_orientation_listener(this);
}

TextBox::~TextBox()
{
    // Without this the host would keep a pointer to a destroyed box.
    host::remove_orientation_listener(this);
}

void TextBox::register_type()
{
    ElementRegistry::register_element_type(u"text", [](Element* parent) -> Element* { return new TextBox(parent); });
}

void TextBox::unregister_type()
{
    ElementRegistry::unregister_element_type(u"text");
}

void TextBox::set_text(std::u16string_view id, std::u16string_view text)
{
    // A match does not end the call: the base class receives it as well.
    if (id == this->id())
        set_text(text);
    Element::set_text(id, text);
}

void TextBox::set_text(std::u16string_view text)
{
    // Appended parts make the words differ from the text in their fonts and
    // colours: setting the same text again must bring back its plain look.
    if (text == m_text && !m_appended)
        return;
    m_text = text;
    rebuild_words();
    relayout_lines();
    words_updated();
}

void TextBox::append_text(
    std::u16string_view text, const RefPtr<FontRep>& font, Colour colour, const PictureRef& backdrop)
{
    if (text.empty())
        return;
    m_layout.append_text(text, font ? font : NullFont::instance(), colour, backdrop, m_wrap);
    m_text += text;
    m_appended = true;
    // The new words have to be in the lines before they can be drawn.
    relayout_lines();
    words_updated();
}

// Only a growing box takes its size from the text, so only then does new text need a layout pass.
void TextBox::words_updated()
{
    if (m_grow)
        mark_layout_dirty();
    else
        mark_redraw();
}

void TextBox::load(Properties& properties, SkinRecord node)
{
    // The floats of an earlier load went with the children.
    m_left_float = m_right_float = nullptr;
    Element::load(properties, node);
    m_font = properties.get_font(node, u"font"sv, NullFont::instance());
    m_text = properties.translate(properties.get_text_view(node, u"text"sv, u""sv));
    m_grow = properties.get_integer(node, u"grow"sv, 0) != 0;
    m_grow_min = properties.get_integer(node, u"grow_min"sv, 0) != 0;
    // measure_y returns early without m_grow, so the stronger setting has to switch on the weaker
    // one.
    if (m_grow_min)
        m_grow = true;
    m_colour = properties.get_colour(node, u"color"sv, Colour { 0, 0, 0, 255 });
    m_halign = parse_halign(properties.get_text_view(node, u"halign"sv, u""sv));
    m_valign = parse_valign(properties.get_text_view(node, u"valign"sv, u""sv));
    m_wrap = properties.get_integer(node, u"wrap"sv, 0) != 0;
    // The floats must be found before the lines are laid, because layout_params reads their sizes.
    find_floats();
    rebuild_words();
    relayout_lines();
    mark_layout_dirty();
}

void TextBox::find_floats()
{
    // The box places the floats itself; nobody else is to hear of their sizes.
    m_left_float = find_element(u"#left");
    if (m_left_float)
        m_left_float->set_placement_listener(nullptr);
    m_right_float = find_element(u"#right");
    if (m_right_float)
        m_right_float->set_placement_listener(nullptr);
}

void TextBox::remove_child(Element* child)
{
    Element::remove_child(child);
    // A float may lie deeper inside the removed subtree, so ancestry is tested and not just
    // equality. The pointers are cleared before the relayout, which would otherwise measure a
    // removed float.
    if (contains(child, m_left_float))
        m_left_float = nullptr;
    if (contains(child, m_right_float))
        m_right_float = nullptr;
    relayout_lines();
}

void TextBox::set_font(RefPtr<FontRep> font)
{
    m_font = font ? std::move(font) : NullFont::instance();
    rebuild_words();
    relayout_lines();
    mark_layout_dirty();
}

void TextBox::set_colour(Colour colour)
{
    m_colour = colour;
    // The colour is handed over with the words, so they are made anew and need their lines again.
    // Their sizes do not depend on it, so a redraw is enough.
    rebuild_words();
    relayout_lines();
    mark_redraw();
}

void TextBox::set_alignment(HAlign halign, VAlign valign)
{
    m_halign = halign;
    m_valign = valign;
    relayout_lines();
    mark_redraw();
}

void TextBox::set_wrap(bool wrap)
{
    m_wrap = wrap;
    rebuild_words();
    relayout_lines();
    mark_layout_dirty();
}

void TextBox::set_grow(bool grow, bool grow_min)
{
    m_grow = grow || grow_min;
    m_grow_min = grow_min;
    mark_layout_dirty();
}

void TextBox::rebuild_words()
{
    // m_text keeps no fonts or colours of appended parts, so a rebuild gives the whole text the
    // box's own look. An orientation change remeasures the words instead, which keeps those parts
    // as they are.
    m_appended = false;
    m_layout.set_text(m_text, m_font, m_colour, m_wrap);
}

void TextBox::on_orientation_changed()
{
    // The fonts forgot their widths; every word (appended ones in their own
    // fonts) is measured again.
    m_layout.remeasure(m_wrap);
    relayout_lines();
    mark_layout_dirty();
}

TextLayoutParams TextBox::layout_params() const
{
    TextLayoutParams params;
    params.width = width();
    params.halign = m_halign;
    params.wrap = m_wrap;
    params.edit = is_edit();
    auto describe = [](Element* side) {
        TextFloat result;
        if (!side)
            return result;
        // layout_x places the floats before it lays the lines, so the width is current by then.
        // The height is the preferred one, which is also what layout_y gives the float.
        result.width = side->width();
        result.height = side->range_y().preferred;
        result.preferred_width = side->range_x().preferred;
        return result;
    };
    params.left = describe(m_left_float);
    params.right = describe(m_right_float);
    return params;
}

void TextBox::relayout_lines()
{
    m_layout.layout(layout_params());
    if (is_edit() && !m_wrap)
        follow_caret();
    clamp_scroll();
}

// Keeps the caret in view by moving the text left, so the offset is zero or negative. With width
// 100 and no insets, a caret at 130 gives 100 - 130 = -30. Moving back to 110 shows it at 80, so
// the offset stays; at 20 the text fits up to the caret and the offset returns to 0.
void TextBox::follow_caret()
{
    int32_t caret_x = m_layout.caret_place(caret()).x;
    int32_t room = width();
    if (!m_layout.lines().empty()) {
        const TextLine& line = m_layout.lines().front();
        room -= line.left_inset + line.right_inset;
    }
    if (caret_x <= room)
        m_hscroll = 0;
    else if (caret_x + m_hscroll > width())
        m_hscroll = width() - caret_x;
    else if (caret_x + m_hscroll < 0)
        m_hscroll = -caret_x;
}

void TextBox::clamp_scroll()
{
    // A shorter text must not leave the box scrolled past its end, where no
    // line would show.
    double limit = std::max(0, content_height() - height());
    m_vscroll = std::clamp(m_vscroll, 0.0, limit);
    // An edit box is left out because follow_caret chooses its offset.
    if (!is_edit())
        m_hscroll = std::clamp(m_hscroll, -content_width(), 0);
}

void TextBox::set_vscroll(double vscroll)
{
    m_vscroll = vscroll;
    clamp_scroll();
    mark_redraw();
}

void TextBox::set_hscroll(int32_t hscroll)
{
    m_hscroll = std::clamp(hscroll, -content_width(), 0);
    mark_redraw();
}

Point TextBox::text_origin() const
{
    return { m_hscroll, m_layout.block_offset(height(), m_vscroll, m_valign) };
}

void TextBox::layout_x()
{
    int32_t left = m_left_float ? m_left_float->range_x().preferred : 0;
    int32_t right = m_right_float ? m_right_float->range_x().preferred : 0;
    int32_t box = width();
    if (box > 0 && box < left + right) {
        // Too narrow for both: they share the width in proportion.
        int32_t shared = int32_t(double(box) * left / (left + right) + 0.5);
        right = box - shared;
        left = shared;
    }
    if (m_left_float)
        m_left_float->place_x(x(), left);
    if (m_right_float)
        m_right_float->place_x(x() + box - right, right);
    // This has to follow the placing, since the lines are fitted to the floats' placed widths.
    relayout_lines();
}

void TextBox::layout_y()
{
    if (m_left_float)
        m_left_float->place_y(y(), m_left_float->range_y().preferred);
    if (m_right_float)
        m_right_float->place_y(y(), m_right_float->range_y().preferred);
    // The lines do not depend on the box's height, but the scroll limit does.
    clamp_scroll();
}

void TextBox::measure_x(SizeRange& range)
{
    Element::measure_x(range);
    if (m_grow)
        range.preferred = std::max(range.preferred, content_width());
    if (m_grow_min)
        range.minimum = std::max(range.minimum, content_width());
}

void TextBox::measure_y(SizeRange& range)
{
    Element::measure_y(range);
    if (!m_grow)
        return;
    int32_t height = content_height();
    range.preferred = std::max(range.preferred, height);
    // Text 60 high makes the minimum at least 60 when it does not wrap or grow_min is set.
    // Otherwise the text asks for only 20, or for its own height if that is less, such as 12.
    if (!m_wrap || m_grow_min)
        range.minimum = std::max(range.minimum, height);
    else
        range.minimum = std::max(range.minimum, std::min(height, wrapped_minimum_height));
}

bool TextBox::on_pointer_button(const PointerEvent& event)
{
    m_tracker.on_button(event);
    return true;
}

void TextBox::on_pointer_move(const PointerMove& move)
{
    m_tracker.on_move(move);
    if (!m_tracker.pressed())
        return;
    // The step is zero until the stylus passes the slop, then covers the whole way from the press.
    // Moving down by 12 lowers the scroll by 12, so the text follows the stylus.
    Point step = m_tracker.newest_difference();
    double vscroll = m_vscroll;
    int32_t hscroll = m_hscroll;
    if (!m_wrap && (m_halign == HAlign::Left || m_halign == HAlign::Center))
        m_hscroll = std::clamp(m_hscroll + step.x, -content_width(), 0);
    m_vscroll = std::clamp(m_vscroll - step.y, 0.0, double(std::max(0, content_height() - height())));
    if (m_vscroll != vscroll || m_hscroll != hscroll)
        mark_redraw();
}

void TextBox::draw_content(DrawTarget& target, Point offset)
{
    ClipScope clip(target, offset, size());
    int32_t scrolled = int32_t(m_vscroll + 0.5);
    // The floats scroll with the text and are skipped once they have left the top: one 40 high is
    // no longer drawn from a scroll of 40.
    if (m_left_float && m_vscroll < m_left_float->height())
        m_left_float->draw(target, { offset.x, offset.y - scrolled });
    if (m_right_float && m_vscroll < m_right_float->height())
        m_right_float->draw(target, { offset.x + width() - m_right_float->width(), offset.y - scrolled });
    m_layout.draw(target, offset, size(), m_vscroll, m_hscroll, m_valign);
}
