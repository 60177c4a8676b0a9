/*
 * Maps a face name, weight and slant to a font file through fontconfig and remembers the answer.
 * locate_font looks in the map first; on a miss, match builds a pattern, has fontconfig sort the
 * fonts by closeness, and takes the first that choice_of accepts as scalable. The configuration is
 * loaded once, on first use, and one mutex guards both the map and the search. Each new answer is
 * reported through font_log, which writes to the hook or to stderr.
 */
#include "host/font_locator.h"

#include "host/text.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>
#include <tuple>

namespace host {

namespace {

std::atomic<FontLogHook> s_log_hook { nullptr };

// The static's initialiser runs once, even with several threads. If loading fails, the null result
// is kept for the process and match finds nothing.
FcConfig* configuration()
{
    static FcConfig* s_config = [] {
        FcConfig* config = FcInitLoadConfigAndFonts();
        std::error_code error;
        // The overload with an error code does not throw, so a missing folder just leaves the
        // system's fonts.
        if (config && std::filesystem::is_directory(wine_font_folder, error))
            FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(wine_font_folder));
        return config;
    }();
    return s_config;
}

using ChoiceKey = std::tuple<std::u16string, bool, bool>;

std::mutex s_mutex;
std::map<ChoiceKey, std::optional<FontChoice>> s_choices;

// A font without a scalable outline or a file is refused. The other properties are optional and
// keep their defaults when absent. The strings belong to the pattern, so they are copied into the
// choice before the caller frees it.
std::optional<FontChoice> choice_of(FcPattern* font)
{
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
        return std::nullopt;
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    FontChoice choice;
    choice.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch)
        choice.index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
        choice.family = reinterpret_cast<const char*>(family);
    int weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch)
        choice.bold = weight >= FC_WEIGHT_DEMIBOLD;
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch)
        choice.italic = slant != FC_SLANT_ROMAN;
    return choice;
}

std::optional<FontChoice> match(std::u16string_view face, bool bold, bool italic)
{
    FcConfig* config = configuration();
    if (!config)
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    std::string family = to_utf8(face.empty() ? std::u16string_view(u"Tahoma") : face);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to come before the sort: they add the configured aliases and
    // fallback families and fill in the properties left unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // The best match may be a bitmap font (Wine ships .fon files beside its
    // outlines); the sorted list yields the closest one we can scale.
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(config, pattern, FcTrue, nullptr, &result);
    std::optional<FontChoice> choice;
    if (fonts) {
        for (int i = 0; i < fonts->nfont && !choice; ++i)
            choice = choice_of(fonts->fonts[i]);
        // The choice holds its own copies, so the set can go now.
        FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
    return choice;
}

}

std::optional<FontChoice> locate_font(std::u16string_view face, int weight, bool italic)
{
    // Only two weights are told apart: 400 and 0 ask for regular, 600 and 700 for bold. Weights on
    // the same side share one entry in the map.
    bool bold = weight >= 600;
    ChoiceKey key { lower(face), bold, italic };
    // Held through the search and the log call, so two threads do not search for the same face
    // twice. A log hook must therefore not call locate_font, which would lock the same mutex
    // again.
    std::lock_guard lock(s_mutex);
    auto known = s_choices.find(key);
    if (known != s_choices.end())
        return known->second;

    std::optional<FontChoice> choice = match(face, bold, italic);
    std::string line = "font: \"" + to_utf8(face) + "\"" + (bold ? " bold" : "") + (italic ? " italic" : "");
    if (choice)
        line += " -> " + choice->file + " (" + choice->family + ")";
    else
        line += " -> no scalable font found";
    font_log(line);
    // A failed search is stored too, so a face without a match is neither searched for nor logged
    // again.
    s_choices.emplace(std::move(key), choice);
    return choice;
}

void set_font_log_hook(FontLogHook hook)
{
    s_log_hook = hook;
}

void font_log(std::string_view line)
{
    // Loaded once, so the pointer tested is the one called even if another thread changes the
    // hook.
    if (FontLogHook hook = s_log_hook.load()) {
        hook(line);
        return;
    }
    // A string_view need not end in a zero, so the length is passed along.
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

}
