/*
 * Reads a binary skin in place: load() takes over the bytes, proves the header, text area,
 * named-node tree and element records sound, and then answers lookups straight from those bytes.
 * The checks run in a fixed order because each one leaves data the next needs: text offsets, then
 * the list of visited records, then the picture attributes. The low-level readers do no bounds
 * checking, so they rely on those checks having passed. After loading, a flag per byte offset
 * tells the attribute and child lookups whether a record starts there. check_pictures() is a
 * second stage, run once the picture sizes are known, and can still drop the loaded image.
 */
#include "skin/skin_image.h"

#include "core/log.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

std::u16string decimal(int64_t number)
{
    // The digits and the minus sign are ASCII, so widening each char gives the same character in
    // UTF-16.
    std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string quoted(std::u16string_view text)
{
    return u"\"" + std::u16string(text) + u"\"";
}

const char16_t* kind_name(SkinAttributeKind kind)
{
    switch (kind) {
    case SkinAttributeKind::Integer:
        return u"integer";
    case SkinAttributeKind::Font:
        return u"font";
    case SkinAttributeKind::Point:
        return u"point";
    case SkinAttributeKind::Text:
        return u"text";
    case SkinAttributeKind::Picture:
        return u"picture";
    case SkinAttributeKind::Color:
        return u"colour";
    }
    return u"";
}

constexpr SkinAttributeKind all_kinds[] = {
    SkinAttributeKind::Integer,
    SkinAttributeKind::Font,
    SkinAttributeKind::Point,
    SkinAttributeKind::Text,
    SkinAttributeKind::Picture,
    SkinAttributeKind::Color,
};

// Tests one axis of the four slice corners. Equal neighbours pass, so a slice may be empty: 0, 4,
// 4, 16 fits a length of 16 but not one of 15.
bool slices_fit(int32_t start, int32_t mid_start, int32_t mid_end, int32_t end, int32_t length)
{
    return 0 <= start && start <= mid_start && mid_start <= mid_end && mid_end <= end && end <= length;
}

}

// A NotSkin answer leaves problem() empty, while every Damaged answer goes through refuse(), which
// sets the text and logs it. In each failing case the image ends up empty.
SkinImage::LoadResult SkinImage::load(std::vector<uint8_t> bytes, std::u16string_view source)
{
    // The earlier skin goes first, so it is lost even if the new bytes are refused. clear() leaves
    // m_problem alone, hence the separate reset.
    clear();
    m_problem.clear();
    m_bytes = std::move(bytes);
    // This must come before the first read: the magic and the header fields below are fetched
    // without bounds checks.
    if (m_bytes.size() < skin_header_size) {
        clear();
        return LoadResult::NotSkin;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (u16_at(2 * i) != skin_magic[i]) {
            clear();
            return LoadResult::NotSkin;
        }
    }
    // Offsets are held in 32 bits from here on. With this limit, the casts from 64-bit positions
    // to uint32_t in the checks lose nothing.
    if (m_bytes.size() > std::numeric_limits<uint32_t>::max()) {
        refuse(u"the file is larger than 4 GiB", source);
        return LoadResult::Damaged;
    }
    // Read as signed, so that a stored 0xFFFFFFFF becomes -1 and matches skin_no_named_nodes.
    m_root = int32_t(u32_at(skin_root_field));
    m_picture_count = u32_at(skin_picture_count_field);
    m_font_count = u32_at(skin_font_count_field);
    m_text_count = u32_at(skin_text_count_field);
    // The order matters, and && stops at the first failure. check_text_area() fills m_texts, which
    // path_of() needs to show ids in messages, and check_named_nodes() fills m_visits, from which
    // check_records() starts.
    bool sound = check_text_area() && check_named_nodes() && check_records();
    m_checked_names.clear();
    if (!sound) {
        refuse(m_problem, source);
        return LoadResult::Damaged;
    }
    // By now m_visits holds every record reached from the named nodes, and all of them have
    // passed. Only their offsets are flagged, so an offset into the middle of a record is not
    // accepted as one.
    m_records.assign(m_bytes.size(), false);
    for (const Visit& visit : m_visits)
        m_records[visit.offset] = true;
    // Set last, because is_record() and the named-node lookups answer nothing until the whole file
    // has passed.
    m_loaded = true;
    return LoadResult::Loaded;
}

