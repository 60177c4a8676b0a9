/*
 * Reads REGEDIT4 text into an ordered list of keys and items, answers lookups and edits on it in
 * memory, and writes it back as text. parse() sorts the lines after the header into keys, values
 * and kept lines, and format() walks the same lists in the same order, so the helpers that write a
 * value and those that read it have to agree. Lookups go through two hash indexes that hold
 * positions, not pointers: appending adds an entry, while erasing shifts positions and calls for
 * rebuild_index(). Folded names are built in one shared scratch string, which find_key() and
 * find_value() write although they are const, so calls on one document must not overlap between
 * threads.
 */
#include "host/registry_file.h"

#include "host/text.h"

#include <cstdio>

namespace host {

namespace {

struct RootName {
    RegRoot root;
    std::u16string_view name;
    std::u16string_view short_name;
};

constexpr RootName s_roots[] = {
    { RegRoot::ClassesRoot, u"HKEY_CLASSES_ROOT", u"HKCR" },
    { RegRoot::LocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM" },
    { RegRoot::Users, u"HKEY_USERS", u"HKU" },
    { RegRoot::CurrentUser, u"HKEY_CURRENT_USER", u"HKCU" },
};

// Tab counts as a control unit here as well. parse() and valid_registry_name() share this test, so
// a name that passes the public check is not turned down for its units when the file is read
// again.
bool has_control_unit(std::u16string_view name)
{
    for (char16_t unit : name) {
        if (unit < 0x20)
            return true;
    }
    return false;
}

// A string that a quoted value cannot carry: line breaks, NUL, and lone
// surrogates (which UTF-8 cannot spell).
bool needs_hex_string(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == 0 || unit == u'\n' || unit == u'\r')
            return true;
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low)
            return true;
        // A high surrogate is fine when a low one follows. The pair is stepped over as a whole,
        // because its second half would look like a lone low surrogate on the next round: D83D
        // DE00 passes, DE00 alone does not.
        if (high) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return true;
            ++i;
        }
    }
    return false;
}

