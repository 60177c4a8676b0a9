#pragma once
#include "draw/area.h"

#include <ostream>

// Areas in the failure messages of the tests that compare them.
inline void PrintTo(const Area& area, std::ostream* out)
{
    *out << "(" << area.top_left.x << "," << area.top_left.y << ")-(" << area.bottom_right.x << ","
         << area.bottom_right.y << ")";
}
