#pragma once
#include <optional>
#include <string>
#include <string_view>

// Finding the file of a font face, as the phone's font mapper does for a
// logical font: by family name, weight and slant, through fontconfig. The
// phone's own faces come from Wine's fonts (/usr/share/wine/fonts, Tahoma
// among them), a folder fontconfig does not search by itself, so it is
// added to the configuration; a face that is not installed gets the closest
// scalable match. Each choice is told once, through the font log.
namespace host {

struct FontChoice {
    std::string file;
    int index = 0; // the face within the file
    std::string family; // the family of the chosen file, UTF-8
    bool bold = false; // the file's own weight is bold or heavier
    bool italic = false; // the file's own slant is italic or oblique
};

// weight: 100..900 as in a logical font (400 normal, 700 bold); 0 is normal.
// nullopt when fontconfig knows no scalable font at all.
std::optional<FontChoice> locate_font(std::u16string_view face, int weight, bool italic);

// The folder of Wine's fonts, searched besides the system's.
constexpr const char* wine_font_folder = "/usr/share/wine/fonts";

// Host-side lines of the font engine (which file a face maps to, faces that
// cannot be opened). They go to stderr unless a hook takes them.
using FontLogHook = void (*)(std::string_view line);
void set_font_log_hook(FontLogHook hook);
void font_log(std::string_view line);

}
