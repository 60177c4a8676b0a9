/*
 * Loads a skin file with its pictures, fonts and texts, and answers typed attribute lookups from
 * it. load_skin builds a second Properties, swaps its contents in once complete, then has each
 * listener rebuild. The skin image stores indexes into m_pictures, m_fonts and m_texts, so those
 * tables keep the image's order and are exchanged together with it. Translations and listeners
 * live outside that exchange and survive a reload.
 */
#include "skin/properties.h"

#include "core/disk_file.h"
#include "core/log.h"
#include "core/paths.h"
#include "draw/load_565.h"
#include "host/clock.h"

#include <algorithm>

namespace {

// Seconds since `since` on the tick count; the lap restarts.
double lap(uint32_t& since)
{
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
    // 0x200, so 512 ticks or 0.512 seconds.
    uint32_t now = host::tick_count();
    double seconds = double(now - since) / 1000.0;
    since = now;
    return seconds;
}

void log_record_sizes()
{
    struct Size {
        const char* label;
        int32_t bytes;
    };
    // These are fixed numbers for the log; nothing here is measured from a type of the program.
    static constexpr Size sizes[] = {
        { "sizeof(Node*4)=", 8 },
        { "sizeof(IntegerNode*4)=", 32 },
        { "sizeof(PointNode*4)=", 32 },
        { "sizeof(Node)=", 2 },
        { "sizeof(IntegerNode)=", 8 },
        { "IntegerNode::Size=", 8 },
        { "sizeof(PointNode)=", 8 },
        { "PointNode::Size=", 8 },
        { "sizeof(ColorNode)=", 8 },
        { "ColorNode::Size=", 8 },
        { "sizeof(StringNode)=", 4 },
        { "StringNode::Size=", 4 },
        { "sizeof(PictureNode)=", 20 },
        { "PictureNode::Size=", 20 },
    };
    for (const Size& size : sizes)
        log() << size.label << size.bytes << "\n";
}

// The whole file, or nothing when fewer bytes came than it holds. A file
// that cannot be opened counts as empty.
bool read_whole_file(std::u16string_view path, std::vector<uint8_t>& bytes)
{
    DiskFile file;
    int64_t size = file.open(path, FileMode::Read) ? file.size() : 0;
    // The clamp matters because a negative size cast to size_t would ask for a huge buffer. With
    // size 0 nothing is read and 0 == 0 reports success, so a file that cannot be opened is left
    // for the image loader to judge.
    bytes.assign(size_t(std::max<int64_t>(size, 0)), 0);
    size_t done = bytes.empty() ? 0 : file.read(bytes.data(), bytes.size());
    return done == bytes.size();
}

}

SkinListener::SkinListener(Properties& properties)
    : m_properties(properties)
{
    // The object joins the list before its derived part is constructed, so no reload may be sent
    // until construction has finished.
    m_properties.add_listener(this);
}

SkinListener::~SkinListener()
{
    m_properties.remove_listener(this);
}

Properties::~Properties() = default;

// Each early return leaves m_header false, which is the only sign of failure the caller gets. It
// is set last, after every part has loaded.
Properties::Properties(std::u16string_view path, const ScreenMetrics& metrics)
{
    log_record_sizes();
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) {
        log() << "Error: skin [" << path << "] failed to load\n";
        return;
    }
    if (m_image.load(std::move(bytes), path) != SkinImage::LoadResult::Loaded)
        return;
    // 192 dpi gives shift 1 and 191 gives 0. This must precede load_fonts_and_texts, which derives
    // the font scale from it.
    m_scale_shift = metrics.dpi >= 192 ? 1 : 0;
    uint32_t lap_start = host::tick_count();
    if (!load_pictures(path, lap_start))
        return;
    load_fonts_and_texts();
    log() << "PropertiesImpl::PropertiesImpl fonts create time=" << lap(lap_start) << "\n";
    m_header = true;
}

// lap_start is passed by reference so that each picture's lap starts where the last ended, and the
// caller's font timing starts after the final picture.
bool Properties::load_pictures(std::u16string_view path, uint32_t& lap_start)
{
    std::u16string folder = strip_separator(folder_part(path));
    std::vector<SkinPictureSize> sizes;
    for (uint32_t i = 0; i < m_image.picture_count(); ++i) {
        std::u16string name = m_image.picture_name(i);
        RefPtr<Picture> slot;
        PictureRef picture = load_565(folder + u"\\" + name, slot);
        // A size of zero both ways marks a failed load. One such picture refuses the whole skin;
        // skipping it would shift the index of every picture after it.
        Point size = picture.picture->size();
        if (size.x == 0 && size.y == 0) {
            log() << "PropertiesImpl::PropertiesImpl picture failed to load {" << name << "}\n";
            return false;
        }
        log() << "PropertiesImpl::PropertiesImpl picture load time=" << lap(lap_start) << " {" << name << "}\n";
        m_pictures.push_back(std::move(picture));
        sizes.push_back({ size.x, size.y });
    }
    // The slice corners can only be judged against the pictures' real sizes;
    // a skin whose corners reach outside a picture is refused like a missing
    // picture.
    return m_image.check_pictures(sizes, path);
}

void Properties::load_fonts_and_texts()
{
    for (uint32_t i = 0; i < m_image.font_count(); ++i) {
        FontDesc desc;
        // Shift 0 gives scale 1 and shift 1 gives scale 2.
        desc.scale = 1 << m_scale_shift;
        desc.read(m_image.font_description(i));
        m_fonts.push_back(create_font(desc));
    }
    for (uint32_t i = 0; i < m_image.text_count(); ++i)
        m_texts.push_back(m_image.plain_text(i));
}