std::string quote(std::u16string_view text)
{
    std::string out = "\"";
    // Escaping byte by byte works on UTF-8 because the bytes of a multi-byte character are 0x80 or
    // above and cannot equal a quote or a backslash.
    for (char c : to_utf8(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Reads a quoted string at text[i] (which is the opening quote); i ends past
// the closing quote. False for a missing end or an unknown escape.
bool read_quoted(std::string_view text, size_t& i, std::string& out)
{
    if (i >= text.size() || text[i] != '"')
        return false;
    ++i;
    out.clear();
    while (i < text.size()) {
        char c = text[i++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The two escapes that quote() writes are the ones accepted. A backslash as the last
        // character fails too, since nothing is left for it to escape.
        if (i >= text.size() || (text[i] != '"' && text[i] != '\\'))
            return false;
        out += text[i++];
    }
    return false;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parse_hex_number(std::string_view text, uint32_t& out)
{
    // Eight digits fill 32 bits exactly, so the sum below cannot overflow. On failure `out` keeps
    // what the caller had in it.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        if (digit < 0)
            return false;
        value = value * 16 + uint32_t(digit);
    }
    out = value;
    return true;
}

// "01,02, 0a" (continuations already joined) into bytes.
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    text = trim_blanks(text);
    // No bytes at all is a valid value of length zero, which format_hex() writes as the bare
    // prefix.
    if (text.empty())
        return true;
    while (true) {
        size_t comma = text.find(',');
        std::string_view item = trim_blanks(text.substr(0, comma));
        // Each item is exactly two digits, so "1" is refused, and so is the empty item that a
        // trailing comma leaves. "0a" gives 0 * 16 + 10 = 10.
        if (item.size() != 2 || hex_digit(item[0]) < 0 || hex_digit(item[1]) < 0)
            return false;
        bytes.push_back(uint8_t(hex_digit(item[0]) * 16 + hex_digit(item[1])));
        if (comma == std::string_view::npos)
            return true;
        text = text.substr(comma + 1);
    }
}

// The data part of a value line, after '='. False with the reason.
bool parse_data(std::string_view data, RegValue& value, std::string& reason)
{
    data = trim_blanks(data);
    if (!data.empty() && data[0] == '"') {
        size_t i = 0;
        std::string text;
        // Just blanks may follow the closing quote; read_quoted() leaves i behind it, so the rest
        // can be tested.
        if (!read_quoted(data, i, text) || !trim_blanks(data.substr(i)).empty()) {
            reason = "bad string";
            return false;
        }
        value = RegValue::string(to_utf16(text));
        return true;
    }
    // The digits must follow the colon at once: in "dword: 1" the blank reaches parse_hex_number()
    // and is refused.
    if (data.starts_with("dword:")) {
        uint32_t number = 0;
        if (!parse_hex_number(data.substr(6), number)) {
            reason = "bad dword";
            return false;
        }
        value = RegValue::number(number);
        return true;
    }
    // Plain "hex:" means type 3, RegType::Binary; the hex(n) form overwrites it.
    uint32_t type = 3;
    std::string_view rest;
    if (data.starts_with("hex:")) {
        rest = data.substr(4);
    } else if (data.starts_with("hex(")) {
        // The search cannot hit inside the four characters of "hex(", so close - 4 does not wrap.
        // In "hex(7):41,00" close is 5, the type text is "7" and the bytes start at 7. "hex():"
        // has an empty type and fails.
        size_t close = data.find("):");
        if (close == std::string_view::npos || !parse_hex_number(data.substr(4, close - 4), type)) {
            reason = "bad hex type";
            return false;
        }
        rest = data.substr(close + 2);
    } else {
        reason = "unknown value type";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!parse_hex_bytes(rest, bytes)) {
        reason = "bad hex bytes";
        return false;
    }
    // Types 1 and 4 are turned into the text and dword fields, because data_size() and
    // format_value() choose the field by type and would ignore bytes stored under these two.
    if (type == uint32_t(RegType::String)) {
        if (bytes.size() % 2 != 0) {
            reason = "odd length of a hex(1) string";
            return false;
        }
        std::u16string text;
        // Low byte first: 41,00 becomes 0x0041.
        for (size_t n = 0; n + 1 < bytes.size(); n += 2)
            text += char16_t(bytes[n] | (bytes[n + 1] << 8));
        // One terminating NUL comes off, matching the one that format_value() appends. A string
        // that itself ends in NUL therefore survives the round trip.
        if (!text.empty() && text.back() == 0)
            text.pop_back();
        value = RegValue::string(text);
        return true;
    }
    if (type == uint32_t(RegType::Dword)) {
        if (bytes.size() != 4) {
            reason = "a hex(4) dword needs 4 bytes";
            return false;
        }
        // Low byte first again: 01,02,00,00 is 0x0201, or 513. The top byte is widened to unsigned
        // before the shift so that it does not land in the sign bit of an int.
        value = RegValue::number(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24));
        return true;
    }
    // RegType has a fixed 32-bit base, so a number without an enumerator can be stored in it, and
    // format_value() writes it back from there.
    value = RegValue::binary(std::move(bytes), RegType(type));
    return true;
}

std::string format_hex(std::string prefix, const std::vector<uint8_t>& bytes)
{
    // Wrapped like regedit does, so a long blob stays readable.
    std::string out = std::move(prefix);
    // The prefix holds the value's name and counts towards the width, so a long name brings the
    // first break sooner.
    size_t line_length = out.size();
    for (size_t n = 0; n < bytes.size(); ++n) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x", bytes[n]);
        out += item;
        line_length += 2;
        // The last byte gets no comma, since parse_hex_bytes() would refuse the empty item after
        // it.
        if (n + 1 == bytes.size())
            break;
        out += ',';
        ++line_length;
        // The test follows a comma, so lines split between bytes. With the 11 characters of
        // "Data"=hex: and 3 for each byte, the first line ends after 22 bytes (77); later lines
        // start at 2 for the indent and end after 25.
        if (line_length > 76) {
            out += "\\\n  ";
            line_length = 2;
        }
    }
    return out;
}

std::string format_value(std::u16string_view name, const RegValue& value)
{
    // The empty name is the default value. A file that spells it as an empty quoted name reads as
    // the same item and is written back as @.
    std::string line = name.empty() ? std::string("@") : quote(name);
    line += '=';
    switch (value.type) {
    case RegType::String:
        if (!needs_hex_string(value.text))
            return line + quote(value.text);
        {
            std::vector<uint8_t> bytes;
            for (char16_t unit : value.text) {
                bytes.push_back(uint8_t(unit & 0xFF));
                bytes.push_back(uint8_t(unit >> 8));
            }
            // The terminating NUL is part of the stored data of a hex(1) string; parse_data()
            // takes it off again.
            bytes.push_back(0);
            bytes.push_back(0);
            return format_hex(line + "hex(1):", bytes);
        }
    case RegType::Dword: {
        char number[16];
        std::snprintf(number, sizeof number, "%08x", value.dword);
        return line + "dword:" + number;
    }
    case RegType::Binary:
        return format_hex(line + "hex:", value.bytes);
    // The type number is written in hex, as parse_data() reads it: type 7 gives hex(7): and type
    // 16 gives hex(10):. A default RegValue comes out as hex(0): with no bytes.
    default: {
        char type[16];
        std::snprintf(type, sizeof type, "%x", unsigned(value.type));
        return format_hex(line + "hex(" + type + "):", value.bytes);
    }
    }
}

// Separators are compared as they stand, so both sides must have gone through normalize_subkey().
bool same_subkey(std::u16string_view a, std::u16string_view b)
{
    return equal_ignoring_case(a, b);
}

// True when `subkey` lies below `parent` (not equal to it).
bool is_below(std::u16string_view subkey, std::u16string_view parent)
{
    // An empty parent is the root itself, and any key with a name lies below it.
    if (parent.empty())
        return !subkey.empty();
    // The unit after the parent's length must be a separator, otherwise Software2 would count as
    // below Software. The size test comes first because it guards that index.
    return subkey.size() > parent.size() && subkey[parent.size()] == u'\\'
        && equal_ignoring_case(subkey.substr(0, parent.size()), parent);
}

// The lines a long hex value goes on with: bytes, commas and maybe another
// backslash. Nothing else joins, so a broken value cannot swallow the next one.
bool is_hex_continuation(std::string_view line)
{
    line = trim_blanks(line);
    // A blank line ends a value. append_kept() relies on this to keep a trailing backslash from
    // joining the next line.
    if (line.empty())
        return false;
    for (char c : line) {
        if (hex_digit(c) < 0 && c != ',' && c != ' ' && c != '\t' && c != '\\')
            return false;
    }
    return true;
}

std::string problem(int line, std::string_view reason, std::string_view text)
{
    std::string shown(trim_blanks(text).substr(0, 80));
    return "line " + std::to_string(line) + ": " + std::string(reason) + ": " + shown;
}

}

