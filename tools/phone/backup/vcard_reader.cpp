/*
 * Reads a card file in one pass and hands each complete card on as a contact. LineSource cuts
 * blocks into physical lines; CardReading joins folded ones, gathers the properties of the open
 * card in a draft and turns the draft into a contact at END:VCARD. Phones are placed only then,
 * since a number's label, or another number with a prior claim to a property, may stand on a later
 * line. A damaged card is reported and dropped while the reading goes on; a sink that answers
 * false ends it.
 */
#include "phone/backup/vcard_reader.h"

#include "host/text.h"
#include "phone/backup/vcard_property.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace phone {

namespace {

constexpr size_t s_block_size = 64 * 1024;
// Far longer than any name or number; photos run long too, and a card
// longer than this is not read into memory.
constexpr size_t s_longest_line = 4 * 1024 * 1024;

// The file's physical lines, without their line ends (CRLF or LF).
class LineSource {
public:
    explicit LineSource(std::istream& in)
        : m_in(in)
    {
    }

    // False at the end of the file. A line longer than the limit comes back
    // empty with `too_long` set.
    bool next(std::string& line, int& number, bool& too_long)
    {
        line.clear();
        too_long = false;
        bool any = false;
        for (;;) {
            // Also starts the first read, when the position and the block size are both 0.
            if (m_at == m_block.size() && !refill())
                break;
            // Set even when there is just a line feed, so that an empty line differs from the end
            // of the file. A last line without a line feed counts too.
            any = true;
            size_t end = m_block.find('\n', m_at);
            size_t stop = end == std::string::npos ? m_block.size() : end;
            // The rest of a line that is too long is passed over up to its line feed without being
            // stored, so the line never holds more than the limit and one block.
            if (!too_long)
                line.append(m_block, m_at, stop - m_at);
            if (line.size() > s_longest_line) {
                too_long = true;
                line.clear();
            }
            m_at = stop;
            if (end != std::string::npos) {
                ++m_at;
                break;
            }
        }
        if (!any)
            return false;
        // Done once the line is whole, because a block may end between the '\r' and the '\n'.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        number = ++m_line;
        return true;
    }

private:
    bool refill()
    {
        m_block.resize(s_block_size);
        m_in.read(m_block.data(), std::streamsize(m_block.size()));
        // The last block is usually shorter, and gcount tells how much of it is real. The read
        // after it brings 0 bytes, which ends the file.
        m_block.resize(size_t(m_in.gcount()));
        m_at = 0;
        return !m_block.empty();
    }

