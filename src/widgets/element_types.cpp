/*
 * Connects the type names a skin uses to functions that build the elements. One constant table
 * drives both registration and removal, so the two cannot drift apart.
 */
#include "widgets/element_types.h"

#include "skin/clip_element.h"
#include "skin/color_element.h"
#include "skin/element.h"
#include "skin/element_registry.h"
#include "skin/image_element.h"
#include "skin/old_text_element.h"
#include "skin/table_element.h"
#include "widgets/button.h"
#include "widgets/check_box.h"
#include "widgets/label_edit.h"
#include "widgets/progress_bar.h"
#include "widgets/text_box.h"
#include "widgets/text_edit.h"
#include "widgets/vlist.h"

#include <iterator>

namespace {

// Each instantiation has the same signature, so its address fits the factory column. Kind must
// derive from Element and be constructible from the parent alone; the new element is returned as a
// raw pointer.
template<typename Kind> Element* make(Element* parent)
{
    return new Kind(parent);
}

struct ElementType {
    const char16_t* name;
    Element* (*factory)(Element* parent);
};

// A new element kind needs only a row here. The names are literals and outlive any registration.
constexpr ElementType s_types[] = {
    { u"node", make<Element> },
    { u"text", make<TextBox> },
    { u"color", make<ColorElement> },
    { u"image", make<ImageElement> },
    { u"edit", make<TextEdit> },
    { u"htable", make<HTable> },
    { u"vtable", make<VTable> },
    { u"button", make<Button> },
    { u"vlist", make<VList> },
    { u"checkbox", make<CheckBox> },
    { u"progress", make<ProgressBar> },
    { u"oldtext", make<OldTextElement> },
    { u"label_edit", make<LabelEdit> },
    { u"clip", make<ClipElement> },
};

}

void register_element_types()
{
    for (const ElementType& type : s_types)
        ElementRegistry::register_element_type(type.name, type.factory);
}

void unregister_element_types()
{
    for (auto type = std::rbegin(s_types); type != std::rend(s_types); ++type)
        ElementRegistry::unregister_element_type(type->name);
}
