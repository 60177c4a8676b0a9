#include "host/font_engine.h"

#include "host/faults.h"
#include "host/font_locator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ft2build.h>
#include <map>
#include <mutex>
#include <unordered_map>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace host {

namespace {

std::atomic<uint64_t> s_extent_calls { 0 };
std::atomic<uint64_t> s_faces_opened { 0 };

constexpr int max_em_pixels = 2048;

// FreeType wants face creation and destruction serialised per library.
std::mutex s_library_mutex;

FT_Library library()
{
    static FT_Library s_library = [] {
        FT_Library created = nullptr;
        if (FT_Init_FreeType(&created) != 0)
            return FT_Library(nullptr);
        return created;
    }();
    return s_library;
}

// The em size in pixels for a logical font height.
int em_pixels(FT_Face face, int height)
{
    if (height < 0)
        return -height;
    if (height == 0)
        return 16;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int cell = 0;
    if (os2)
        cell = int(os2->usWinAscent) + int(os2->usWinDescent);
    if (cell <= 0)
        cell = face->ascender - face->descender;
    if (cell <= 0 || face->units_per_EM == 0)
        return height;
    int em = int(std::lround(double(height) * face->units_per_EM / cell));
    return em > 0 ? em : 1;
}

int scaled(int units, int pixels, int units_per_em)
{
    return int(std::lround(double(units) * pixels / units_per_em));
}

// One FreeType face per font file, shared by every font made from it: opening
// a face parses the file's tables, which the skins' dozen fonts of two files
// would otherwise do a dozen times. The faces of the last few files stay
// open after their last font goes, so a skin loaded again (a new language,
// a turned screen) finds them open. Each font keeps its own size on the
// face; the glyph slot, the active size and the transform belong to the
// face, so a font works on it under its lock.
struct SharedFace {
    FT_Face face = nullptr;
    std::mutex mutex;

    ~SharedFace()
    {
        if (!face)
            return;
        std::lock_guard lock(s_library_mutex);
        FT_Done_Face(face);
    }
};

// How many faces stay open with no font using them.
constexpr size_t s_kept_faces = 8;

// The faces last asked for, newest last; under the library lock. Answers
// the one that no longer fits, which the caller lets go after the lock (a
// face is closed under it).
std::shared_ptr<SharedFace> keep_face(
    std::vector<std::shared_ptr<SharedFace>>& kept, const std::shared_ptr<SharedFace>& face)
{
    std::erase(kept, face);
    std::shared_ptr<SharedFace> dropped;
    if (kept.size() == s_kept_faces) {
        dropped = std::move(kept.front());
        kept.erase(kept.begin());
    }
    kept.push_back(face);
    return dropped;
}

// Under the library lock.
std::vector<std::shared_ptr<SharedFace>>& kept_faces()
{
    static std::vector<std::shared_ptr<SharedFace>> s_kept;
    return s_kept;
}

std::shared_ptr<SharedFace> open_face(const std::string& file, int index)
{
    static std::map<std::pair<std::string, int>, std::weak_ptr<SharedFace>> s_faces;
    std::vector<std::shared_ptr<SharedFace>>& s_kept = kept_faces();
    // Declared before the lock, so that a face evicted from the kept ones
    // is closed after the lock is released (closing takes the lock).
    std::shared_ptr<SharedFace> dropped;
    std::lock_guard lock(s_library_mutex);
    std::erase_if(s_faces, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<SharedFace>& slot = s_faces[{ file, index }];
    if (std::shared_ptr<SharedFace> open = slot.lock()) {
        dropped = keep_face(s_kept, open);
        return open;
    }
    auto shared = std::make_shared<SharedFace>();
    if (FT_New_Face(library(), file.c_str(), index, &shared->face) != 0) {
        shared->face = nullptr;
        return nullptr;
    }
    s_faces_opened.fetch_add(1);
    slot = shared;
    dropped = keep_face(s_kept, shared);
    return shared;
}

// The slant of the phone's synthesised italics: about 12 degrees.
FT_Matrix s_shear { 0x10000, 0x0366A, 0, 0x10000 };

}

struct Font::Impl {
    std::shared_ptr<SharedFace> shared;
    FT_Size size = nullptr;
    std::string file;
    bool synthetic_bold = false;
    bool synthetic_italic = false;
    int em = 0;
    TextMetrics metrics;
    int underline_offset = 0;
    int underline_thickness = 1;
    // A glyph that was only measured keeps its hinted outline instead of
    // its pixels: most of the texts a start lays out are not drawn, and the
    // pixels are made from the outline when one is.
    struct Entry {
        Glyph glyph;
        FT_Glyph outline = nullptr;
    };
    std::unordered_map<char32_t, Entry> glyphs;

