/*
 * Maps the phone user's language identifier to an upper-case English name. The readable list of
 * pairs is spread at compile time over an array indexed by identifier, so a lookup is one bounds
 * check and one access. The system's identifier is first masked down to its primary part, which
 * the lookup expects.
 */
#include "lang/language_name.h"

#include "host/locale.h"

#include <array>

namespace {

struct NamedLanguage {
    uint16_t id;
    const char16_t* name;
};

// The order of the pairs does not matter, but each identifier must be below the slot count: a
// larger one would index past the array and stop the build. Identifiers left out, such as 0x17,
// get an empty name.
constexpr NamedLanguage s_named_languages[] = {
    { 0x01, u"ARABIC" },
    { 0x02, u"BULGARIAN" },
    { 0x03, u"CATALAN" },
    { 0x04, u"CHINESE" },
    { 0x05, u"CZECH" },
    { 0x06, u"DANISH" },
    { 0x07, u"GERMAN" },
    { 0x08, u"GREEK" },
    { 0x09, u"ENGLISH" },
    { 0x0A, u"SPANISH" },
    { 0x0B, u"FINNISH" },
    { 0x0C, u"FRENCH" },
    { 0x0D, u"HEBREW" },
    { 0x0E, u"HUNGARIAN" },
    { 0x0F, u"ICELANDIC" },
    { 0x10, u"ITALIAN" },
    { 0x11, u"JAPANESE" },
    { 0x12, u"KOREAN" },
    { 0x13, u"DUTCH" },
    { 0x14, u"NORWEGIAN" },
    { 0x15, u"POLISH" },
    { 0x16, u"PORTUGUESE" },
    { 0x18, u"ROMANIAN" },
    { 0x19, u"RUSSIAN" },
    { 0x1A, u"CROATIAN" },
    { 0x1B, u"SLOVAK" },
    { 0x1C, u"ALBANIAN" },
    { 0x1D, u"SWEDISH" },
    { 0x1E, u"THAI" },
    { 0x1F, u"TURKISH" },
    { 0x20, u"URDU" },
    { 0x21, u"INDONESIAN" },
    { 0x22, u"UKRAINIAN" },
    { 0x23, u"BYELORUSSIAN" },
    { 0x24, u"SLOVENIAN" },
    { 0x25, u"ESTONIAN" },
    { 0x26, u"LATVIAN" },
    { 0x27, u"LITHUANIAN" },
    { 0x29, u"PERSIAN" },
    { 0x2A, u"VIETNAMESE" },
    { 0x2B, u"ARMENIAN" },
    { 0x2C, u"AZERBAIJANI" },
    { 0x2D, u"BASQUE" },
    { 0x2F, u"MACEDONIAN" },
    { 0x36, u"AFRIKAANS" },
    { 0x37, u"GEORGIAN" },
    { 0x38, u"FAROESE" },
    { 0x39, u"HINDI" },
    { 0x3E, u"MALAY" },
    { 0x3F, u"KAZAKH" },
    { 0x41, u"SWAHILI" },
    { 0x43, u"UZBEK" },
    { 0x44, u"TATAR" },
    { 0x45, u"BENGALI" },
    { 0x46, u"PUNJABI" },
    { 0x47, u"GUJARATI" },
    { 0x48, u"ORIYA" },
    { 0x49, u"TAMIL" },
    { 0x4A, u"TELUGU" },
    { 0x4B, u"KANNADA" },
    { 0x4C, u"MALAYALAM" },
    { 0x4D, u"ASSAMESE" },
    { 0x4E, u"MARATHI" },
    { 0x4F, u"SANSKRIT" },
    { 0x59, u"SINDHI" },
    { 0x60, u"KASHMIRI" },
    { 0x61, u"NEPALI" },
};

// The highest identifier in the list plus one: 0x61 is 97, so 98 slots.
constexpr size_t s_slot_count = 98;

// One slot per primary language identifier from 0 to 0x61.
constexpr std::array<std::u16string_view, s_slot_count> make_slots()
{
    // The braces make every slot an empty view, which is what marks an identifier without a name.
    std::array<std::u16string_view, s_slot_count> slots {};
    for (const NamedLanguage& language : s_named_languages)
        slots[language.id] = language.name;
    return slots;
}

constexpr std::array<std::u16string_view, s_slot_count> s_slots = make_slots();

// Drops the sublanguage in the upper bits: 0x0407 and 0x0C07 both become 0x07, GERMAN.
constexpr uint16_t s_primary_language_mask = 0x3FF;

}

std::u16string_view language_name(uint16_t primary_language)
{
    // The mask lets values up to 0x3FF through, far beyond the last slot.
    if (primary_language >= s_slots.size())
        return {};
    return s_slots[primary_language];
}

std::u16string system_language_name()
{
    return std::u16string(language_name(host::user_default_lang_id() & s_primary_language_mask));
}
