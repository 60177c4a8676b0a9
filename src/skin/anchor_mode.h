#pragma once
#include <cstdint>
#include <string_view>

// How a child sits inside its parent along one axis. The skin names them;
// a name that is none of these leaves BothSide.
enum class AnchorMode : int32_t {
    MinSide = 0,
    BothSide = 1,
    MaxSide = 2,
    Ratio = 3,
    Center = 4,
    MinSideNoSize = 5,
    MaxSideNoSize = 6,
};

// Exact, case-sensitive: "MIN_SIDE", "BOTH_SIDE", "MAX_SIDE", "RATIO",
// "CENTER", "MIN_SIDE_NO_SIZE", "MAX_SIDE_NO_SIZE".
AnchorMode parse_anchor_mode(std::u16string_view name);

// One axis of a child's placement hints: its mode and the distances it
// keeps from the parent's start side (border_min) and end side (border_max).
// The NO_SIZE modes neither make the parent grow with the child nor shrink
// the child to fit.
struct AxisAnchor {
    AnchorMode mode = AnchorMode::BothSide;
    int32_t border_min = 0;
    int32_t border_max = 0;

    // The parent extent the child needs to be `size` long.
    int32_t need(int32_t size) const;
    // The borders that count against the parent's extent.
    int32_t border_sum() const;
    // The child's length in a parent of `extent` when it would like to be
    // `preferred` long; never below 0.
    int32_t child_size(int32_t preferred, int32_t extent) const;
    // Where a child of that size starts, counted from the parent's start.
    int32_t offset(int32_t size, int32_t extent) const;
};
