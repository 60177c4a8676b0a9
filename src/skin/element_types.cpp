#include "skin/element_types.h"

#include "skin/clip_element.h"
#include "skin/color_element.h"
#include "skin/element.h"
#include "skin/element_registry.h"
#include "skin/image_element.h"
#include "skin/old_text_element.h"
#include "skin/table_element.h"

#include <iterator>

namespace {

template<typename Kind> Element* make(Element* parent)
{
    return new Kind(parent);
}

struct ElementType {
    const char16_t* name;
    Element* (*factory)(Element* parent);
};

// The text, edit, button, list, check box, progress and labelled edit kinds
// join this table, in their places, as they are written.
constexpr ElementType s_types[] = {
    { u"node", make<Element> },
    { u"color", make<ColorElement> },
    { u"image", make<ImageElement> },
    { u"htable", make<HTable> },
    { u"vtable", make<VTable> },
    { u"oldtext", make<OldTextElement> },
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
