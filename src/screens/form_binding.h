#pragma once
#include <string_view>

class Form;
class Properties;

// Rebuilds a screen (or a list row) from its named node: NodeNotFoundInSkin
// with the name when the skin lacks it. A node without an id of its own is
// known by its name, so a missing child is reported as "FormChat/list" and
// scenarios can name the screen.
void bind_form(Form& form, Properties& properties, std::u16string_view node);
