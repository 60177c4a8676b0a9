#pragma once
#include "draw/picture.h"
#include "draw/picture_ref.h"

#include <string_view>

// Loads the 16-bit bitmap `name` + ".bmp" (name is a full path without the
// extension; a folder macro is allowed). On success the new BitmapPicture
// also goes into `slot` and the reference covers the whole picture as its
// middle. A file that is missing, too short, not 16 bits per pixel, or
// whose size is zero, negative or more than the file holds gives the
// default reference and the log line "load_565 <name> is not 16bit bitmap".
PictureRef load_565(std::u16string_view name, RefPtr<Picture>& slot);
