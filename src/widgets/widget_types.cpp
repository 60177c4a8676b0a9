/*
 * One table pairs each type name with a function that builds its element; registration and removal
 * both walk it, so a row added there takes part in both.
 */
#include "widgets/widget_types.h"

#include "skin/element_registry.h"
#include "widgets/button.h"
#include "widgets/check_box.h"
#include "widgets/label_edit.h"
#include "widgets/progress_bar.h"
#include "widgets/text_box.h"
#include "widgets/text_edit.h"
#include "widgets/vlist.h"

#include <iterator>

namespace {

// A constructor has no address to store, so each kind gets an instance of this function, which
// fits the table's factory pointer.
template<typename Kind> Element* make(Element* parent)
{
    return new Kind(parent);
}

struct WidgetType {
    const char16_t* name;
    Element* (*factory)(Element* parent);
};

// In the order the screen layer registers the kinds.
constexpr WidgetType s_types[] = {
    { u"text", make<TextBox> },
    { u"edit", make<TextEdit> },
    { u"button", make<Button> },
    { u"vlist", make<VList> },
    { u"checkbox", make<CheckBox> },
    { u"progress", make<ProgressBar> },
    { u"label_edit", make<LabelEdit> },
};

}

void register_widget_types()
{
    for (const WidgetType& type : s_types)
        ElementRegistry::register_element_type(type.name, type.factory);
}

void unregister_widget_types()
{
    // Goes from "label_edit" back to "text"; the name alone picks the entry to remove.
    for (auto type = std::rbegin(s_types); type != std::rend(s_types); ++type)
        ElementRegistry::unregister_element_type(type->name);
}