    std::istream& m_in;
    std::string m_block;
    size_t m_at = 0;
    int m_line = 0;
};

std::u16string trimmed(std::u16string text)
{
    size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string::npos)
        return {};
    size_t last = text.find_last_not_of(u" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::u16string> non_empty(std::u16string text)
{
    text = trimmed(std::move(text));
    if (text.empty())
        return std::nullopt;
    return text;
}

// What a number is, by its types or its label; which phone property of the
// contact it goes to follows from that.
enum class TelKind { Cell, Work, Home, WorkFax, HomeFax, Pager, Car, Other, Unstated };

// The order decides when a number has several types: "cell,work" is Cell, and fax is asked before
// work and home so that "fax,home" becomes HomeFax. A fax not marked home counts as a work fax.
// With no known type, as for "voice" alone, the answer is nullopt and place_phones turns to the
// label.
std::optional<TelKind> kind_of_types(const std::vector<std::string>& types)
{
    bool fax = has_value(types, "fax");
    if (has_value(types, "cell") || has_value(types, "mobile") || has_value(types, "iphone"))
        return TelKind::Cell;
    if (fax)
        return has_value(types, "home") ? TelKind::HomeFax : TelKind::WorkFax;
    if (has_value(types, "pager"))
        return TelKind::Pager;
    if (has_value(types, "car"))
        return TelKind::Car;
    if (has_value(types, "work"))
        return TelKind::Work;
    if (has_value(types, "home"))
        return TelKind::Home;
    if (has_value(types, "other"))
        return TelKind::Other;
    return std::nullopt;
}

// Address-book labels: "_$!<Mobile>!$_" and friends, or the user's own text.
TelKind kind_of_label(std::u16string_view label)
{
    std::string text = lower_ascii(host::to_utf8(label));
    // "_$!<mobile>!$_" has 14 characters; 4 go at each end and "mobile" remains. The two marks
    // cannot overlap, so the size is at least 8 here and the subtraction does not wrap.
    if (text.starts_with("_$!<") && text.ends_with(">!$_"))
        text = text.substr(4, text.size() - 8);
    if (text == "mobile" || text == "cell" || text == "iphone")
        return TelKind::Cell;
    if (text == "work")
        return TelKind::Work;
    if (text == "home")
        return TelKind::Home;
    if (text == "workfax")
        return TelKind::WorkFax;
    if (text == "homefax")
        return TelKind::HomeFax;
    if (text == "pager")
        return TelKind::Pager;
    // Treated like a number without a kind, which prefers the mobile property, while an unknown
    // label leads to the other ones.
    if (text == "main")
        return TelKind::Unstated;
    return TelKind::Other;
}

// The names are in order of preference, and the first free one is taken. place_phones also uses
// the list for Other as the fallback of the remaining kinds.
std::vector<const char16_t*> preferred_slots(TelKind kind)
{
    switch (kind) {
    case TelKind::Cell:
    case TelKind::Unstated: // a number without a kind is where SMS come from
        return { u"mobile" };
    case TelKind::Work:
        return { u"business", u"business2" };
    case TelKind::Home:
        return { u"home", u"home2" };
    case TelKind::WorkFax:
        return { u"business_fax" };
    case TelKind::HomeFax:
        return { u"home_fax" };
    case TelKind::Pager:
        return { u"pager" };
    case TelKind::Car:
        return { u"car" };
    case TelKind::Other:
        break;
    }
    return { u"other1", u"other2", u"other3", u"other4", u"other5", u"other6" };
}

// One TEL line as read; which property it gets is settled at the end of the card. `kind` stays
// empty when the types say nothing known, and `line` serves the message about a number left out.
struct Tel {
    int line = 0;
    std::string group;
    std::optional<TelKind> kind;
    std::optional<uint32_t> exact; // X-PELLORA-KIND, as this tool's export writes it
    std::u16string number;
};

// What has been gathered of the open card. A repeated FN or ORG replaces the earlier one, while
// TEL lines add up. `line` is that of BEGIN:VCARD and goes to the sink with the contact.
struct CardDraft {
    int line = 0;
    // False until a VERSION line says 2.1, so folds ahead of that line are joined by the rule of
    // the later versions.
    bool version_21 = false;
    std::optional<std::u16string> family;
    std::optional<std::u16string> given;
    std::optional<std::u16string> formatted;
    std::optional<std::u16string> organisation;
    std::vector<Tel> tels;
    std::map<std::string, std::u16string> labels; // by group
};

std::u16string phone_number(const VcardProperty& property)
{
    std::u16string number = trimmed(decode_text(property));
    if (number.size() >= 4 && host::equal_ignoring_case(std::u16string_view(number).substr(0, 4), u"tel:")) {
        // tel:+123;ext=5 ends up as +123. Without a ';' find answers npos and substr keeps the
        // whole number.
        number.erase(0, 4);
        // A tel: URI's parameters (;ext=, ;phone-context=) are no part of what
        // the phone dials.
        number = number.substr(0, number.find(u';'));
    }
    // A line break at either end becomes a blank here, which the second trim then removes.
    std::replace_if(
        number.begin(), number.end(), [](char16_t unit) { return unit == u'\n' || unit == u'\r'; }, u' ');
    return trimmed(number);
}

}

// One pass over the file: logical lines (unfolded), then cards.
class CardReading {
public:
    CardReading(VcardReader& reader, std::istream& in)
        : m_reader(reader)
        , m_lines(in)
    {
    }

