#pragma once
#include <string_view>

class Element;
class Properties;

// Builds a screen, a row or a menu from the skin's node of that name; a skin
// without it is refused with NodeNotFoundInSkin naming the node, since the
// program cannot show the screen without it.
void load_screen_node(Element& element, Properties& skin, std::u16string_view name);