// Works from m_picture_uses and m_visits, which load() leaves in place for this. Without a loaded
// skin it answers false and logs nothing.
bool SkinImage::check_pictures(std::span<const SkinPictureSize> sizes, std::u16string_view source)
{
    if (!m_loaded)
        return false;
    // The counts must agree before sizes is indexed below: check_table() has only proved each
    // picture index to be less than m_picture_count.
    if (sizes.size() != m_picture_count)
        return refuse(
            decimal(int64_t(sizes.size())) + u" picture sizes for " + decimal(m_picture_count) + u" pictures", source);
    for (const PictureUse& use : m_picture_uses) {
        // Shift 0 keeps the corners in the units stored in the file, which is how they are
        // compared with the given sizes.
        SkinPicture picture = picture_record(use.attribute, 0);
        SkinPictureSize size = sizes[picture.index];
        bool fits = slices_fit(picture.start.x, picture.mid_start.x, picture.mid_end.x, picture.end.x, size.width)
            && slices_fit(picture.start.y, picture.mid_start.y, picture.mid_end.y, picture.end.y, size.height);
        if (fits)
            continue;
        std::u16string corners;
        for (SkinPoint point : { picture.start, picture.mid_start, picture.mid_end, picture.end })
            corners += u" " + decimal(point.x) + u"," + decimal(point.y);
        // The whole message is built before refuse() runs. It has to be, since path_of(),
        // text_at() and picture_name() read data that refuse() clears.
        return refuse(u"node " + path_of(use.visit) + u": picture attribute " + quoted(text_at(u16_at(use.attribute)))
                + u" has the corners" + corners + u" outside picture " + quoted(picture_name(picture.index)) + u" of "
                + decimal(size.width) + u" x " + decimal(size.height),
            source);
    }
    return true;
}

// m_problem is deliberately not reset here: refuse() calls this, and problem() must still answer
// afterwards. Callers that want it empty, such as load(), reset it themselves.
void SkinImage::clear()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_loaded = false;
    m_root = skin_no_named_nodes;
    m_picture_count = 0;
    m_font_count = 0;
    m_text_count = 0;
    m_texts.clear();
    m_visits.clear();
    m_records.clear();
    m_picture_uses.clear();
    m_checked_names.clear();
}

// Records the problem, logs it and drops the image, so that nothing can be
// looked up in a file that was refused.
bool SkinImage::refuse(std::u16string problem, std::u16string_view source)
{
    // The result is always false, so that check_pictures() can log, drop the image and return in
    // one statement.
    clear();
    m_problem = std::move(problem);
    log() << u"Error: skin [" << source << u"] refused: " << m_problem << u"\n";
    return false;
}

// The texts lie back to back: picture names, font descriptions, then plain texts. The walk notes
// where each one starts. With 2 pictures and 1 font, plain text 0 is m_texts[3].
bool SkinImage::check_text_area()
{
    uint32_t area = u32_at(skin_text_area_field);
    // Summed in 64 bits, since three 32-bit counts from the file could wrap around and slip past
    // the size test below.
    uint64_t total = uint64_t(m_picture_count) + m_font_count + m_text_count;
    if (area > m_bytes.size()) {
        m_problem = u"the text area at offset " + decimal(area) + u" lies outside the file";
        return false;
    }
    // Every text takes at least its terminator: this bounds the work below.
    if (total * 2 > m_bytes.size() - area) {
        m_problem = u"the text area cannot hold its " + decimal(int64_t(total)) + u" texts";
        return false;
    }
    m_texts.reserve(size_t(total));
    uint64_t at = area;
    for (uint64_t i = 0; i < total; ++i) {
        m_texts.push_back(uint32_t(at));
        for (;;) {
            if (!in_image(at, 2)) {
                m_problem = u"text " + decimal(int64_t(i)) + u" of the text area runs past the end of the file";
                return false;
            }
            char16_t unit = u16_at(uint32_t(at));
            at += 2;
            if (unit == 0)
                break;
        }
    }
    return true;
}

