#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How DrawText arranges a text in a box before it draws: `&` prefixes,
// hard line breaks, word breaking and the ellipsis. The result is a list of
// lines with their widths; the device context places and draws them.
namespace host {

class Font;

struct LayoutLine {
    std::u16string text; // as drawn, the ellipsis included
    int width = 0;
    // The unit of `text` to underline for an `&` prefix, or -1.
    int prefix_underline = -1;
};

struct TextLayout {
    std::vector<LayoutLine> lines;
    int width = 0; // of the widest line
};

// `flags` are the DT_ flags of display_device_context.h.
TextLayout layout_text(Font& font, std::u16string_view text, int box_width, uint32_t flags);

// The text without its `&` prefixes ("&&" stays one "&"), and the position
// of the unit the last single `&` marked, or -1.
std::u16string strip_prefixes(std::u16string_view text, int& underline);

// The longest start of `text` that fits `width` together with an ellipsis,
// followed by the ellipsis (just the ellipsis when nothing fits beside it).
std::u16string end_ellipsis(Font& font, std::u16string_view text, int width);

}
