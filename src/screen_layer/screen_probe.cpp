/*
 * Answers questions about the screen for scenarios: which form is on top, and where an element is,
 * whether it shows, and its text. A path is walked from the top form downwards, one step per
 * slash; a step with a row number goes on into the list item showing that row. Along the way the
 * position of the current tree is summed up, and a failed step ends the walk with a message naming
 * the path so far.
 */
#include "screen_layer/screen_probe.h"

#include "host/text.h"
#include "screen_layer/screen_stack.h"
#include "skin/form.h"
#include "skin/old_text_element.h"
#include "widgets/button.h"
#include "widgets/label_edit.h"
#include "widgets/list_item.h"
#include "widgets/text_box.h"
#include "widgets/text_edit.h"
#include "widgets/vlist.h"

#include <charconv>
#include <optional>

namespace {

// The form's identifier stands in when it has no node name. Paths must begin with the name given
// here.
std::u16string name_of(const Form& form)
{
    return form.node_name().empty() ? form.id() : form.node_name();
}

// No value means the element is of a kind without text, or a labelled edit without its edit; an
// empty string means it has text that is empty.
std::optional<std::u16string> text_of(Element& element)
{
    if (auto* box = dynamic_cast<TextBox*>(&element))
        return box->text();
    if (auto* old = dynamic_cast<OldTextElement*>(&element))
        return old->text();
    if (auto* edit = dynamic_cast<TextEdit*>(&element))
        return edit->text();
    if (auto* labelled = dynamic_cast<LabelEdit*>(&element))
        return labelled->edit() ? std::optional(labelled->edit()->text()) : std::nullopt;
    if (auto* button = dynamic_cast<Button*>(&element))
        return button->caption();
    return std::nullopt;
}

// The slot of the row showing `index`, or -1.
int32_t position_of_index(const VList& list, int32_t index)
{
    for (int32_t position = 0; position < list.item_count(); ++position) {
        if (list.index_at(position) == index)
            return position;
    }
    return -1;
}

// One part of a path. The identifier is a view into the caller's path, so a step must not outlive
// it.
struct Step {
    std::u16string_view id;
    std::optional<int32_t> row;
};

// Splits `list[12]` into `list` and 12: the bracket is at 4 and the size is 8, so 8 - 4 - 2 leaves
// the two digits between the brackets. Without a bracket the whole part is the identifier.
Step parse_step(std::u16string_view part)
{
    size_t open = part.find(u'[');
    if (open == std::u16string_view::npos)
        return { part, std::nullopt };
    std::string digits = host::to_utf8(part.substr(open + 1, part.size() - open - 2));
    int32_t row = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), row);
    return { part.substr(0, open), row };
}

}

ScreenProbeOfStack::ScreenProbeOfStack(const ScreenStack& stack)
    : m_stack(stack)
{
}

std::u16string ScreenProbeOfStack::top_form() const
{
    Form* top = m_stack.top_form();
    return top ? name_of(*top) : std::u16string();
}

bool ScreenProbeOfStack::probe(std::u16string_view path, host::ProbedElement& element, std::string& error) const
{
    Form* top = m_stack.top_form();
    size_t slash = path.find(u'/');
    // Without a slash the position is npos and this takes the whole path, so a form's name alone
    // probes the form itself.
    std::u16string_view form_name = path.substr(0, slash);
    if (!top || name_of(*top) != form_name) {
        error = "the top screen is \"" + host::to_utf8(top ? name_of(*top) : u"") + "\", not \""
            + host::to_utf8(form_name) + "\"";
        return false;
    }
    Element* at = top;
    // Where the tree `at` lives on the screen, and the rectangle a row's
    // elements are clipped to (the list that shows it).
    int offset_x = 0;
    int offset_y = 0;
    bool inside_shown_rows = true;
    std::u16string_view rest = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    std::u16string walked(form_name);
    while (!rest.empty()) {
        slash = rest.find(u'/');
        Step step = parse_step(rest.substr(0, slash));
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        walked += u"/";
        walked += step.id;
        Element* found = at->find_element(step.id);
        if (!found) {
            error = "no element " + host::to_utf8(walked);
            return false;
        }
        at = found;
        // A plain step adds nothing to the offsets: an element's position counts from the form or
        // row whose tree it is in, not from its parent element.
        if (!step.row)
            continue;
        auto* list = dynamic_cast<VList*>(found);
        if (!list) {
            error = host::to_utf8(walked) + " is not a list";
            return false;
        }
        walked += u"[" + host::to_utf16(std::to_string(*step.row)) + u"]";
        // Rows are named by their index in the list's data, but items are reached by slot, so a
        // row scrolled out of the slots cannot be probed.
        int32_t position = position_of_index(*list, *step.row);
        if (position < 0) {
            error = "row " + host::to_utf8(walked) + " is not on screen";
            return false;
        }
        ListItem* item = list->item_at(position);
        // The item's top is in the same coordinates as the list's own y, so the list's y is not
        // added here.
        int top_of_row = offset_y + list->item_top(position);
        // A row counts as shown when its middle lies within the list. For a list at 100 with
        // height 200, a row of height 50 at 80 has its middle at 105 and shows; at 280 the middle
        // is 305 and it does not. Once false it stays false, so a list nested in a hidden row is
        // hidden too.
        inside_shown_rows = inside_shown_rows && top_of_row + item->height() / 2 >= offset_y + list->y()
            && top_of_row + item->height() / 2 < offset_y + list->y() + list->height() && list->effectively_visible();
        offset_x += list->x();
        // Changed only after the test above, which still needs the offset of the tree the list is
        // in.
        offset_y = top_of_row;
        at = item;
    }
    element.x = offset_x + at->x();
    element.y = offset_y + at->y();
    element.width = at->width();
    element.height = at->height();
    element.visible = inside_shown_rows && at->effectively_visible();
    element.text = text_of(*at);
    // The count of the list itself, not of the slots searched above. For other elements it is
    // cleared, so a result object used again keeps no old count.
    if (auto* list = dynamic_cast<VList*>(at))
        element.rows = list->count();
    else
        element.rows.reset();
    return true;
}