    bool run()
    {
        std::string line;
        int number = 0;
        bool too_long = false;
        bool any_card = false;
        bool any_text = false;
        while (logical_line(line, number, too_long)) {
            std::string_view text = host::trim_blanks(line);
            // Has to come before the test for an empty line: a line that is too long comes back
            // cleared and would pass for a blank one, and the card would lose a property
            // unnoticed.
            if (too_long) {
                damage(number, "the line is longer than 4 MiB");
                continue;
            }
            if (text.empty())
                continue;
            any_text = true;
            std::string upper = upper_ascii(text);
            if (upper == "BEGIN:VCARD") {
                // The report names the line of the old card, so it has to be made before emplace
                // replaces the draft. m_damaged is cleared after it, or the new card would inherit
                // the damage.
                if (m_card)
                    damage(number, "a new card begins before this one has ended (END:VCARD)");
                m_card.emplace();
                m_card->line = number;
                m_damaged = false;
                any_card = true;
                continue;
            }
            if (upper == "END:VCARD") {
                if (!m_card) {
                    m_reader.problem(number, "END:VCARD without a card");
                    continue;
                }
                // The draft is taken away for a damaged card too, so that the lines after
                // END:VCARD count as outside any card.
                bool complete = !m_damaged;
                CardDraft card = std::move(*m_card);
                m_card.reset();
                if (complete && !hand_on(card))
                    return false;
                continue;
            }
            if (!m_card) {
                // Told once for the whole file; a file of some other kind would otherwise give a
                // problem for each of its lines.
                if (!m_outside_told)
                    m_reader.problem(number, "a line outside any card (BEGIN:VCARD ... END:VCARD)");
                m_outside_told = true;
                continue;
            }
            if (m_damaged)
                continue;
            std::optional<VcardProperty> property = parse_property(line);
            if (!property) {
                damage(number, "not a property of a card (NAME:value): " + quote_value(host::to_utf16(text)));
                continue;
            }
            take(*property, number);
        }
        // A card cut off by the end of the file is never handed on. `number` is still that of the
        // last logical line, as a failed read leaves it alone.
        if (m_card)
            damage(number, "the file ends inside a card");
        // Ordinary text without a card has already been reported as lying outside; what is left
        // for this message is a file whose text is nothing but END:VCARD lines.
        if (!any_card && any_text && !m_outside_told)
            m_reader.problem(number, "not a vCard file");
        return true;
    }

private:
    // The card at hand is left out; the reading goes on with the next.
    void damage(int line, const std::string& reason)
    {
        if (!m_card) {
            m_reader.problem(line, reason);
            return;
        }
        // Just the first damage of a card is told, since the card is lost from then on.
        if (!m_damaged)
            m_reader.problem(line, reason + "; the card at line " + std::to_string(m_card->line) + " was left out");
        m_damaged = true;
    }

    bool physical(std::string& line, int& number, bool& too_long)
    {
        if (m_lookahead) {
            line = std::move(*m_lookahead);
            number = m_lookahead_number;
            too_long = m_lookahead_too_long;
            m_lookahead.reset();
            return true;
        }
        return m_lines.next(line, number, too_long);
    }