    ~Impl()
    {
        for (auto& [code, entry] : glyphs)
            FT_Done_Glyph(entry.outline);
        if (!size)
            return;
        std::lock_guard lock(shared->mutex);
        FT_Done_Size(size);
    }

    // Makes this font's size and slant the face's; under the face's lock.
    void select()
    {
        FT_Activate_Size(size);
        FT_Set_Transform(shared->face, synthetic_italic ? &s_shear : nullptr, nullptr);
    }

    void measure();
    // Loads a glyph with its advance; its pixels too unless `outline_only`.
    Entry load(char32_t code, bool outline_only);
    // The pixels of a glyph that has only its outline so far.
    void rasterise(Entry& entry);
};

void Font::Impl::measure()
{
    FT_Face face = shared->face;
    int upem = face->units_per_EM ? face->units_per_EM : 2048;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The phone's font engine measures a line by the Windows ascent and
    // descent of the face; other faces fall back to their horizontal header.
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        metrics.ascent = scaled(os2->usWinAscent, em, upem);
        metrics.descent = scaled(os2->usWinDescent, em, upem);
        metrics.average_char_width = scaled(os2->xAvgCharWidth, em, upem);
    } else {
        metrics.ascent = scaled(face->ascender, em, upem);
        metrics.descent = scaled(-face->descender, em, upem);
        metrics.average_char_width = em / 2;
    }
    metrics.height = metrics.ascent + metrics.descent;
    metrics.internal_leading = metrics.height - em;
    metrics.max_char_width = int((face->size->metrics.max_advance + 32) >> 6);
    underline_offset = std::max(1, scaled(-face->underline_position, em, upem));
    underline_thickness = std::max(1, scaled(face->underline_thickness, em, upem));
    if (synthetic_bold)
        underline_thickness += em >= 24 ? 1 : 0;
}

namespace {

void copy_pixels(const FT_Bitmap& bitmap, int left, int top, Glyph& glyph)
{
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
        return;
    glyph.left = left;
    glyph.top = top;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.pitch = (glyph.width + glyph_block - 1) / glyph_block * glyph_block;
    glyph.coverage.assign(size_t(glyph.pitch) * glyph.rows, 0);
    for (int y = 0; y < glyph.rows; ++y) {
        const unsigned char* row = bitmap.pitch >= 0 ? bitmap.buffer + ptrdiff_t(y) * bitmap.pitch
                                                     : bitmap.buffer + ptrdiff_t(glyph.rows - 1 - y) * -bitmap.pitch;
        std::memcpy(&glyph.coverage[size_t(y) * glyph.pitch], row, size_t(glyph.width));
    }
}

}

Font::Impl::Entry Font::Impl::load(char32_t code, bool outline_only)
{
    Entry entry;
    if (is_control(code))
        return entry;
    std::lock_guard lock(shared->mutex);
    select();
    FT_Face face = shared->face;
    FT_UInt index = FT_Get_Char_Index(face, code);
    // Outlines only: the embedded bitmaps of small sizes are not antialiased.
    const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face, index, flags) != 0 && FT_Load_Glyph(face, 0, flags) != 0)
        return entry;
    FT_GlyphSlot slot = face->glyph;
    if (synthetic_bold)
        FT_GlyphSlot_Embolden(slot);
    entry.glyph.advance = int((slot->advance.x + 32) >> 6);
    // The outline as hinted, slanted and emboldened here: rasterised later
    // it gives the very pixels the slot would now.
    if (outline_only && FT_Get_Glyph(slot, &entry.outline) == 0)
        return entry;
    entry.outline = nullptr;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0)
        copy_pixels(slot->bitmap, slot->bitmap_left, slot->bitmap_top, entry.glyph);
    return entry;
}

