#pragma once
#include <string_view>

class Element;
class Properties;

// Builds a screen, a row or a menu from the skin's node of that name; a skin
// without it is refused with NodeNotFoundInSkin naming the node. A node
// that gives no id of its own lends the element its name, so that a missing
// child is reported as "FormMain/list" and scenarios reach the screen's
// elements by "FormMain/...".
void load_screen_node(Element& element, Properties& skin, std::u16string_view name);