// Walks the whole named-node tree once. Every entry must lie in the file,
// be reached only once and keep the search order against all its ancestors,
// so that a lookup always ends.
bool SkinImage::check_named_nodes()
{
    if (m_root == skin_no_named_nodes)
        return true;
    // The bounds are name offsets of ancestors, both exclusive. Below a root "M", the left child
    // "G" has high "M", and the right child of "G" has low "G" and high "M".
    struct Pending {
        uint32_t entry;
        std::optional<uint32_t> low;
        std::optional<uint32_t> high;
    };
    std::vector<Pending> pending { { uint32_t(m_root), std::nullopt, std::nullopt } };
    // By offset in the image: a set of every byte is a bit a byte.
    std::vector<bool> seen(m_bytes.size());
    while (!pending.empty()) {
        Pending at = pending.back();
        pending.pop_back();
        // The entry header and the fixed part of the record behind it are tested together, 12 + 16
        // = 28 bytes, so the reads below and the first reads in check_records() are covered.
        if (at.entry < skin_header_size || !in_image(at.entry, skin_entry_header_size + skin_record_header_size)) {
            m_problem = u"the named-node entry at offset " + decimal(at.entry) + u" lies outside the file";
            return false;
        }
        if (seen[at.entry]) {
            m_problem = u"the named-node tree loops back to the entry at offset " + decimal(at.entry);
            return false;
        }
        seen[at.entry] = true;
        uint32_t name = u32_at(at.entry + 8);
        // Must precede the comparisons and text_at(), which run on to the terminator without
        // looking at the file's end.
        if (!check_name(name)) {
            m_problem = u"the name of the named-node entry at offset " + decimal(at.entry)
                + u" is not a text ended inside the file";
            return false;
        }
        // Equality is refused as well, so no two named nodes on one path down the tree share a
        // name.
        if ((at.low && compare_stored(*at.low, name) >= 0) || (at.high && compare_stored(name, *at.high) >= 0)) {
            m_problem = u"named node " + quoted(text_at(name)) + u" is out of name order in the tree";
            return false;
        }
        // The record follows its entry header directly. Parent stays -1 and depth stays 1, which
        // marks the visit as a named node.
        Visit visit;
        visit.offset = at.entry + skin_entry_header_size;
        visit.entry = at.entry;
        m_visits.push_back(visit);
        uint32_t left = u32_at(at.entry);
        uint32_t right = u32_at(at.entry + 4);
        // An offset of 0 means no child. Going right raises the low bound to this name, going left
        // lowers the high bound to it. The right side is pushed first so that the left one is
        // visited first.
        if (right != 0)
            pending.push_back({ right, name, at.high });
        if (left != 0)
            pending.push_back({ left, at.low, name });
    }
    return true;
}

// Every record reachable from the named nodes, depth first without
// recursion (a hostile chain may be long). A record reached a second time
// belongs to a child chain that loops or is shared; either is refused, so the
// element tree built from a skin is never larger than the file.
bool SkinImage::check_records()
{
    // The stack holds indexes into m_visits, not references, because check_record() appends to
    // that vector and may move it. Filling it backwards makes visit 0 come off first.
    std::vector<uint32_t> pending;
    for (uint32_t i = uint32_t(m_visits.size()); i > 0; --i)
        pending.push_back(i - 1);
    std::vector<bool> seen(m_bytes.size());
    while (!pending.empty()) {
        uint32_t visit = pending.back();
        pending.pop_back();
        uint32_t offset = m_visits[visit].offset;
        // For a child this is the first test of its offset, which was copied from the file as it
        // stood.
        if (offset < skin_header_size || !in_image(offset, skin_record_header_size)) {
            m_problem
                = u"node " + path_of(visit) + u": its record at offset " + decimal(offset) + u" lies outside the file";
            return false;
        }
        // The set is shared by all named nodes, so a child offset that points at a named node's
        // own record is refused too.
        if (seen[offset]) {
            m_problem = u"node " + path_of(visit) + u": its record at offset " + decimal(offset)
                + u" is reached a second time (a child chain loops or is shared)";
            return false;
        }
        seen[offset] = true;
        if (!check_record(visit, pending))
            return false;
    }
    return true;
}

