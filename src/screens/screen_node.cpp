/*
 * Turns a failed load into an exception that carries the missing node's name.
 */
#include "screens/screen_node.h"

#include "skin/element.h"
#include "skin/skin_errors.h"

#include <string>

void load_screen_node(Element& element, Properties& skin, std::u16string_view name)
{
    if (!element.load_named(skin, name))
        throw NodeNotFoundInSkin { std::u16string(name) };
}
