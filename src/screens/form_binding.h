#pragma once
#include <string_view>

class Form;
class Properties;

// Rebuilds a screen (or a list row) from its named node; a skin without the
// node is refused with NodeNotFoundInSkin naming it.
void bind_form(Form& form, Properties& properties, std::u16string_view node);