// Seven offsets, relative to the record, bound six tables: table k runs from offset k to offset k
// + 1. Offsets starting 20, 36, 36 mean (36 - 20) / 8 = 2 integers and no fonts.
bool SkinImage::check_record(uint32_t visit, std::vector<uint32_t>& pending)
{
    uint32_t offset = m_visits[visit].offset;
    // Compares the six neighbouring pairs. Equal offsets are an empty table; a falling pair would
    // make the subtraction in table_count() wrap.
    for (uint32_t i = 0; i + 1 < 7; ++i) {
        if (u16_at(offset + 2 * i) > u16_at(offset + 2 * i + 2)) {
            m_problem = u"node " + path_of(visit) + u": its attribute tables are out of order";
            return false;
        }
    }
    // Since the offsets never fall, testing the last one covers all six tables.
    if (!in_image(offset, u16_at(offset + 12))) {
        m_problem = u"node " + path_of(visit) + u": its attribute tables end beyond the file";
        return false;
    }
    uint32_t children = u16_at(offset + 14);
    // Named nodes have depth 1, so a record at depth 256 is accepted as long as it has no
    // children.
    if (children > 0 && m_visits[visit].depth >= max_depth) {
        m_problem = u"node " + path_of(visit) + u": its children nest deeper than " + decimal(max_depth) + u" levels";
        return false;
    }
    if (!in_image(uint64_t(offset) + skin_record_header_size, uint64_t(children) * 4)) {
        m_problem
            = u"node " + path_of(visit) + u": its " + decimal(children) + u" children run past the end of the file";
        return false;
    }
    for (SkinAttributeKind kind : all_kinds) {
        if (!check_table(visit, kind))
            return false;
    }
    // Set only now that the tables have passed, because path_of() reads the text table of a
    // checked visit to find its id.
    m_visits[visit].checked = true;
    // Pushed last to first, so the first child is taken off the stack next. The child offsets are
    // only tested then, in check_records().
    for (uint32_t i = children; i > 0; --i) {
        Visit child;
        child.offset = u32_at(offset + skin_record_header_size + 4 * (i - 1));
        child.parent = int32_t(visit);
        child.child_index = i - 1;
        child.depth = m_visits[visit].depth + 1;
        m_visits.push_back(child);
        pending.push_back(uint32_t(m_visits.size() - 1));
    }
    return true;
}

// Names must rise strictly, which find_attribute() needs for its bisection and which rules out
// duplicates. Font, text and picture indexes must be below their counts, so later reads can index
// with them directly.
bool SkinImage::check_table(uint32_t visit, SkinAttributeKind kind)
{
    SkinRecord record { m_visits[visit].offset };
    uint32_t start = table_start(record, kind);
    uint32_t count = table_count(record, kind);
    uint32_t size = skin_attribute_size(kind);
    auto fail = [&](const std::u16string& what) {
        m_problem = u"node " + path_of(visit) + u": its " + kind_name(kind) + u" attribute " + what;
        return false;
    };
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = start + i * size;
        uint32_t name = u16_at(entry);
        if (!check_name(name))
            return fail(decimal(i) + u" has no name ended inside the file");
        // Comparing neighbours is enough to order the whole table. The earlier name passed
        // check_name() in the previous round, so the comparison is sure to end.
        if (i > 0 && compare_stored(u16_at(entry - size), name) >= 0)
            return fail(quoted(text_at(name)) + u" is out of name order or repeated");
        if (kind == SkinAttributeKind::Font && u32_at(entry + 4) >= m_font_count)
            return fail(
                quoted(text_at(name)) + u" names font " + decimal(u32_at(entry + 4)) + u" of " + decimal(m_font_count));
        if (kind == SkinAttributeKind::Text && u16_at(entry + 2) >= m_text_count)
            return fail(
                quoted(text_at(name)) + u" names text " + decimal(u16_at(entry + 2)) + u" of " + decimal(m_text_count));
        if (kind == SkinAttributeKind::Picture) {
            if (byte_at(entry + 18) >= m_picture_count)
                return fail(quoted(text_at(name)) + u" names picture " + decimal(byte_at(entry + 18)) + u" of "
                    + decimal(m_picture_count));
            // Picture sizes are not known while loading, so the use is remembered for
            // check_pictures(), with the visit for naming the node in a message.
            m_picture_uses.push_back({ entry, visit });
        }
    }
    return true;
}

// A name must end inside the file. Many attributes share a name, so each
// offset is scanned once.
bool SkinImage::check_name(uint32_t offset)
{
    if (m_checked_names.contains(offset))
        return true;
    // The position is 64 bits wide so that it cannot wrap near the 4 GiB limit.
    for (uint64_t at = offset;; at += 2) {
        if (!in_image(at, 2))
            return false;
        if (u16_at(uint32_t(at)) == 0)
            break;
    }
    m_checked_names.insert(offset);
    return true;
}

// Assembled byte by byte, so the result depends neither on the host's byte order nor on alignment:
// bytes 0x21, 0x04 give 0x0421. The caller must have made sure that both bytes exist.
uint16_t SkinImage::u16_at(uint32_t offset) const
{
    return uint16_t(m_bytes[offset] | m_bytes[offset + 1] << 8);
}