// The three makers fill the field that belongs to the type and leave the others at their defaults.
// operator== compares all fields, so stray data in an unused one would make equal values differ.
RegValue RegValue::string(std::u16string_view text)
{
    RegValue value;
    value.type = RegType::String;
    value.text = text;
    return value;
}

RegValue RegValue::number(uint32_t dword)
{
    RegValue value;
    value.type = RegType::Dword;
    value.dword = dword;
    return value;
}

// For types other than String and Dword: with those two, the bytes given here would be ignored
// when the value is measured or written.
RegValue RegValue::binary(std::vector<uint8_t> bytes, RegType type)
{
    RegValue value;
    value.type = type;
    value.bytes = std::move(bytes);
    return value;
}

size_t RegValue::data_size() const
{
    switch (type) {
    case RegType::String:
        // "german" counts (6 + 1) * 2 = 14 bytes.
        return (text.size() + 1) * sizeof(char16_t);
    case RegType::Dword:
        return sizeof(uint32_t);
    default:
        return bytes.size();
    }
}

std::u16string_view root_name(RegRoot root)
{
    for (const RootName& entry : s_roots) {
        if (entry.root == root)
            return entry.name;
    }
    return {};
}

std::u16string normalize_subkey(std::u16string_view subkey)
{
    std::u16string out;
    out.reserve(subkey.size());
    for (char16_t unit : subkey) {
        if (unit == u'\\' && (out.empty() || out.back() == u'\\'))
            continue;
        out += unit;
    }
    if (!out.empty() && out.back() == u'\\')
        out.pop_back();
    return out;
}

