#pragma once
#include "skin/skin_format.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A skin source as read from its text, before anything is laid out.

// How a picture attribute gives its slices.
enum class PictureGeometry {
    Whole, // the whole picture is the repeated middle
    Borders, // left, top, right, bottom border widths
    Corners, // the four corners given outright
};

// One value; which fields count depends on the attribute's kind.
struct SourceValue {
    int32_t number = 0; // integer
    int32_t x = 0; // point
    int32_t y = 0;
    std::u16string text; // text, font description, picture file
    PictureGeometry geometry = PictureGeometry::Whole;
    int32_t slices[8] = {}; // borders: left, top, right, bottom; corners: x0 y0 x1 y1 x2 y2 x3 y3
    bool flag = false;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct SourceAttribute {
    SkinAttributeKind kind = SkinAttributeKind::Integer;
    std::u16string name;
    SourceValue value;
    int line = 0;
};

struct SourceNode {
    std::u16string name; // the name of a named (top-level) node; empty for a child
    int line = 0;
    std::vector<SourceAttribute> attributes;
    std::vector<SourceNode> children;
};

struct SkinSource {
    std::filesystem::path file;
    std::vector<SourceNode> nodes;
};

// What skinc reports and exits with: "FILE:LINE: what is wrong" (or
// "FILE: ..." when no line applies).
class SkincError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string located(const std::filesystem::path& file, int line, const std::string& what);
