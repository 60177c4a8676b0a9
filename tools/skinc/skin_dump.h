#pragma once
#include "artwork.h"
#include "skin/skin_image.h"

#include <optional>
#include <string>
#include <vector>

// A loaded skin printed as source text that compiles back to the same skin.
// sizes[i] is picture i's size when its bitmap was found; with it a picture
// attribute prints as the whole picture or by its borders where it can,
// otherwise by its four corners.
std::string dump_skin(
    const SkinImage& image, const std::vector<std::optional<ArtworkSize>>& sizes, const std::string& title);