bool parse_key_name(std::u16string_view full_name, RegRoot& root, std::u16string& subkey)
{
    for (const RootName& entry : s_roots) {
        for (std::u16string_view name : { entry.name, entry.short_name }) {
            // Root names match in exact case, unlike subkeys, so "hkcu" is not found.
            if (!full_name.starts_with(name))
                continue;
            std::u16string_view rest = full_name.substr(name.size());
            // The name must end here or go on with a separator, which keeps HKCUX from passing as
            // HKCU. A root on its own is accepted and gives an empty subkey.
            if (!rest.empty() && rest[0] != u'\\')
                continue;
            root = entry.root;
            subkey = normalize_subkey(rest);
            return true;
        }
    }
    return false;
}

RegistryDocument RegistryDocument::parse(std::string_view text)
{
    RegistryDocument document;
    // A byte order mark would keep the first line from equal REGEDIT4. It is dropped, and format()
    // does not write one.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    // These are views into the caller's text. What the document keeps is copied out of them, so
    // the text need not outlive the call.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Files with CRLF endings read the same as those with LF; format() writes LF.
        while (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }

    // Points into m_keys, which may move its elements when it grows. That is sound because
    // whatever adds a key here also sets section anew from the returned reference.
    Key* section = nullptr; // the key that value lines go to
    bool bad_section = false; // values under a header that is not REGEDIT4
    bool seen_header = false;
    // Kept lines go straight into the list, past add_item(), since they have no entry in the value
    // index.
    auto keep = [&](std::string verbatim) {
        Item item;
        item.verbatim = std::move(verbatim);
        if (section)
            section->items.push_back(std::move(item));
        else
            document.m_preamble.push_back(std::move(*item.verbatim));
    };

    for (size_t index = 0; index < lines.size(); ++index) {
        int number = int(index) + 1;
        std::string_view line = trim_blanks(lines[index]);
        if (line.empty())
            continue;
        // The first line that is not blank has to be the header. If it is something else it is
        // reported and then still read like any other line, so a file without the header keeps its
        // keys and values.
        if (!seen_header) {
            seen_header = true;
            if (line == "REGEDIT4")
                continue;
            document.m_problems.push_back(problem(number, "the file does not start with REGEDIT4", line));
        }
        // Comments are kept without a report. They are tested before the UTF-8 check, so one in
        // another encoding is not a problem either.
        if (line[0] == ';') {
            keep(std::string(lines[index]));
            continue;
        }
        if (!is_valid_utf8(lines[index])) {
            document.m_problems.push_back(problem(number, "not UTF-8 text", line));
            keep(std::string(lines[index]));
            continue;
        }
        if (line[0] == '[') {
            RegRoot root;
            std::u16string subkey;
            // A lone "[" fails the test of its last character, so size() - 2 is taken from lines
            // of two characters or more.
            std::u16string name = line.back() == ']' ? to_utf16(line.substr(1, line.size() - 2)) : u"";
            // The file spells roots in full; the short forms are for people typing a key.
            if (line.back() == ']' && name.starts_with(u"HKEY_") && !has_control_unit(name)
                && parse_key_name(name, root, subkey)) {
                // A key whose header comes twice yields the first one again, so the later values
                // join it there and the two sections become one when written.
                section = &document.ensure_key(root, subkey);
                bad_section = false;
                continue;
            }
            document.m_problems.push_back(problem(number, "not a key name", line));
            // The root is a filler: a key with a verbatim header is not indexed, and remove_key()
            // and subkey_names() pass over it. It exists to hold its lines in their place.
            section = &document.add_key(Key { RegRoot::CurrentUser, {}, std::string(lines[index]), {} });
            bad_section = true;
            continue;
        }

        // A value line; hex data may go on over lines that end with '\'.
        std::string verbatim(lines[index]);
        std::string joined(line);
        size_t equals = std::string::npos;
        std::u16string name;
        bool named = false;
        if (line[0] == '@') {
            equals = 1;
            named = true;
        } else if (line[0] == '"') {
            size_t i = 0;
            std::string raw;
            if (read_quoted(line, i, raw)) {
                name = to_utf16(raw);
                equals = i;
                // With a control character in the name the line is not a value, yet equals stays
                // set, so its continuation lines are still gathered and kept together with it.
                named = !has_control_unit(name);
            }
        }
        auto hex_data = [&] {
            std::string_view after = trim_blanks(std::string_view(joined).substr(equals));
            return after.starts_with('=') && trim_blanks(after.substr(1)).starts_with("hex");
        };
        // hex_data() comes after the test of equals because it cuts the line there. A quoted
        // string or dword that ends with a backslash does not join the next line.
        while (equals != std::string::npos && joined.ends_with('\\') && index + 1 < lines.size() && hex_data()
            && is_hex_continuation(lines[index + 1])) {
            // `joined` loses the backslash and gets the next line without its indent, so
            // "hex:01,\" and "  02" make "hex:01,02". `verbatim` keeps the lines as they stood, in
            // case the value turns out bad.
            joined.pop_back();
            ++index;
            joined += trim_blanks(lines[index]);
            verbatim += '\n';
            verbatim += lines[index];
        }
        RegValue value;
        std::string reason = "not a REGEDIT4 line";
        std::string_view after = std::string_view(joined).substr(equals == std::string::npos ? 0 : equals);
        after = trim_blanks(after);
        // parse_data() sets the reason when it fails; if an earlier test fails, the general reason
        // from above stands.
        bool good = named && after.starts_with('=') && parse_data(after.substr(1), value, reason);
        if (good && bad_section) {
            // Its header was reported already; the line is kept with it.
            keep(std::move(verbatim));
            continue;
        }
        if (good && !section) {
            good = false;
            reason = "a value outside a key";
        }
        if (!good) {
            document.m_problems.push_back(problem(number, reason, line));
            keep(std::move(verbatim));
            continue;
        }
        // find_item() and add_item() take the key's position, since the value index is built on
        // positions.
        size_t position = size_t(section - document.m_keys.data());
        // A name that comes twice in a key keeps its first place and spelling and takes the last
        // value.
        if (Item* item = document.find_item(position, name))
            item->value = std::move(value);
        else
            document.add_item(position, Item { std::move(name), std::move(value), std::nullopt });
    }
    return document;
}

