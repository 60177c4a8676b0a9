/*
 * Builds what a preview shows: a screen's element tree, its list filled with made-up rows, and the
 * presses and selections held on it. A PreviewScreen loads its node, applies the settings and
 * becomes the adapter of the list, which then asks it for rows; every PreviewRow loads the row
 * node and applies its own settings at each refresh. Requests are kept by reference, so they have
 * to outlive the screens and rows made from them. Pressing is a separate, later step because it
 * needs rows that are already placed.
 */
#include "preview_scene.h"

#include "screen_layer/application.h"
#include "skin/properties.h"
#include "skin/skin_errors.h"
#include "skin_source.h"
#include "text_codec.h"
#include "widgets/button.h"
#include "widgets/check_box.h"
#include "widgets/progress_bar.h"
#include "widgets/vlist.h"

namespace {

[[noreturn]] void refuse(std::u16string_view node, const std::string& what)
{
    throw SkincError("skinc render: " + utf16_to_utf8(node) + ": " + what);
}

Element& element(Element& root, std::u16string_view node, std::u16string_view id)
{
    // Unknown ids end the preview here, so callers get a reference and need no null check.
    Element* found = root.find_element(id);
    if (!found)
        refuse(node, "no element has the id " + utf16_to_utf8(id));
    return *found;
}

// Depth first, in child order, as find_element walks.
VList* first_list(Element& element)
{
    // The direct children are all tried before any of them is entered: a list that is the second
    // child wins over one nested inside the first.
    for (const std::unique_ptr<Element>& child : element.children()) {
        if (auto* list = dynamic_cast<VList*>(child.get()))
            return list;
    }
    for (const std::unique_ptr<Element>& child : element.children()) {
        if (VList* list = first_list(*child))
            return list;
    }
    return nullptr;
}

void set_text(Element& root, std::u16string_view node, std::u16string_view id, std::u16string_view text)
{
    // The lookup comes first so that an unknown id is refused. A button or check box then takes
    // the text as its caption, and root.set_text is called with the id whatever the kind.
    Element& target = element(root, node, id);
    if (auto* button = dynamic_cast<Button*>(&target))
        button->set_caption(text);
    else if (auto* box = dynamic_cast<CheckBox*>(&target))
        box->set_caption(text);
    root.set_text(id, text);
}

// What a list does to a row's state children when the row is neither
// pressed nor selected.
void show_normal_state(Element& row)
{
    // Rows need not have these state children; whichever are absent are passed over.
    if (Element* normal = row.find_element(u"#vlist_normal"))
        normal->set_visible(true);
    for (std::u16string_view id : { u"#vlist_pressed", u"#vlist_selected" }) {
        if (Element* other = row.find_element(id))
            other->set_visible(false);
    }
}

}

void apply_settings(
    Properties& properties, Element& root, std::u16string_view node, const std::vector<ElementSetting>& settings)
{
    using Kind = ElementSetting::Kind;
    // Settings take effect in the order given, so a later one for the same element wins: --show a
    // --hide a leaves a hidden.
    for (const ElementSetting& setting : settings) {
        switch (setting.kind) {
        case Kind::Text:
            set_text(root, node, setting.id, setting.text);
            break;
        case Kind::Key:
            // The translation is looked up in the property set, which was given the language
            // file's texts before its skin.
            set_text(root, node, setting.id, properties.translate(setting.text));
            break;
        case Kind::Show:
        case Kind::Hide:
            element(root, node, setting.id).set_visible(setting.kind == Kind::Show);
            break;
        case Kind::Disable:
            element(root, node, setting.id).set_enabled(false);
            break;
        case Kind::Value: {
            auto* bar = dynamic_cast<ProgressBar*>(&element(root, node, setting.id));
            if (!bar)
                refuse(node, utf16_to_utf8(setting.id) + " is not a progress bar");
            // The value is handed on as parsed; no range is checked on this side.
            bar->set_value(setting.value);
            break;
        }
        }
    }
}

PreviewRow::PreviewRow(Properties& properties, const RowRequest& request)
    : m_properties(properties)
    , m_request(request)
{
    // A node the skin lacks is reported by exception, which render_command turns into a one-line
    // error.
    if (!load_named(properties, request.node))
        throw NodeNotFoundInSkin { request.node };
}

// The list sets the state children again after every refresh.
void PreviewRow::refresh(VList& list, bool first_time)
{
    // first_time makes no difference: the whole row is filled again at each refresh.
    fill();
}