uint32_t SkinImage::u32_at(uint32_t offset) const
{
    // Each byte is widened to unsigned before shifting; as a plain int, a high byte shifted by 24
    // would reach the sign bit.
    return uint32_t(m_bytes[offset]) | uint32_t(m_bytes[offset + 1]) << 8 | uint32_t(m_bytes[offset + 2]) << 16
        | uint32_t(m_bytes[offset + 3]) << 24;
}

// Stops only at a 0 unit, so the offset must belong to a text whose end has been checked.
std::u16string SkinImage::text_at(uint32_t offset) const
{
    std::u16string text;
    for (uint32_t at = offset;; at += 2) {
        char16_t unit = u16_at(at);
        if (unit == 0)
            return text;
        text.push_back(unit);
    }
}

// Every attribute lookup bisects with this, so the stored units are read
// straight from the bytes rather than each through the image.
int SkinImage::compare_with(std::u16string_view name, uint32_t offset) const
{
    const uint8_t* stored = m_bytes.data() + offset;
    for (char16_t unit : name) {
        char16_t here = char16_t(stored[0] | stored[1] << 8);
        // A stored terminator always ends the loop, even against a 0 unit inside the name, so
        // nothing past the stored text is read. For "abc" against a stored "ab" the third round
        // finds 0 and answers 1: the name sorts later.
        if (here != unit || here == 0)
            return here == 0 || here < unit ? 1 : -1;
        stored += 2;
    }
    // The name is used up. It is equal only if the stored text ends here too, otherwise it is a
    // prefix and sorts first.
    return (stored[0] | stored[1]) == 0 ? 0 : -1;
}