// A kept line that ends with a backslash would take the next line as its
// continuation when read again; a blank line after it keeps them apart, as
// they were when they were read.
static void append_kept(std::string& out, const std::string& verbatim)
{
    out += verbatim + "\n";
    // For a kept text of one line rfind() gives npos, and npos + 1 wraps to 0, so the whole text
    // is the last line.
    std::string_view last = std::string_view(verbatim).substr(verbatim.rfind('\n') + 1);
    if (trim_blanks(last).ends_with('\\'))
        out += "\n";
}

std::string RegistryDocument::format() const
{
    std::string out = "REGEDIT4\n\n";
    for (const std::string& line : m_preamble)
        append_kept(out, line);
    if (!m_preamble.empty())
        out += "\n";
    for (const Key& key : m_keys) {
        if (key.verbatim_header)
            out += *key.verbatim_header + "\n";
        else
            out += "[" + to_utf8(root_name(key.root)) + (key.subkey.empty() ? "" : "\\") + to_utf8(key.subkey) + "]\n";
        for (const Item& item : key.items) {
            if (item.verbatim)
                append_kept(out, *item.verbatim);
            else
                out += format_value(item.name, item.value) + "\n";
        }
        out += "\n";
    }
    return out;
}

void fold_key_name(std::u16string& out, RegRoot root, std::u16string_view subkey)
{
    out.clear();
    // One digit for the root keeps equal subkeys of two roots apart; CurrentUser gives '3'. A size
    // of 1 below therefore means that nothing of the subkey has been written yet.
    out += char16_t(u'0' + int(root));
    for (char16_t unit : subkey) {
        // Collapses separators by the same rule as normalize_subkey(), so a caller may look up an
        // untidy spelling without making a normalized copy first.
        if (unit == u'\\' && (out.size() == 1 || out.back() == u'\\'))
            continue;
        out += fold_case(unit);
    }
    if (out.size() > 1 && out.back() == u'\\')
        out.pop_back();
}

