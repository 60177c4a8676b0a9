#pragma once
#include "draw/colour.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What `skinc render` is asked to draw, read from its command line.

// Something done to an element of a screen or a row, found by its id.
struct ElementSetting {
    enum class Kind {
        Text, // the text of the text elements with the id; a button's or check box's caption
        Key, // the same with the translation of a text key
        Show,
        Hide,
        Disable,
        Value, // a progress bar's value
    };
    Kind kind = Kind::Text;
    std::u16string id;
    std::u16string text;
    double value = 0;
};

// One row of a list: its node (the screen's row node when empty) and what
// is set in it.
struct RowRequest {
    std::u16string node;
    std::vector<ElementSetting> settings;
};

// A screen (or, for a row node, the row alone) and how it is filled.
struct SceneRequest {
    std::filesystem::path skin; // empty: the skin of the command line
    std::filesystem::path language;
    std::u16string node;
    std::vector<ElementSetting> settings;
    std::u16string list; // the list to fill; empty: the first one
    std::u16string row_node; // empty: the one the program uses for this screen
    std::optional<int> rows; // how many rows; default: one per --row
    std::vector<RowRequest> row_requests;
    std::optional<int> scroll_to; // -1: the last row
    std::u16string press; // a button held down by the stylus
    std::optional<int> press_row;
    std::optional<int> select_row;
};

enum class NodeLayout {
    Automatic, // rows (…Item, MenuElement…) at the screen's width, everything else as a screen
    Screen,
    Row,
};

struct RenderRequest {
    std::filesystem::path skin;
    std::filesystem::path output;
    int width = 240;
    int height = 320;
    int dpi = 96;
    NodeLayout layout = NodeLayout::Automatic;
    Colour background { 0, 0, 0, 255 };
    SceneRequest scene;
    // The screen the scene is drawn over as an overlay, as the program
    // draws a menu or an alert over the screen below.
    std::optional<SceneRequest> under;
};

// Throws SkincError with the option at fault.
RenderRequest parse_render_request(const std::vector<std::string>& args);

// The row node the program fills a screen's list with ("FormMain": ChatItem);
// empty for a node the program has no list rows for.
std::u16string program_row_node(std::u16string_view screen);
// Whether a node of this name is a list row rather than a screen.
bool is_row_node(std::u16string_view node);
