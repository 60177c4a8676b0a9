/*
 * Loads a form from its named skin node, turning failure into an exception.
 */
#include "screens/form_binding.h"

#include "skin/form.h"
#include "skin/skin_errors.h"

#include <string>

void bind_form(Form& form, Properties& properties, std::u16string_view node)
{
    if (!form.load_named(properties, node))
        throw NodeNotFoundInSkin { std::u16string(node) };
}