namespace {

// The value index's key: the key's position in four units, then the folded
// name. The position has a fixed length, so no name can run into it.
void fold_value_name(std::u16string& out, size_t key, std::u16string_view name)
{
    out.clear();
    // Low unit first: position 0x12345 gives 0x2345, 0x0001, 0, 0. The position is widened to 64
    // bits because the last shift is 48, more than a 32-bit size_t allows.
    for (int shift = 0; shift < 64; shift += 16)
        out += char16_t(uint64_t(key) >> shift);
    // Unlike in key names, a backslash is an ordinary unit here and is not collapsed.
    for (char16_t unit : name)
        out += fold_case(unit);
}

}

RegistryDocument::Key* RegistryDocument::find_key_mutable(RegRoot root, std::u16string_view subkey)
{
    fold_key_name(m_scratch, root, subkey);
    auto found = m_key_index.find(m_scratch);
    // The pointer holds until a key is added or removed.
    return found == m_key_index.end() ? nullptr : &m_keys[found->second];
}

const RegistryDocument::Key* RegistryDocument::find_key(RegRoot root, std::u16string_view subkey) const
{
    // The cast changes nothing a reader can see: the lookup writes to m_scratch, which is mutable.
    return const_cast<RegistryDocument*>(this)->find_key_mutable(root, subkey);
}

RegistryDocument::Key& RegistryDocument::add_key(Key key)
{
    if (!key.verbatim_header) {
        fold_key_name(m_scratch, key.root, key.subkey);
        // Must come before push_back(), while size() is still the position the new key will get.
        m_key_index.emplace(m_scratch, m_keys.size());
    }
    m_keys.push_back(std::move(key));
    return m_keys.back();
}

RegistryDocument::Item* RegistryDocument::find_item(size_t key, std::u16string_view name)
{
    fold_value_name(m_scratch, key, name);
    auto found = m_value_index.find(m_scratch);
    return found == m_value_index.end() ? nullptr : &m_keys[key].items[found->second];
}

void RegistryDocument::add_item(size_t key, Item item)
{
    std::vector<Item>& items = m_keys[key].items;
    if (!item.verbatim) {
        fold_value_name(m_scratch, key, item.name);
        m_value_index.emplace(m_scratch, items.size());
    }
    items.push_back(std::move(item));
}

// Needed after an erase because later positions move down. Value entries carry their key's
// position as well, so removing one key makes the entries of those behind it wrong too.
void RegistryDocument::rebuild_index()
{
    m_key_index.clear();
    m_value_index.clear();
    for (size_t key = 0; key < m_keys.size(); ++key) {
        const Key& entry = m_keys[key];
        // This skips the items as well, which loses nothing: a section with such a header holds
        // kept lines alone.
        if (entry.verbatim_header)
            continue;
        fold_key_name(m_scratch, entry.root, entry.subkey);
        m_key_index.emplace(m_scratch, key);
        for (size_t item = 0; item < entry.items.size(); ++item) {
            if (entry.items[item].verbatim)
                continue;
            fold_value_name(m_scratch, key, entry.items[item].name);
            m_value_index.emplace(m_scratch, item);
        }
    }
}

