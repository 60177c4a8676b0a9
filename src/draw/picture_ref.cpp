/*
 * Draws a reference by passing its slice geometry to its picture.
 */
#include "draw/picture_ref.h"

void draw_ref(const PictureRef& ref, DrawTarget& target, Point pos, Point size, const SpanOp& op)
{
    // A moved-from reference holds null; a default one holds EmptyPicture.
    if (!ref.picture)
        return;
    ref.picture->draw(target, pos, size, ref.start, ref.mid_start, ref.mid_end, ref.end, ref.flag, ref.shift, op);
}
