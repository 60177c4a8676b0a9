#pragma once

// The element kinds of the widgets layer ("text", "edit", "button",
// "vlist", "checkbox", "progress", "label_edit"), registered under their
// type names beside the skin engine's own kinds, and removed again in
// reverse order.
void register_widget_types();
void unregister_widget_types();
