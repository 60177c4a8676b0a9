#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A font as a skin describes it. In a skin's font table it is written as
// four integers and a face: size, bold, italic, underline (non-zero is
// true), then the face, which is the rest after the blanks that follow the
// fourth integer and may contain blanks itself: "14 1 0 1 Courier New".
struct FontDesc {
    int32_t size = 12; // points
    int32_t scale = 1; // 2 on high-resolution screens
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::u16string face = u"Tahoma";

    // Fills the fields from the text form. Reading stops at the first field
    // that is not a number; what was read keeps its value, the rest theirs.
    void read(std::u16string_view text);

    // The logical font height: -(size * scale * 96) / 72, the point size at
    // a fixed 96 dots per inch (negative: a character height in pixels).
    int32_t logical_height() const;

    bool operator==(const FontDesc&) const = default;
};