void PreviewRow::fill()
{
    // The normal state is set before the settings, so that a setting can still override it, for
    // example by showing #vlist_pressed.
    show_normal_state(*this);
    apply_settings(m_properties, *this, m_request.node, m_request.settings);
}

PreviewScreen::PreviewScreen(Properties& properties, const SceneRequest& request)
    : m_properties(properties)
    , m_request(request)
{
    if (!m_form.load_named(properties, request.node))
        throw NodeNotFoundInSkin { request.node };
    apply_settings(properties, m_form, request.node, request.settings);

    // Asking for rows means --rows above 0 or at least one --row. --rows 0 alone does not count,
    // so it is accepted on a screen without a list.
    bool wants_rows = request.rows.value_or(0) > 0 || !request.row_requests.empty();
    if (!request.list.empty()) {
        m_list = dynamic_cast<VList*>(&element(m_form, request.node, request.list));
        if (!m_list)
            refuse(request.node, utf16_to_utf8(request.list) + " is not a list");
    } else {
        // No list named: the first one found is used, and finding none is acceptable as long as no
        // rows were asked for.
        m_list = first_list(m_form);
    }
    if (!m_list) {
        if (wants_rows)
            refuse(request.node, "has no list to fill with rows");
        return;
    }
    // --row-node comes first, then the program's own pairing, such as ChatItem for FormMain. For a
    // screen outside that table the node stays empty.
    m_plain_row.node = request.row_node.empty() ? program_row_node(request.node) : request.row_node;
    m_rows = request.row_requests;
    // Without any --row, one plain row stands for all of them. This also keeps m_rows from being
    // empty, which create_item relies on when it divides by its size.
    if (m_rows.empty())
        m_rows.push_back(m_plain_row);
    for (RowRequest& row : m_rows) {
        // Rows without a node of their own take the common one; if that is empty too, it is an
        // error only when rows were asked for.
        if (row.node.empty())
            row.node = m_plain_row.node;
        if (wants_rows && row.node.empty())
            refuse(request.node, "which node are its rows? give --row-node");
    }
    // --rows decides when given, else the number of --row descriptions: two --row alone make 2
    // rows, and with --rows 5 they make 5, taken in turn.
    m_count = request.rows.value_or(int(request.row_requests.size()));
    // The rows and the count are complete before the list learns of its adapter, because
    // create_item reads both. The list is given this object's address, so the screen must stay
    // where it is.
    m_list->set_adapter(this);
    m_list->reset(m_count);
    // A negative position stands for the end: with 20 rows it becomes index 19.
    if (request.scroll_to)
        m_list->scroll_to(*request.scroll_to < 0 ? m_count - 1 : *request.scroll_to);
}

std::unique_ptr<ListItem> PreviewScreen::create_item(VList& list, int32_t index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    // Descriptions repeat in turn: with two of them, index 4 uses 4 % 2 = 0, the first. The row
    // keeps a reference to the entry, so m_rows must not change once rows exist.
    return std::make_unique<PreviewRow>(m_properties, m_rows[size_t(index) % m_rows.size()]);
}

void PreviewScreen::press(Application& application)
{
    if (m_request.select_row) {
        if (!m_list)
            refuse(m_request.node, "has no list to select a row in");
        m_list->set_selected(*m_request.select_row);
    }
    std::optional<Point> point;
    // When both are given, --press takes precedence and --press-row is not looked at.
    if (!m_request.press.empty()) {
        Element& target = element(m_form, m_request.node, m_request.press);
        if (!dynamic_cast<Button*>(&target))
            refuse(m_request.node, utf16_to_utf8(m_request.press) + " is not a button");
        // The centre of the button: x 10 and width 60 give 40.
        point = Point { target.x() + target.width() / 2, target.y() + target.height() / 2 };
    } else if (m_request.press_row) {
        if (!m_list)
            refuse(m_request.node, "has no list to press a row in");
        // Positions count the items the list holds at the moment, and index_at gives the row each
        // one shows. The point lies one pixel below the item's top edge, inside the row; the loop
        // stops at the first match.
        for (int32_t position = 0; position < m_list->item_count() && !point; ++position) {
            if (m_list->index_at(position) == *m_request.press_row)
                point = Point { m_list->x() + m_list->width() / 2, m_list->item_top(position) + 1 };
        }
        if (!point)
            refuse(m_request.node, "row " + std::to_string(*m_request.press_row) + " is not on the screen");
    }
    if (!point)
        return;
    PointerEvent event;
    event.x = point->x;
    event.y = point->y;
    // Only the press is sent and no release follows, so the button or row is still held down when
    // the picture is drawn.
    event.pressed = true;
    application.on_pointer_button(event);
}