void Font::Impl::rasterise(Entry& entry)
{
    std::lock_guard lock(shared->mutex);
    if (FT_Glyph_To_Bitmap(&entry.outline, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(entry.outline);
        copy_pixels(bitmap->bitmap, bitmap->left, bitmap->top, entry.glyph);
    }
    FT_Done_Glyph(entry.outline);
    entry.outline = nullptr;
}

std::unique_ptr<Font> Font::create(const LogFont& requested)
{
    if (should_fail("font.create"))
        return nullptr;
    LogFont log_font = requested;
    if (log_font.face.size() > 31)
        log_font.face.resize(31);
    int weight = log_font.weight > 0 ? log_font.weight : FW_NORMAL;
    std::optional<FontChoice> choice = locate_font(log_font.face, weight, log_font.italic);
    if (!choice || !library())
        return nullptr;

    auto impl = std::make_unique<Impl>();
    impl->shared = open_face(choice->file, choice->index);
    if (!impl->shared) {
        font_log("font: cannot open " + choice->file);
        return nullptr;
    }
    FT_Face face = impl->shared->face;
    if (!FT_IS_SCALABLE(face))
        return nullptr;
    impl->file = choice->file;
    impl->synthetic_bold = weight >= 600 && !choice->bold;
    impl->synthetic_italic = log_font.italic && !choice->italic;
    impl->em = em_pixels(face, log_font.height);
    // A skin may ask for any size; glyphs this large would not fit in memory
    // and no screen of the phone could show one.
    if (impl->em > max_em_pixels)
        return nullptr;
    std::lock_guard lock(impl->shared->mutex);
    if (FT_New_Size(face, &impl->size) != 0) {
        impl->size = nullptr;
        return nullptr;
    }
    impl->select();
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(impl->em)) != 0)
        return nullptr;
    impl->measure();
    return std::unique_ptr<Font>(new Font(log_font, std::move(impl)));
}

void Font::close_unused_faces()
{
    std::vector<std::shared_ptr<SharedFace>> closing;
    {
        std::lock_guard lock(s_library_mutex);
        closing.swap(kept_faces());
    }
}

Font* Font::stock()
{
    static std::unique_ptr<Font> s_stock = [] {
        LogFont log_font;
        log_font.height = -12;
        log_font.face = u"Tahoma";
        return create(log_font);
    }();
    return s_stock.get();
}

Font::Font(const LogFont& log_font, std::unique_ptr<Impl> impl)
    : m_log_font(log_font)
    , m_impl(std::move(impl))
{
}

Font::~Font() = default;

const std::string& Font::file() const
{
    return m_impl->file;
}
bool Font::synthetic_bold() const
{
    return m_impl->synthetic_bold;
}
bool Font::synthetic_italic() const
{
    return m_impl->synthetic_italic;
}
int Font::underline_offset() const
{
    return m_impl->underline_offset;
}
int Font::underline_thickness() const
{
    return m_impl->underline_thickness;
}

bool Font::metrics(TextMetrics& metrics) const
{
    if (should_fail("font.metrics"))
        return false;
    metrics = m_impl->metrics;
    return true;
}

const Glyph& Font::glyph(char32_t code)
{
    auto found = m_impl->glyphs.find(code);
    if (found == m_impl->glyphs.end())
        return m_impl->glyphs.emplace(code, m_impl->load(code, false)).first->second.glyph;
    if (found->second.outline)
        m_impl->rasterise(found->second);
    return found->second.glyph;
}

int Font::advance(char32_t code)
{
    auto found = m_impl->glyphs.find(code);
    if (found == m_impl->glyphs.end())
        found = m_impl->glyphs.emplace(code, m_impl->load(code, true)).first;
    return found->second.glyph.advance;
}

int Font::text_width(std::u16string_view text)
{
    int width = 0;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        width += advance(code_point_at(text, i, units));
        i += units;
    }
    return width;
}

bool Font::extents(std::u16string_view text, std::vector<int>& extents)
{
    ++s_extent_calls;
    if (should_fail("font.extents"))
        return false;
    extents.resize(text.size());
    int width = 0;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        width += advance(code_point_at(text, i, units));
        for (size_t k = 0; k < units; ++k)
            extents[i + k] = width;
        i += units;
    }
    return true;
}

uint64_t text_extent_calls()
{
    return s_extent_calls.load();
}

uint64_t font_faces_opened()
{
    return s_faces_opened.load();
}

char32_t code_point_at(std::u16string_view text, size_t index, size_t& units)
{
    units = 1;
    char16_t unit = text[index];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit <= 0xDBFF && index + 1 < text.size()) {
        char16_t low = text[index + 1];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            units = 2;
            return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
        }
    }
    return 0xFFFD;
}

bool is_control(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

}
