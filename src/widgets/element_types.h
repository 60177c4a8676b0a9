#pragma once

// Every element kind a skin can name, registered under its type name in one
// table ("node", "text", "color", "image", "edit", "htable", "vtable",
// "button", "vlist", "checkbox", "progress", "oldtext", "label_edit",
// "clip"), and removed again in reverse order. The screen layer registers
// them while an Application exists.
void register_element_types();
void unregister_element_types();
