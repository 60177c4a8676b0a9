#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The phone's fonts (GDI's part): a font is made from a logical font (face,
// height, weight, italic, underline) and renders antialiased glyphs with
// FreeType at that pixel height. A weight or slant that the chosen file does
// not have is synthesised (emboldened outlines, a sheared slant). Rendered
// glyphs and their advances are cached in the font.
//
// Text is UTF-16: a surrogate pair is one glyph whose advance counts at its
// first unit; control characters have no glyph and no width.
//
// Faults (faults.h): font.create, font.metrics, font.extents.
namespace host {

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

struct LogFont {
    // < 0: the character height (em size) in pixels; > 0: the cell height
    // (ascent + descent); 0: a default height.
    int height = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    std::u16string face; // at most 31 units are used
};

struct TextMetrics {
    int height = 0; // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internal_leading = 0; // height - the em size
    int external_leading = 0;
    int average_char_width = 0;
    int max_char_width = 0;
};

// One rendered glyph: coverage 0..255, `width` bytes per row, placed with
// its top-left `left` pixels right of the pen and `top` pixels above the
// baseline.
// The pixels a glyph's rows are blended in at once.
constexpr int glyph_block = 8;

struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    // Rows of coverage `pitch` bytes apart; what lies past a row's width is
    // zero, so text drawing can blend a whole block of pixels at a time.
    int pitch = 0;
    std::vector<uint8_t> coverage;
};

class Font {
public:
    // None when no face can be found or opened, or for a character height
    // above 2048 pixels.
    static std::unique_ptr<Font> create(const LogFont& log_font);
    // The font a device context draws with while none is selected (the
    // system font: Tahoma at 9 points); none when it cannot be made.
    static Font* stock();
    // Closes the faces that stay open for later fonts but that no font
    // uses now; the next font of such a file opens it again.
    static void close_unused_faces();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const LogFont& log_font() const { return m_log_font; }
    // The file the face was taken from.
    const std::string& file() const;
    bool synthetic_bold() const;
    bool synthetic_italic() const;

    bool metrics(TextMetrics& metrics) const;

    // The advance in pixels of one code point (0 for control characters).
    int advance(char32_t code);
    const Glyph& glyph(char32_t code);
    // The sum of the advances, without counting as an extents query.
    int text_width(std::u16string_view text);

    // GetTextExtentExPoint: extents[i] = the width of text[0..i]. Every call
    // counts in text_extent_calls().
    bool extents(std::u16string_view text, std::vector<int>& extents);

    // Where the underline goes: its top in pixels below the baseline, and
    // its thickness (at least 1).
    int underline_offset() const;
    int underline_thickness() const;

private:
    struct Impl;
    explicit Font(const LogFont& log_font, std::unique_ptr<Impl> impl);

    LogFont m_log_font;
    std::unique_ptr<Impl> m_impl;
};

// How many extents queries all fonts answered since the process started.
uint64_t text_extent_calls();
// How many times a font file's face was opened (parsed) since the process
// started; a face still open for another font is not opened again.
uint64_t font_faces_opened();

// The code point that starts at text[index], and how many units it takes.
// A lone surrogate reads as U+FFFD.
char32_t code_point_at(std::u16string_view text, size_t index, size_t& units);
bool is_control(char32_t code);

}
