/*
 * Cuts one rectangle out of a list by replacing each piece it overlaps with the non-empty parts
 * left around it.
 */
#include "draw/area.h"

void subtract_area(std::vector<Area>& pieces, const Area& cut)
{
    std::vector<Area> left;
    left.reserve(pieces.size() + 3);
    for (const Area& piece : pieces) {
        Area inside = piece.intersected(cut);
        if (inside.empty()) {
            if (!piece.empty())
                left.push_back(piece);
            continue;
        }
        // Piece (0,0)-(10,10) with cut (2,3)-(5,6) gives (0,0)-(10,3), (0,6)-(10,10), (0,3)-(2,6)
        // and (5,3)-(10,6); side parts span only the cut's rows, so none overlap.
        const Area parts[] = {
            { piece.top_left, { piece.bottom_right.x, inside.top_left.y } },
            { { piece.top_left.x, inside.bottom_right.y }, piece.bottom_right },
            { { piece.top_left.x, inside.top_left.y }, { inside.top_left.x, inside.bottom_right.y } },
            { { inside.bottom_right.x, inside.top_left.y }, { piece.bottom_right.x, inside.bottom_right.y } },
        };
        for (const Area& part : parts) {
            if (!part.empty())
                left.push_back(part);
        }
    }
    pieces.swap(left);
}
