/*
 * Measures and draws text with one engine font. Measuring adds up widths cached per UTF-16 unit
 * and asks the engine only for units not seen before. Drawing ends in render(), which copies the
 * target's pixels to a shared scratch surface, lets the engine write the text over them and copies
 * the visible part back; the ellipsis variants first shorten the text by measuring it. NullFont
 * offers the same interface with empty measurements.
 */
#include "draw/font_rep.h"

#include "core/log.h"
#include "draw/blit.h"
#include "draw/span_ops.h"
#include "host/clock.h"
#include "host/display_kit.h"

namespace {

constexpr char16_t ellipsis = u'\u2026';

// The one surface the font engine draws into. It only grows, so drawing
// in steady state allocates nothing; it lives as long as the program.
host::DcSurface* scratch_surface(Point size)
{
    static std::unique_ptr<host::DcSurface> s_scratch;
    if (s_scratch && s_scratch->width() >= size.x && s_scratch->height() >= size.y)
        return s_scratch.get();
    // The old surface goes before the new one is made, so a pointer from an earlier call must not
    // be kept. If creation fails the static stays null, the caller gets null and the next call
    // tries again.
    s_scratch.reset();
    s_scratch = host::create_dc_surface(size.x, size.y);
    return s_scratch.get();
}

uint32_t colorref(Colour colour)
{
    return host::rgb(colour.red, colour.green, colour.blue);
}

uint32_t alignment_flags(HAlign halign, VAlign valign)
{
    return halign_flags(halign) | valign_flags(valign);
}

constexpr uint32_t ellipsis_flags = host::DT_END_ELLIPSIS | host::DT_WORD_ELLIPSIS;

struct LengthBounds {
    size_t lo = 0;
    size_t hi = 0;
};

// Bisects the lengths 0 to `count` for where `too_wide` turns true: `lo` ends
// as the longest length seen to fit, `hi` as the shortest seen too wide (each
// stays at its end of the range when no length was seen so).
template<typename TooWide> LengthBounds bisect_length(size_t count, TooWide too_wide)
{
    // With 4 units of which 2 fit, the middle 2 fits (lo 2), 3 is too wide (hi 3), then 2 comes up
    // again and ends the loop with 2 and 3. The full `count` is not tested unless it is 0, so
    // callers check the whole text themselves first.
    LengthBounds bounds { 0, count };
    for (;;) {
        size_t mid = (bounds.lo + bounds.hi) / 2;
        if (too_wide(mid)) {
            if (bounds.hi == mid)
                break;
            bounds.hi = mid;
        } else {
            if (bounds.lo == mid)
                break;
            bounds.lo = mid;
        }
    }
    return bounds;
}

}

FontRep::FontRep(const FontDesc& desc)
    : m_desc(desc)
{
    uint32_t started = host::tick_count();
    host::LogFont log_font;
    log_font.height = desc.logical_height();
    log_font.weight = desc.bold ? host::FW_BOLD : host::FW_NORMAL;
    log_font.italic = desc.italic;
    log_font.underline = desc.underline;
    // The logical font holds 32 units with the terminator.
    log_font.face = desc.face.substr(0, 31);

    host::DeviceContext screen;
    log() << "dpiy=" << int32_t(screen.vertical_dpi()) << " log_font.lfHeight=" << log_font.height << "}\n";
    m_font = host::Font::create(log_font);
    if (!m_font)
        log() << "ERROR: FontRep::FontRep() Failed to create font\n";
    log() << "Creating font: {" << std::u16string_view(desc.face)
          << "} elapsed=" << double(host::tick_count() - started) / 1000.0 << "\n";

    // Metrics belong to the selected font, so it must be selected before they are read. If the
    // query fails, height and descent keep their initial values.
    screen.select_font(m_font.get());
    host::TextMetrics metrics;
    if (screen.text_metrics(metrics)) {
        m_height = metrics.height;
        m_descent = metrics.descent;
    }
    m_missing.reserve(100);
    m_extents.reserve(100);
    m_text_widths.reserve(100);
    // Registration hands out `this`, so the destructor has to take it back; m_listening records
    // that there is something to remove.
    host::add_orientation_listener(this);
    m_listening = true;
}

// Creates no engine font and does not register for orientation changes.
FontRep::FontRep(NoFont)
    : m_height(0)
{
}

FontRep::~FontRep()
{
    if (m_listening)
        host::remove_orientation_listener(this);
}

RefPtr<FontRep> create_font(const FontDesc& desc)
{
    return RefPtr<FontRep>(new FontRep(desc));
}

