# The skin engine on top of the reader: the property set, the element tree
# and its layout, the simplest element kinds, and the forms stack.
list(APPEND skin_sources
    anchor_mode.cpp
    clip_element.cpp
    color_element.cpp
    element.cpp
    element_registry.cpp
    element_types.cpp
    form.cpp
    image_element.cpp
    old_text_element.cpp
    properties.cpp
    screen_stack.cpp
    table_element.cpp
)
list(APPEND skin_links draw shell)