RegistryDocument::Key& RegistryDocument::ensure_key(RegRoot root, std::u16string_view subkey)
{
    if (Key* key = find_key_mutable(root, subkey))
        return *key;
    // Parents are not created: after adding A\B, find_key() for A still gives null, though
    // subkey_names() lists A under the root.
    return add_key(Key { root, normalize_subkey(subkey), std::nullopt, {} });
}

bool RegistryDocument::remove_key(RegRoot root, std::u16string_view subkey)
{
    std::u16string normal = normalize_subkey(subkey);
    // A root cannot be removed. An empty name would also match each readable key under that root,
    // through is_below().
    if (normal.empty())
        return false;
    bool found = false;
    std::erase_if(m_keys, [&](const Key& key) {
        if (key.verbatim_header || key.root != root)
            return false;
        // The result is also true when just subkeys matched, as a parent need not have an entry of
        // its own.
        bool gone = same_subkey(key.subkey, normal) || is_below(key.subkey, normal);
        found = found || gone;
        return gone;
    });
    if (found)
        rebuild_index();
    return found;
}

const RegValue* RegistryDocument::find_value(RegRoot root, std::u16string_view subkey, std::u16string_view name) const
{
    auto* self = const_cast<RegistryDocument*>(this);
    Key* key = self->find_key_mutable(root, subkey);
    if (!key)
        return nullptr;
    Item* item = self->find_item(size_t(key - m_keys.data()), name);
    // Points into the document and holds until the next change to it.
    return item ? &item->value : nullptr;
}

void RegistryDocument::set_value(
    RegRoot root, std::u16string_view subkey, std::u16string_view name, const RegValue& value)
{
    // The key is made when it is missing, so setting a value needs no earlier ensure_key().
    Key& key = ensure_key(root, subkey);
    size_t position = size_t(&key - m_keys.data());
    if (Item* item = find_item(position, name)) {
        item->value = value;
        return;
    }
    add_item(position, Item { std::u16string(name), value, std::nullopt });
}

bool RegistryDocument::remove_value(RegRoot root, std::u16string_view subkey, std::u16string_view name)
{
    Key* key = find_key_mutable(root, subkey);
    if (!key)
        return false;
    bool removed = std::erase_if(key->items, [&](const Item& item) {
        // Kept lines have an empty name, so without the verbatim test removing the default value
        // would erase them too.
        return !item.verbatim && equal_ignoring_case(item.name, name);
    }) > 0;
    if (removed)
        rebuild_index();
    return removed;
}

std::vector<std::u16string> RegistryDocument::subkey_names(RegRoot root, std::u16string_view subkey) const
{
    std::u16string parent = normalize_subkey(subkey);
    std::vector<std::u16string> names;
    for (const Key& key : m_keys) {
        if (key.verbatim_header || key.root != root || !is_below(key.subkey, parent))
            continue;
        // Cuts off the parent and its separator: for Software, the key Software\Korvane\Log leaves
        // Korvane\Log, and the child is Korvane.
        std::u16string_view rest = std::u16string_view(key.subkey).substr(parent.empty() ? 0 : parent.size() + 1);
        std::u16string_view child = rest.substr(0, rest.find(u'\\'));
        bool known = false;
        // Several deeper keys can share one child, so a child is listed once, in the order and
        // spelling of its first key.
        for (const std::u16string& name : names)
            known = known || equal_ignoring_case(name, child);
        if (!known)
            names.emplace_back(child);
    }
    return names;
}

// To be asked before a name goes to ensure_key() or set_value(), which take names without checking
// them.
bool valid_registry_name(std::u16string_view name)
{
    return !has_control_unit(name);
}

}