// Returns the full width of the text even when max_width is exceeded; the limit affects fit_count
// alone. Empty text gives a zero size, height included, after the outputs have been set.
Point FontRep::measure(
    std::u16string_view text, int32_t max_width, int32_t* fit_count, int32_t* descent, std::vector<int32_t>* positions)
{
    if (descent)
        *descent = m_descent;
    if (positions)
        positions->clear();
    if (fit_count)
        *fit_count = 0;
    if (text.empty())
        return {};

    // Widths from the cache; the missing units go to the engine in one call.
    m_text_widths.assign(text.size(), 0);
    m_missing.clear();
    m_missing_at.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        auto known = m_widths.find(text[i]);
        if (known != m_widths.end()) {
            m_text_widths[i] = known->second;
            continue;
        }
        // A unit that occurs twice before it is cached is queued twice; m_missing_at remembers
        // which place in the text each queued unit came from.
        m_missing.push_back(text[i]);
        m_missing_at.push_back(i);
    }
    if (!m_missing.empty()) {
        host::DeviceContext screen;
        screen.select_font(m_font.get());
        // A failed query leaves the widths 0 and the cache unchanged, so the
        // next measurement asks again.
        if (screen.text_extents(m_missing, m_extents)) {
            for (size_t j = 0; j < m_missing.size(); ++j) {
                // The extents are running totals over the queued units, so each width is the
                // difference from the one before: 7, 12, 20 give 7, 5 and 8.
                int32_t width = m_extents[j] - (j ? m_extents[j - 1] : 0);
                m_widths[m_missing[j]] = width;
                m_text_widths[m_missing_at[j]] = width;
            }
        }
    }

    int32_t total = 0;
    bool fitted = false;
    if (positions)
        positions->reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        total += m_text_widths[i];
        if (positions)
            positions->push_back(total);
        // Widths 7, 5 and 8 with max_width 12 total 7, 12 and 20, so the count is 2: an exact fit
        // still counts. Only the first overrun is recorded, and a max_width of 0 or less means no
        // limit.
        if (fit_count && !fitted && max_width > 0 && total > max_width) {
            *fit_count = int32_t(i);
            fitted = true;
        }
    }
    if (fit_count && !fitted)
        *fit_count = int32_t(text.size());
    return { total, m_height };
}

Point FontRep::measure_box(std::u16string_view text)
{
    host::DeviceContext screen;
    screen.select_font(m_font.get());
    host::Rect rect { 0, 0, 1, 1 };
    // DT_CALCRECT makes the engine size the rectangle without drawing. Empty text is given width 0
    // explicitly, so the starting right edge of 1 cannot be returned as a width.
    int height = screen.draw_text(text, rect, host::DT_NOPREFIX | host::DT_CALCRECT | host::DT_VCENTER);
    return { text.empty() ? 0 : rect.right, height };
}

void FontRep::draw_text(DrawTarget& target, Colour colour, std::u16string_view text, Point pos, Point size,
    HAlign halign, VAlign valign, bool wrap, Point clip_pos, Point clip_size)
{
    // DT_NOPREFIX makes an ampersand print as itself instead of underlining the next character.
    uint32_t flags = alignment_flags(halign, valign) | host::DT_NOPREFIX | ellipsis_flags
        | (wrap ? host::DT_WORDBREAK : host::DT_SINGLELINE);
    render(target, colour, text, pos, size, flags, clip_pos, clip_size);
}

void FontRep::draw_text_end_ellipsis(DrawTarget& target, Colour colour, std::u16string_view text, Point pos, Point size,
    HAlign halign, VAlign valign, Point clip_pos, Point clip_size)
{
    uint32_t flags = alignment_flags(halign, valign) | host::DT_NOPREFIX | ellipsis_flags;
    if (text.empty() || width_of(text) <= size.x) {
        render(target, colour, text, pos, size, flags, clip_pos, clip_size);
        return;
    }
    int32_t e = width_of(std::u16string_view(&ellipsis, 1));
    // The ellipsis is counted in the test. With units and ellipsis 10 wide and a box of 50, length
    // 3 needs 40 and passes while 4 needs 50 and fails, so 3 units are kept. A box too narrow for
    // any unit leaves the ellipsis alone.
    size_t lo
        = bisect_length(text.size(), [&](size_t length) { return width_of(text.substr(0, length)) + e >= size.x; }).lo;
    std::u16string cut(text.substr(0, lo));
    cut.push_back(ellipsis);
    render(target, colour, cut, pos, size, flags, clip_pos, clip_size);
}

