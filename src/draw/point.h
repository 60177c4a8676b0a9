#pragma once
#include <algorithm>
#include <cstdint>

// A position or a size in pixels (or, for slice geometry, in destination
// units). Rectangles are a corner and a size, or two corners with the
// bottom-right one exclusive.
struct Point {
    int32_t x = 0;
    int32_t y = 0;

    constexpr bool operator==(const Point&) const = default;
};

constexpr Point operator+(Point a, Point b)
{
    return { a.x + b.x, a.y + b.y };
}
constexpr Point operator-(Point a, Point b)
{
    return { a.x - b.x, a.y - b.y };
}

constexpr Point component_max(Point a, Point b)
{
    return { std::max(a.x, b.x), std::max(a.y, b.y) };
}
constexpr Point component_min(Point a, Point b)
{
    return { std::min(a.x, b.x), std::min(a.y, b.y) };
}