bool Properties::load_skin(std::u16string_view path, const ScreenMetrics& metrics)
{
    log() << "Properties::load_skin 1\n";
    Properties loaded(path, metrics);
    log() << "Properties::load_skin 2\n";
    if (!loaded.m_header)
        return false;
    log() << "Properties::load_skin 3\n";
    // After the exchange `loaded` holds the previous skin and frees it only on return. Text views
    // taken from the old skin therefore stay valid while the listeners rebuild.
    exchange_skin(loaded);
    send_reload_skin();
    return true;
}

// The translations, the language path and the listeners stay with this set.
void Properties::exchange_skin(Properties& other)
{
    // All six members must move as one: indexes from one image used with another's tables would
    // pick wrong entries, and the shift has to match the fonts already made with it.
    std::swap(m_image, other.m_image);
    std::swap(m_header, other.m_header);
    m_pictures.swap(other.m_pictures);
    m_fonts.swap(other.m_fonts);
    m_texts.swap(other.m_texts);
    std::swap(m_scale_shift, other.m_scale_shift);
}

void Properties::send_reload_skin()
{
    uint32_t started = host::tick_count();
    // A listener may create or destroy listeners while it rebuilds: work on a
    // copy and skip those that are gone by their turn.
    std::vector<SkinListener*> listeners = m_listeners;
    // A listener that joins during this pass is not in the copy and is not called until the next
    // reload. The search compares addresses only, so a destroyed listener is never dereferenced.
    for (SkinListener* listener : listeners) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->reload_skin(*this);
    }
    log() << "PropertiesImpl::send_reload_skin the rest time=" << lap(started) << "\n";
}

void Properties::add_listener(SkinListener* listener)
{
    m_listeners.push_back(listener);
}

void Properties::remove_listener(SkinListener* listener)
{
    std::erase(m_listeners, listener);
}

SkinRecord Properties::find_named_node(std::u16string_view name) const
{
    return m_image.find_named_node(name);
}

SkinRecord Properties::record_at(uint32_t offset) const
{
    return m_image.record_at(offset);
}

uint32_t Properties::child_count(SkinRecord record) const
{
    return m_image.child_count(record);
}

SkinRecord Properties::child(SkinRecord record, uint32_t index) const
{
    return m_image.child(record, index);
}

bool Properties::has_attributes(SkinRecord record, SkinAttributeKind kind) const
{
    return m_image.attribute_count(record, kind) > 0;
}

int32_t Properties::get_integer(SkinRecord record, std::u16string_view name, int32_t fallback) const
{
    return m_image.get_integer(record, name, fallback);
}

RefPtr<FontRep> Properties::get_font(SkinRecord record, std::u16string_view name, const RefPtr<FontRep>& fallback) const
{
    std::optional<uint32_t> index = m_image.get_font_index(record, name);
    // A missing attribute and an index beyond the table both end in the fallback, so the access
    // below stays in range.
    if (!index || *index >= m_fonts.size())
        return fallback;
    return m_fonts[*index];
}

Point Properties::get_point(SkinRecord record, std::u16string_view name, Point fallback) const
{
    SkinPoint point = m_image.get_point(record, name, { fallback.x, fallback.y }, m_scale_shift);
    return { point.x, point.y };
}

std::u16string Properties::get_text(SkinRecord record, std::u16string_view name, std::u16string_view fallback) const
{
    // The copy lets the result outlive both the skin and the fallback.
    return std::u16string(get_text_view(record, name, fallback));
}

std::u16string_view Properties::get_text_view(
    SkinRecord record, std::u16string_view name, std::u16string_view fallback) const
{
    std::optional<uint32_t> index = m_image.get_text_index(record, name);
    if (!index || *index >= m_texts.size())
        return fallback;
    // The view points into m_texts, or into the caller's fallback on the other path; a temporary
    // string passed as fallback must not be used after the calling expression.
    return m_texts[*index];
}

PictureRef Properties::get_picture(SkinRecord record, std::u16string_view name, const PictureRef& fallback) const
{
    // The corners come back already scaled, so a corner at 12 arrives as 24 with shift 1. They are
    // copied below without further scaling.
    std::optional<SkinPicture> found = m_image.get_picture(record, name, m_scale_shift);
    if (!found || found->index >= m_pictures.size())
        return fallback;
    PictureRef picture;
    picture.start = { found->start.x, found->start.y };
    picture.mid_start = { found->mid_start.x, found->mid_start.y };
    picture.mid_end = { found->mid_end.x, found->mid_end.y };
    picture.end = { found->end.x, found->end.y };
    // The picture is taken from the table entry that covers it whole; the corners come from this
    // attribute, so several attributes can cut different parts from one picture.
    picture.picture = m_pictures[found->index].picture;
    picture.shift = m_scale_shift;
    picture.flag = found->flag;
    return picture;
}

Colour Properties::get_colour(SkinRecord record, std::u16string_view name, Colour fallback) const
{
    SkinColor colour = m_image.get_color(record, name, { fallback.red, fallback.green, fallback.blue, fallback.alpha });
    return { colour.red, colour.green, colour.blue, colour.alpha };
}

std::u16string Properties::translate(std::u16string_view text) const
{
    // The map's std::less<> comparator lets the view be looked up directly, without building a
    // string first.
    auto found = m_translations.find(text);
    if (found == m_translations.end())
        return std::u16string(text);
    return found->second;
}

void Properties::replace_translations(TranslationTable table, std::u16string path)
{
    // The old table leaves in the parameter and is freed on return. Listeners are not told, so
    // text translated earlier stays as it is until its owner translates it again, for instance
    // after send_reload_skin.
    m_translations.swap(table);
    m_language_path = std::move(path);
}
