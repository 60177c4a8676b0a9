#pragma once
#include <string>

// One entry of a menu. The command is sent to the menu's listener when the
// entry is chosen and is also the translation key of its text; an empty
// title shows that translation, and it becomes the caption of the next level.
struct MenuItem {
    std::u16string command;
    std::u16string title;
    // The skin node of the entry's row; empty for the menu's default node.
    // A disabled entry uses this node with `Disabled` appended.
    std::u16string style;
    bool enabled = true;
    bool separator = false;
    bool checked = false;
};