    // Reads one physical line ahead to see whether it continues this one. If not, it is the start
    // of the next logical line and waits in m_lookahead. `number` stays that of the first physical
    // line, so problems point to where a property begins.
    bool logical_line(std::string& line, int& number, bool& too_long)
    {
        if (!physical(line, number, too_long))
            return false;
        std::string next;
        int next_number = 0;
        bool next_too_long = false;
        while (physical(next, next_number, next_too_long)) {
            too_long = too_long || next_too_long;
            if (!line.empty() && line.back() == '=' && soft_line_break(line)) {
                line.pop_back();
                // The next line is joined whole. This case is asked before folding, so a blank at
                // its start is part of the value and stays.
                append(line, next, too_long);
                continue;
            }
            if (!next.empty() && (next.front() == ' ' || next.front() == '\t')) {
                // 2.1 folds where a blank already was, and unfolding keeps it;
                // 3.0 and 4.0 insert the blank, and unfolding takes it out.
                bool version_21 = m_card && m_card->version_21;
                // "ab" followed by " cd" gives "ab cd" in a 2.1 card and "abcd" in the others.
                append(line, std::string_view(next).substr(version_21 ? 0 : 1), too_long);
                continue;
            }
            m_lookahead = std::move(next);
            m_lookahead_number = next_number;
            m_lookahead_too_long = next_too_long;
            break;
        }
        return true;
    }

    static void append(std::string& line, std::string_view more, bool& too_long)
    {
        // Many short folds can add up to more than the limit kept for a physical line, so it is
        // checked again here. Once it is passed, further pieces are dropped.
        if (too_long)
            return;
        line.append(more);
        if (line.size() > s_longest_line) {
            too_long = true;
            line.clear();
        }
    }

    // A quoted-printable value ending in '=' goes on in the next line.
    static bool soft_line_break(const std::string& line)
    {
        // Base64 data may end in '=' as padding, and joining there would swallow the next
        // property, so the encoding has to be looked at.
        std::optional<VcardProperty> property = parse_property(line);
        return property && is_quoted_printable(*property);
    }

    // Adds one property to the draft. It uses m_card without a test, so a card has to be open, as
    // run makes sure.
    void take(const VcardProperty& property, int line)
    {
        CardDraft& card = *m_card;
        if (property.name == "VERSION") {
            card.version_21 = host::trim_blanks(property.value) == "2.1";
            return;
        }
        // Asked before the names below, so that binary data is not decoded as text whichever of
        // them carries it.
        if (is_binary(property))
            return;
        if (property.name == "N") {
            std::vector<std::u16string> parts = text_components(decode_text(property));
            // N lists the family name first: "Smith;Anna" gives the family name Smith and the
            // given name Anna. Part 0 exists even for an empty value; part 1 may be missing.
            card.family = non_empty(parts[0]);
            if (parts.size() > 1)
                card.given = non_empty(parts[1]);
            return;
        }
        if (property.name == "FN") {
            card.formatted = non_empty(text_components(decode_text(property)).front());
            return;
        }
        if (property.name == "ORG") {
            card.organisation = non_empty(text_components(decode_text(property)).front());
            return;
        }
        if (property.name == "X-ABLABEL") {
            // Label and number are separate lines of one group, as in item1.TEL and
            // item1.X-ABLabel, in either order. The label is kept by its group until the card
            // ends.
            card.labels[property.group] = trimmed(text_components(decode_text(property)).front());
            return;
        }
        if (property.name != "TEL")
            return;
        Tel tel;
        tel.line = line;
        tel.group = property.group;
        tel.kind = kind_of_types(parameter_values(property, "TYPE"));
        for (const std::string& kind : parameter_values(property, "X-PELLORA-KIND"))
            tel.exact = host::phone_property_tag(host::to_utf16(kind));
        tel.number = phone_number(property);
        // A number with nothing left after trimming would use up a property, so it is dropped.
        if (!tel.number.empty())
            card.tels.push_back(std::move(tel));
    }

    bool hand_on(const CardDraft& card)
    {
        host::Contact contact;
        contact.first_name = card.given;
        contact.last_name = card.family;
        // FN stands in when N gave no name, but not when it just repeats the organisation: a card
        // with FN:Bakery and ORG:Bakery gets other_name alone.
        if (!contact.first_name && !contact.last_name && card.formatted && card.formatted != card.organisation)
            contact.first_name = card.formatted;
        contact.other_name = card.organisation;
        place_phones(card, contact);
        if (!contact.first_name && !contact.last_name && !contact.other_name && contact.phones.empty()) {
            // A card with neither name nor number is counted apart; it is no problem, and the sink
            // does not hear of it.
            ++m_reader.m_empty;
            return true;
        }
        ++m_reader.m_cards;
        return m_reader.m_on_card(std::move(contact), card.line);
    }

