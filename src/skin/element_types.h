#pragma once

// The element kinds the program builds from skins, registered under their
// type names in the order the screen layer registers them ("node", "text",
// "color", "image", "edit", "htable", "vtable", "button", "vlist",
// "checkbox", "progress", "oldtext", "label_edit", "clip"), and removed
// again in reverse order. Kinds that do not exist yet are left out.
void register_element_types();
void unregister_element_types();