void FontRep::draw_text_start_ellipsis(DrawTarget& target, Colour colour, std::u16string_view text, Point pos,
    Point size, HAlign halign, VAlign valign, Point clip_pos, Point clip_size)
{
    uint32_t flags = alignment_flags(halign, valign) | host::DT_NOPREFIX | ellipsis_flags;
    if (text.empty() || width_of(text) < size.x) {
        render(target, colour, text, pos, size, flags, clip_pos, clip_size);
        return;
    }
    int32_t e = width_of(std::u16string_view(&ellipsis, 1));
    // Lengths count from the end of the text here. With units and ellipsis 10 wide and a box of
    // 50, length 2 tests as 40 and passes, 3 tests as 50 and fails; hi is 3, and the result is 30
    // + 10 = 40 wide.
    size_t hi = bisect_length(text.size(), [&](size_t length) {
        return width_of(text.substr(text.size() - length)) + 2 * e >= size.x;
    }).hi;
    // One unit more than the longest suffix that passed; the doubled
    // ellipsis margin above makes up for it.
    std::u16string cut(1, ellipsis);
    cut.append(text.substr(text.size() - hi));
    render(target, colour, cut, pos, size, flags, clip_pos, clip_size);
}

// Lays the text out in the full box on the scratch surface but copies only the part of the box
// that lies on the target. x, y, w and h describe that part on the target, ox and oy where it
// starts inside the box.
void FontRep::render(DrawTarget& target, Colour colour, std::u16string_view text, Point pos, Point size, uint32_t flags,
    Point clip_pos, Point clip_size)
{
    host::PixelSurface* surface = target.surface();
    if (text.empty() || !surface || size.x <= 0 || size.y <= 0)
        return;

    // The visible part of the box; a box cut on the left or at the top is
    // cut, not moved, so the text keeps its place.
    int32_t x = pos.x, y = pos.y, w = size.x, h = size.y, ox = 0, oy = 0;
    // A box at x -20 with width 100 becomes ox 20, w 80 and x 0, so the first 20 columns of the
    // text are left out.
    if (x < 0) {
        ox = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        oy = -y;
        h += y;
        y = 0;
    }
    if (int64_t(x) + w > surface->width())
        w = surface->width() - x;
    if (int64_t(y) + h > surface->height())
        h = surface->height() - y;
    if (w <= 0 || h <= 0)
        return;

    host::DcSurface* scratch = scratch_surface(size);
    if (!scratch)
        return;
    // The background has to be there before the text: in TRANSPARENT mode the engine leaves it
    // standing around the glyphs, and the copy back takes it along.
    blit(*scratch, ox, oy, w, h, *surface, x, y, 0, 0, size.x, size.y, CopyOp());

    host::DeviceContext& dc = scratch->dc();
    uint32_t old_colour = dc.set_text_color(colorref(colour));
    // The scratch context is shared by all fonts, so colour, font and mode are put back
    // afterwards. Leaving this font selected would tie the context to an object that may be
    // destroyed before the next draw.
    host::Font* old_font = m_font ? dc.select_font(m_font.get()) : nullptr;
    int old_mode = dc.set_bk_mode(host::TRANSPARENT);
    host::Rect box { 0, 0, size.x, size.y };
    dc.draw_text(text, box, flags);
    dc.set_text_color(old_colour);
    if (m_font)
        dc.select_font(old_font);
    dc.set_bk_mode(old_mode);

    // A position or size of (-1, -1) means the box's own; each is replaced separately, so a caller
    // may give just one of them.
    if (clip_pos == Point { -1, -1 })
        clip_pos = pos;
    if (clip_size == Point { -1, -1 })
        clip_size = size;
    blit(*surface, x, y, w, h, *scratch, ox, oy, clip_pos.x, clip_pos.y, clip_pos.x + clip_size.x,
        clip_pos.y + clip_size.y, TextMarkOp());
}

const RefPtr<FontRep>& NullFont::instance()
{
    // The reference is allocated and never deleted, so the shared instance is still valid while
    // other static objects are destroyed at exit.
    static const RefPtr<FontRep>* s_instance = new RefPtr<FontRep>(new NullFont);
    return *s_instance;
}

Point NullFont::measure(
    std::u16string_view, int32_t, int32_t* fit_count, int32_t* descent, std::vector<int32_t>* positions)
{
    // Sets the optional outputs as FontRep::measure does for empty text, so callers never read
    // stale values.
    if (fit_count)
        *fit_count = 0;
    if (descent)
        *descent = 0;
    if (positions)
        positions->clear();
    return {};
}