    // Gives each number a property of its own: the exact one if it is free, else one preferred for
    // its kind, else one of the other1 to other6, else whichever is free. Numbers go in card
    // order, so of three work numbers the first gets business, the second business2 and the third
    // other1, if these are free.
    void place_phones(const CardDraft& card, host::Contact& contact)
    {
        auto taken = [&](uint32_t tag) {
            return std::any_of(contact.phones.begin(), contact.phones.end(),
                [tag](const host::ContactPhone& phone) { return phone.tag == tag; });
        };
        // Numbers this tool exported know their property; they go first, so
        // no other number takes it.
        std::vector<const Tel*> rest;
        // A second number that claims the same exact property is placed by its kind like the rest.
        for (const Tel& tel : card.tels) {
            if (tel.exact && !taken(*tel.exact))
                contact.phones.push_back({ *tel.exact, tel.number });
            else
                rest.push_back(&tel);
        }
        for (const Tel* tel : rest) {
            // The types win over the label. A number without a group is not looked up, because
            // labels without a group share the empty key and one of them would then apply to all
            // such numbers.
            TelKind kind = TelKind::Unstated;
            if (tel->kind)
                kind = *tel->kind;
            else if (auto label = card.labels.find(tel->group); !tel->group.empty() && label != card.labels.end())
                kind = kind_of_label(label->second);
            std::optional<uint32_t> slot;
            for (const char16_t* name : preferred_slots(kind)) {
                // The result is used without a test, so each name in preferred_slots has to be one
                // that phone_property_tag knows.
                uint32_t tag = *host::phone_property_tag(name);
                if (!taken(tag)) {
                    slot = tag;
                    break;
                }
            }
            // Then any other one: those the program never reads first.
            for (const char16_t* name : preferred_slots(TelKind::Other)) {
                uint32_t tag = *host::phone_property_tag(name);
                if (!slot && !taken(tag))
                    slot = tag;
            }
            // The last resort, and without effect once a slot has been found, like the loop before
            // it.
            for (uint32_t tag : host::phone_property_tags()) {
                if (!slot && !taken(tag))
                    slot = tag;
            }
            if (!slot) {
                // Only this number is lost; the contact still goes to the sink with the others.
                m_reader.problem(tel->line,
                    "the card has more numbers than a contact keeps; " + quote_value(tel->number) + " was left out");
                continue;
            }
            contact.phones.push_back({ *slot, tel->number });
        }
        // In the database's order, whatever order the card gave them in.
        host::sort_phones(contact);
    }

    VcardReader& m_reader;
    LineSource m_lines;
    // A physical line read ahead but not yet used; the number and the flag below belong to it and
    // mean nothing while it is unset.
    std::optional<std::string> m_lookahead;
    int m_lookahead_number = 0;
    bool m_lookahead_too_long = false;
    // Holds a draft between BEGIN:VCARD and END:VCARD, and is empty outside a card.
    std::optional<CardDraft> m_card;
    bool m_damaged = false;
    bool m_outside_told = false;
};

VcardReader::VcardReader(CardSink on_card, ProblemSink on_problem)
    : m_on_card(std::move(on_card))
    , m_on_problem(std::move(on_problem))
{
}

void VcardReader::problem(int line, std::string reason)
{
    // Counted even when no sink was given.
    ++m_problems;
    if (m_on_problem)
        m_on_problem(BackupProblem { line, std::move(reason) });
}

bool VcardReader::read(std::istream& in)
{
    // The counts are those of one reading, so the same reader can read another file.
    m_cards = 0;
    m_problems = 0;
    m_empty = 0;
    CardReading reading(*this, in);
    // False only when the sink stopped the reading; damaged cards are told through problem and
    // still leave this true.
    return reading.run();
}

}