// Both offsets must have passed check_name(), as only a difference or a shared terminator ends the
// loop.
int SkinImage::compare_stored(uint32_t left, uint32_t right) const
{
    for (;; left += 2, right += 2) {
        char16_t a = u16_at(left);
        char16_t b = u16_at(right);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
}

// The gate in front of the attribute and child lookups. Records start behind the header, so the
// empty SkinRecord with offset 0 fails here without a test of its own.
bool SkinImage::is_record(uint32_t offset) const
{
    return m_loaded && offset < m_records.size() && m_records[offset];
}

uint32_t SkinImage::table_start(SkinRecord record, SkinAttributeKind kind) const
{
    // The enum value doubles as the index of the table's 16-bit offset in the record.
    return record.offset + u16_at(record.offset + 2 * uint32_t(kind));
}

// A table ends where the next begins; for colours that is the seventh offset. The caller vouches
// for the record.
uint32_t SkinImage::table_count(SkinRecord record, SkinAttributeKind kind) const
{
    uint32_t begin = u16_at(record.offset + 2 * uint32_t(kind));
    uint32_t end = u16_at(record.offset + 2 * uint32_t(kind) + 2);
    return (end - begin) / skin_attribute_size(kind);
}

// Bisection over the table of that kind; the answer is the file offset of
// the attribute record, 0 (inside the header) when there is none. A plain
// number rather than an optional: every element built from the skin asks
// this a dozen times, and the optional's flag, written as a byte and read
// back with the value, stalled the processor at each answer. The kind is a
// constant of each lookup, so the record size is one too.
template<SkinAttributeKind kind> uint32_t SkinImage::find_attribute(SkinRecord record, std::u16string_view name) const
{
    if (!is_record(record.offset))
        return 0;
    constexpr uint32_t size = skin_attribute_size(kind);
    uint32_t start = table_start(record, kind);
    // A match, if there is one, lies in [low, high). Since middle is below high, each round
    // shrinks that range, and an empty table skips the loop.
    uint32_t low = 0;
    uint32_t high = table_count(record, kind);
    while (low != high) {
        uint32_t middle = (low + high) / 2;
        uint32_t entry = start + middle * size;
        int order = compare_with(name, u16_at(entry));
        if (order == 0)
            return entry;
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return 0;
}

// The 20 bytes are a name offset, four corners of two 16-bit numbers each, the picture index and
// the flag. Corners are read unsigned, unlike those of get_point(); a stored 10 with shift 1
// becomes 20.
SkinPicture SkinImage::picture_record(uint32_t offset, int shift) const
{
    auto corner = [&](uint32_t at) {
        return SkinPoint { int32_t(u16_at(offset + at)) << shift, int32_t(u16_at(offset + at + 2)) << shift };
    };
    SkinPicture picture;
    picture.start = corner(2);
    picture.mid_start = corner(6);
    picture.mid_end = corner(10);
    picture.end = corner(14);
    picture.index = byte_at(offset + 18);
    picture.flag = byte_at(offset + 19) != 0;
    return picture;
}

// "FormMain/list/[2]": the named node, then each child by its id once its
// record has been checked, else by its place.
std::u16string SkinImage::path_of(uint32_t visit) const
{
    // Collected from the visit up to its named node, then joined in reverse. This runs while
    // m_loaded is still false, so it uses the raw table helpers: get_text() would find nothing
    // yet.
    std::vector<std::u16string> parts;
    for (int32_t at = int32_t(visit); at >= 0; at = m_visits[at].parent) {
        const Visit& step = m_visits[at];
        if (step.parent < 0) {
            parts.push_back(text_at(u32_at(step.entry + 8)));
            continue;
        }
        std::u16string id;
        if (step.checked) {
            SkinRecord record { step.offset };
            uint32_t start = table_start(record, SkinAttributeKind::Text);
            for (uint32_t i = 0, count = table_count(record, SkinAttributeKind::Text); i < count; ++i) {
                if (compare_with(u"id", u16_at(start + 4 * i)) == 0)
                    id = plain_text(u16_at(start + 4 * i + 2));
            }
        }
        // A missing or empty id falls back to the place among the siblings, counted from 0.
        parts.push_back(id.empty() ? u"[" + decimal(step.child_index) + u"]" : id);
    }
    std::u16string path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        path += (path.empty() ? u"" : u"/") + *part;
    return path;
}

std::u16string SkinImage::picture_name(uint32_t index) const
{
    if (!m_loaded || index >= m_picture_count)
        return {};
    return text_at(m_texts[index]);
}

std::u16string SkinImage::font_description(uint32_t index) const
{
    if (!m_loaded || index >= m_font_count)
        return {};
    return text_at(m_texts[m_picture_count + index]);
}

std::u16string SkinImage::plain_text(uint32_t index) const
{
    // Compares the size of m_texts instead of asking m_loaded, because path_of() needs these texts
    // during loading. The sizes agree once check_text_area() has passed.
    if (index >= m_text_count || m_texts.size() != uint64_t(m_picture_count) + m_font_count + m_text_count)
        return {};
    return text_at(m_texts[m_picture_count + m_font_count + index]);
}

// Bisects down the tree with unchecked reads. It ends because check_named_nodes() has proved that
// no entry is reached twice.
SkinRecord SkinImage::find_named_node(std::u16string_view name) const
{
    if (!m_loaded || m_root == skin_no_named_nodes)
        return {};
    uint32_t entry = uint32_t(m_root);
    while (entry != 0) {
        int order = compare_with(name, u32_at(entry + 8));
        if (order == 0)
            return { entry + skin_entry_header_size };
        entry = order < 0 ? u32_at(entry) : u32_at(entry + 4);
    }
    return {};
}

// Turns a bare offset into a record only if one was verified there, so offsets from outside can be
// passed in.
SkinRecord SkinImage::record_at(uint32_t offset) const
{
    return is_record(offset) ? SkinRecord { offset } : SkinRecord {};
}

// An in-order walk with its own stack: all the way left, take the entry, then its right subtree.
// The order verified while loading makes the result sorted.
std::vector<SkinNamedNode> SkinImage::named_nodes() const
{
    std::vector<SkinNamedNode> nodes;
    if (!m_loaded || m_root == skin_no_named_nodes)
        return nodes;
    std::vector<uint32_t> path;
    uint32_t entry = uint32_t(m_root);
    while (entry != 0 || !path.empty()) {
        while (entry != 0) {
            path.push_back(entry);
            entry = u32_at(entry);
        }
        entry = path.back();
        path.pop_back();
        nodes.push_back({ text_at(u32_at(entry + 8)), { entry + skin_entry_header_size } });
        entry = u32_at(entry + 4);
    }
    return nodes;
}

int32_t SkinImage::get_integer(SkinRecord record, std::u16string_view name, int32_t fallback) const
{
    uint32_t entry = find_attribute<SkinAttributeKind::Integer>(record, name);
    // The offset of the attribute is tested, not its value, so a stored 0 is returned rather than
    // the fallback.
    return entry ? int32_t(u32_at(entry + 4)) : fallback;
}

std::optional<uint32_t> SkinImage::get_font_index(SkinRecord record, std::u16string_view name) const
{
    uint32_t entry = find_attribute<SkinAttributeKind::Font>(record, name);
    if (!entry)
        return std::nullopt;
    return u32_at(entry + 4);
}

SkinPoint SkinImage::get_point(SkinRecord record, std::u16string_view name, SkinPoint fallback, int shift) const
{
    uint32_t entry = find_attribute<SkinAttributeKind::Point>(record, name);
    if (!entry)
        return fallback;
    // Coordinates are signed 16-bit: 0xFFFE is -2, and -4 with shift 1. Multiplying avoids a left
    // shift of a negative number, which older C++ standards leave undefined.
    return { int32_t(int16_t(u16_at(entry + 4))) * (1 << shift), int32_t(int16_t(u16_at(entry + 6))) * (1 << shift) };
}

std::optional<uint32_t> SkinImage::get_text_index(SkinRecord record, std::u16string_view name) const
{
    uint32_t entry = find_attribute<SkinAttributeKind::Text>(record, name);
    if (!entry)
        return std::nullopt;
    // A text record is only 4 bytes long, so its index is the 16 bits right after the name offset.
    return u16_at(entry + 2);
}

std::u16string SkinImage::get_text(SkinRecord record, std::u16string_view name, std::u16string_view fallback) const
{
    std::optional<uint32_t> index = get_text_index(record, name);
    // The fallback stands in for a missing attribute only; one that refers to an empty text yields
    // the empty text.
    return index ? plain_text(*index) : std::u16string(fallback);
}

std::optional<SkinPicture> SkinImage::get_picture(SkinRecord record, std::u16string_view name, int shift) const
{
    uint32_t entry = find_attribute<SkinAttributeKind::Picture>(record, name);
    if (!entry)
        return std::nullopt;
    return picture_record(entry, shift);
}

SkinColor SkinImage::get_color(SkinRecord record, std::u16string_view name, SkinColor fallback) const
{
    uint32_t entry = find_attribute<SkinAttributeKind::Color>(record, name);
    if (!entry)
        return fallback;
    return { byte_at(entry + 4), byte_at(entry + 5), byte_at(entry + 6), 255 };
}

uint32_t SkinImage::attribute_count(SkinRecord record, SkinAttributeKind kind) const
{
    // table_count() reads the bytes without asking whether a record is there, so the test has to
    // come first.
    return is_record(record.offset) ? table_count(record, kind) : 0;
}

std::vector<SkinAttribute> SkinImage::attributes(SkinRecord record) const
{
    std::vector<SkinAttribute> list;
    if (!is_record(record.offset))
        return list;
    for (SkinAttributeKind kind : all_kinds) {
        uint32_t start = table_start(record, kind);
        for (uint32_t i = 0, count = table_count(record, kind); i < count; ++i) {
            // The record size differs by kind, so the step is looked up for each table.
            uint32_t entry = start + i * skin_attribute_size(kind);
            SkinAttribute attribute;
            attribute.kind = kind;
            attribute.name = text_at(u16_at(entry));
            switch (kind) {
            case SkinAttributeKind::Integer:
            case SkinAttributeKind::Font:
                attribute.number = int32_t(u32_at(entry + 4));
                break;
            case SkinAttributeKind::Point:
                attribute.point = { int16_t(u16_at(entry + 4)), int16_t(u16_at(entry + 6)) };
                break;
            case SkinAttributeKind::Text:
                attribute.number = u16_at(entry + 2);
                break;
            case SkinAttributeKind::Picture:
                attribute.picture = picture_record(entry, 0);
                break;
            case SkinAttributeKind::Color:
                attribute.color = { byte_at(entry + 4), byte_at(entry + 5), byte_at(entry + 6), 255 };
                break;
            }
            list.push_back(std::move(attribute));
        }
    }
    return list;
}

uint32_t SkinImage::child_count(SkinRecord record) const
{
    return is_record(record.offset) ? u16_at(record.offset + 14) : 0;
}

uint32_t SkinImage::child_offset(SkinRecord record, uint32_t index) const
{
    // child_count() is 0 for something that is no record, so this one test also turns away bad
    // records.
    if (index >= child_count(record))
        return 0;
    return u32_at(record.offset + skin_record_header_size + 4 * index);
}
