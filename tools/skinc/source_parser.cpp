/*
 * Turns the text of a skin source into a SkinSource tree in two passes. The Parser constructor
 * first cuts the whole text into tokens, line by line, and parse then walks the list with one
 * cursor, m_next. Named nodes hold blocks, blocks hold statements, and a statement is either an
 * attribute or a child node whose block is read by recursion. The first mistake throws a
 * SkincError through fail, so no partial tree reaches the caller. Line ends are tokens of their
 * own because they close an attribute's value.
 */
#include "source_parser.h"

#include "attribute_names.h"
#include "text_codec.h"

#include <cstdlib>
#include <limits>
#include <optional>

std::string located(const std::filesystem::path& file, int line, const std::string& what)
{
    if (line <= 0)
        return file.string() + ": " + what;
    return file.string() + ":" + std::to_string(line) + ": " + what;
}

std::u16string font_description(int32_t size, bool bold, bool italic, bool underline, std::u16string_view face)
{
    std::string numbers = std::to_string(size) + " " + (bold ? "1" : "0") + " " + (italic ? "1" : "0") + " "
        + (underline ? "1" : "0") + " ";
    return std::u16string(numbers.begin(), numbers.end()) + std::u16string(face);
}

namespace {

enum class TokenType {
    Word,
    String,
    Open,
    Close,
    Equals,
    Comma,
    End, // a line end or ';'
    Eof,
};

// text is filled only for Word and String, and for a String it holds the text with its escapes
// already resolved. Lines count from 1.
struct Token {
    TokenType type = TokenType::Eof;
    std::u16string text;
    int line = 0;
};

// Nesting deeper than this is surely a mistake, and the reader recurses.
constexpr int max_depth = 200;

// Good for one parse: the cursor only moves forward and is not reset. Tokens are added only while
// the constructor runs, so references from peek stay valid while take moves on.
class Parser {
public:
    Parser(const std::filesystem::path& file, std::string_view text)
        : m_file(file)
    {
        tokenize(text);
    }

    SkinSource parse()
    {
        SkinSource source;
        source.file = m_file;
        for (;;) {
            skip_ends();
            const Token& token = peek();
            if (token.type == TokenType::Eof)
                return source;
            source.nodes.push_back(parse_named_node());
        }
    }

private:
    [[noreturn]] void fail(int line, const std::string& what) const { throw SkincError(located(m_file, line, what)); }

    std::string show(const Token& token) const
    {
        switch (token.type) {
        case TokenType::Word:
            return "'" + utf16_to_utf8(token.text) + "'";
        case TokenType::String:
            return "the text " + quote(token.text);
        case TokenType::Open:
            return "'{'";
        case TokenType::Close:
            return "'}'";
        case TokenType::Equals:
            return "'='";
        case TokenType::Comma:
            return "','";
        case TokenType::End:
            return "the end of the line";
        case TokenType::Eof:
            return "the end of the file";
        }
        return "?";
    }

    // Tokens -----------------------------------------------------------

    void tokenize(std::string_view bytes)
    {
        std::u16string text;
        int line = 1;
        size_t line_start = 0;
        // The loop runs one step past the last byte so that a last line without a newline is
        // handled too. For "a\nb" the lines end at i = 1 and i = 3.
        for (size_t i = 0; i <= bytes.size(); ++i) {
            if (i < bytes.size() && bytes[i] != '\n')
                continue;
            std::u16string units;
            if (!utf8_to_utf16(bytes.substr(line_start, i - line_start), units))
                fail(line, "the line is not UTF-8 text");
            tokenize_line(units, line);
            m_tokens.push_back({ TokenType::End, {}, line });
            line_start = i + 1;
            ++line;
        }
        // The loop leaves line one past the last line, hence the step back. This token must stay
        // last: peek and take rely on the list ending with it.
        m_tokens.push_back({ TokenType::Eof, {}, line - 1 });
    }

    void tokenize_line(std::u16string_view text, int line)
    {
        size_t i = 0;
        while (i < text.size()) {
            char16_t unit = text[i];
            if (unit == u' ' || unit == u'\t' || unit == u'\r') {
                ++i;
                continue;
            }
            // Quoted texts are consumed whole by read_string, so a // inside one never gets here.
            if (text.substr(i, 2) == u"//")
                return;
            TokenType single = unit == u'{' ? TokenType::Open
                : unit == u'}'              ? TokenType::Close
                : unit == u'='              ? TokenType::Equals
                : unit == u','              ? TokenType::Comma
                : unit == u';'              ? TokenType::End
                                            : TokenType::Eof;
            if (single != TokenType::Eof) {
                m_tokens.push_back({ single, {}, line });
                ++i;
                continue;
            }
            if (unit == u'"') {
                i = read_string(text, i, line);
                continue;
            }
            if (unit < 0x20)
                fail(line, "a control character outside a quoted text");
            size_t end = i;
            // The first unit is no delimiter and starts no comment, as those cases were handled
            // above, so a word holds at least one unit and the outer loop makes progress. In
            // `a//b` the word is `a` and the rest is a comment.
            while (end < text.size() && !is_delimiter(text[end]) && text.substr(end, 2) != u"//")
                ++end;
            m_tokens.push_back({ TokenType::Word, std::u16string(text.substr(i, end - i)), line });
            i = end;
        }
    }

    // at is the index of the opening quote; the result is the index just after the closing one,
    // where tokenize_line goes on.
    size_t read_string(std::u16string_view text, size_t at, int line)
    {
        Token token { TokenType::String, {}, line };
        size_t i = at + 1;
        for (;;) {
            if (i >= text.size())
                fail(line, "a quoted text is not closed on its line");
            char16_t unit = text[i++];
            if (unit == u'"')
                break;
            if (unit != u'\\') {
                token.text.push_back(unit);
                continue;
            }
            if (i >= text.size())
                fail(line, "a quoted text is not closed on its line");
            char16_t escape = text[i++];
            switch (escape) {
            case u'\\':
            case u'"':
                token.text.push_back(escape);
                break;
            case u'n':
                token.text.push_back(u'\n');
                break;
            case u'r':
                token.text.push_back(u'\r');
                break;
            case u't':
                token.text.push_back(u'\t');
                break;
            case u'u': {
                char16_t code = 0;
                for (int k = 0; k < 4; ++k, ++i) {
                    int digit = i < text.size() ? hex_digit(text[i]) : -1;
                    if (digit < 0)
                        fail(line, "\\u must be followed by four hexadecimal digits");
                    code = char16_t(code << 4 | digit);
                }
                token.text.push_back(code);
                break;
            }
            default:
                fail(line, "unknown escape \\" + utf16_to_utf8(std::u16string(1, escape)) + " in a quoted text");
            }
        }
        if (token.text.find(u'\0') != std::u16string::npos)
            fail(line, "a text cannot hold the character 0");
        m_tokens.push_back(std::move(token));
        return i;
    }

    // Looking beyond the end gives the final Eof, so callers can look ahead without checking the
    // length.
    const Token& peek(size_t ahead = 0) const
    {
        size_t at = m_next + ahead;
        return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
    }

    Token take()
    {
        Token token = peek();
        // The cursor never moves off the Eof token; taking it again returns it again.
        if (m_next < m_tokens.size() - 1)
            ++m_next;
        return token;
    }

    void skip_ends()
    {
        while (peek().type == TokenType::End)
            take();
    }

    static bool is_text(const Token& token) { return token.type == TokenType::Word || token.type == TokenType::String; }

    // Nodes ------------------------------------------------------------

    SourceNode parse_named_node()
    {
        Token name = take();
        if (!is_text(name))
            fail(name.line, "expected the name of a node, found " + show(name));
        // The brace must be on the name's line, since a line end puts an End token between them.
        if (peek().type != TokenType::Open) {
            if (is_text(peek()) && peek(1).type == TokenType::Open)
                fail(name.line, "a named node is written NAME { ... }; element types belong to its child nodes");
            fail(name.line, "expected '{' after the node name " + utf16_to_utf8(name.text) + ", found " + show(peek()));
        }
        take();
        SourceNode node;
        node.name = name.text;
        node.line = name.line;
        parse_block(node, 1);
        return node;
    }

    // Called with the '{' already taken; takes the matching '}' itself. Named nodes start at depth
    // 1 and each child adds one, so the 201st level is refused before it recurses further.
    void parse_block(SourceNode& node, int depth)
    {
        if (depth > max_depth)
            fail(node.line, "nodes nest deeper than " + std::to_string(max_depth) + " levels");
        for (;;) {
            skip_ends();
            const Token& token = peek();
            if (token.type == TokenType::Close) {
                take();
                return;
            }
            if (token.type == TokenType::Eof)
                fail(node.line, "this node is not closed with '}'");
            parse_statement(node, depth);
        }
    }

    // Four forms are told apart by the tokens after the first: NAME = VALUE, TYPE { ... }, KIND
    // NAME = VALUE and TYPE ID { ... }. The two with a second word need one more token of
    // lookahead. No line end is required after a child's '}', so another statement may follow on
    // the same line.
    void parse_statement(SourceNode& node, int depth)
    {
        Token first = take();
        if (!is_text(first))
            fail(first.line, "expected an attribute or a child node, found " + show(first));
        const Token& second = peek();
        if (second.type == TokenType::Equals) {
            take();
            std::optional<SkinAttributeKind> kind = known_attribute_kind(first.text);
            if (!kind)
                fail(first.line,
                    "unknown attribute " + utf16_to_utf8(first.text)
                        + ": write its kind before it (int, point, text, font, picture or color)");
            parse_attribute(node, *kind, first);
            return;
        }
        if (second.type == TokenType::Open) {
            take();
            parse_child(node, first, std::nullopt, depth);
            return;
        }
        if (is_text(second) && peek(1).type == TokenType::Equals) {
            Token name = take();
            take();
            std::optional<SkinAttributeKind> kind
                = first.type == TokenType::Word ? kind_from_word(first.text) : std::nullopt;
            if (!kind)
                fail(first.line,
                    utf16_to_utf8(first.text) + " is not a kind of attribute (int, point, text, font, picture, color)");
            parse_attribute(node, *kind, name);
            return;
        }
        if (is_text(second) && peek(1).type == TokenType::Open) {
            Token id = take();
            take();
            parse_child(node, first, id, depth);
            return;
        }
        fail(first.line, "expected '=' or '{' after " + show(first) + ", found " + show(second));
    }

    // The type and id of the header become ordinary text attributes and are stored ahead of those
    // in the block. parse_attribute therefore sees them, and a second text attribute named type or
    // id inside the braces fails as given twice.
    void parse_child(SourceNode& parent, const Token& type, const std::optional<Token>& id, int depth)
    {
        SourceNode child;
        child.line = type.line;
        // Only a bare - means no type; quoted, it is a type like any other.
        bool untyped = type.type == TokenType::Word && type.text == u"-";
        if (!untyped) {
            // A quoted type skips this check, so a type outside the list can still be written in
            // quotes.
            if (type.type == TokenType::Word && !is_element_type(type.text))
                fail(type.line,
                    "unknown element type " + utf16_to_utf8(type.text)
                        + " (node, text, color, image, edit, htable, vtable, button, vlist, checkbox, progress, "
                          "oldtext, label_edit, clip; '-' for none)");
            SourceAttribute attribute;
            attribute.kind = SkinAttributeKind::Text;
            attribute.name = u"type";
            attribute.value.text = type.text;
            attribute.line = type.line;
            child.attributes.push_back(std::move(attribute));
        }
        if (id) {
            SourceAttribute attribute;
            attribute.kind = SkinAttributeKind::Text;
            attribute.name = u"id";
            attribute.value.text = id->text;
            attribute.line = id->line;
            child.attributes.push_back(std::move(attribute));
        }
        parse_block(child, depth + 1);
        parent.children.push_back(std::move(child));
    }

    // Attributes -------------------------------------------------------

    void parse_attribute(SourceNode& node, SkinAttributeKind kind, const Token& name)
    {
        // Kind and name together identify an attribute, so one name may appear once under each
        // kind.
        for (const SourceAttribute& other : node.attributes) {
            if (other.kind == kind && other.name == name.text)
                fail(name.line,
                    "attribute " + utf16_to_utf8(name.text) + " is given twice (first on line "
                        + std::to_string(other.line) + ")");
        }
        std::vector<Token> value;
        // The token that ends the value is left in place: parse_block needs to see the '}' to
        // close the node in `{ x = 1 }`.
        while (peek().type != TokenType::End && peek().type != TokenType::Close && peek().type != TokenType::Eof) {
            Token token = take();
            if (token.type == TokenType::Open || token.type == TokenType::Equals)
                fail(token.line, "unexpected " + show(token) + " in the value of " + utf16_to_utf8(name.text));
            // Commas only separate: `3, 4` and `3 4` give the same two tokens.
            if (token.type != TokenType::Comma)
                value.push_back(std::move(token));
        }
        // The value readers below use value[0] without a test of their own, even to find the line
        // for their messages.
        if (value.empty())
            fail(name.line, "attribute " + utf16_to_utf8(name.text) + " has no value");
        SourceAttribute attribute;
        attribute.kind = kind;
        attribute.name = name.text;
        attribute.line = name.line;
        // Set before the switch because the value readers put it at the front of their messages.
        m_value_name = utf16_to_utf8(name.text);
        switch (kind) {
        case SkinAttributeKind::Integer:
            expect_count(value, 1, "one integer");
            attribute.value.number = integer(
                value[0], std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "outside 32 bits");
            break;
        case SkinAttributeKind::Point:
            expect_count(value, 2, "two coordinates, x and y");
            attribute.value.x = integer(value[0], -32768, 32767, "a coordinate outside 16 bits");
            attribute.value.y = integer(value[1], -32768, 32767, "a coordinate outside 16 bits");
            break;
        case SkinAttributeKind::Text:
            expect_count(value, 1, "one text (quoted, or a single word)");
            attribute.value.text = value[0].text;
            break;
        case SkinAttributeKind::Font:
            attribute.value.text = font(value);
            break;
        case SkinAttributeKind::Picture:
            picture(value, attribute.value);
            break;
        case SkinAttributeKind::Color:
            expect_count(value, 1, "one colour #RRGGBB");
            color(value[0], attribute.value);
            break;
        }
        node.attributes.push_back(std::move(attribute));
    }

    void expect_count(const std::vector<Token>& value, size_t count, const std::string& what) const
    {
        if (value.size() != count)
            fail(value[0].line, m_value_name + " takes " + what);
    }

    // Reads decimal or 0x hexadecimal with an optional sign, or true and false as 1 and 0, which
    // lie inside the range of each caller. range is the end of the message for a value outside low
    // to high.
    int32_t integer(const Token& token, int64_t low, int64_t high, const std::string& range) const
    {
        std::string text = utf16_to_utf8(token.text);
        if (token.type == TokenType::Word && text == "true")
            return 1;
        if (token.type == TokenType::Word && text == "false")
            return 0;
        size_t at = 0;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            negative = text[at++] == '-';
        int base = 10;
        // For -0x10, at is 1 here and 3 afterwards; the digits give 16 and the sign is applied
        // last, giving -16.
        if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
            base = 16;
            at += 2;
        }
        if (token.type != TokenType::Word || at >= text.size())
            fail(token.line, m_value_name + ": " + show(token) + " is not an integer");
        int64_t value = 0;
        for (; at < text.size(); ++at) {
            int digit = hex_digit(char16_t(text[at]));
            if (digit < 0 || digit >= base)
                fail(token.line, m_value_name + ": " + show(token) + " is not an integer");
            value = value * base + digit;
            // 2^40 lies outside each range passed in, so stopping here still ends in the range
            // error below. It also keeps a long run of digits from overflowing the 64-bit value.
            if (value > (int64_t(1) << 40))
                break;
        }
        if (negative)
            value = -value;
        if (value < low || value > high)
            fail(token.line, m_value_name + ": " + text + " is " + range);
        return int32_t(value);
    }

    // SIZE [bold] [italic] [underline] FACE, or the description itself quoted.
    std::u16string font(const std::vector<Token>& value) const
    {
        if (value.size() == 1 && value[0].type == TokenType::String)
            return value[0].text;
        if (value.size() < 2)
            fail(value[0].line, m_value_name + " takes SIZE [bold] [italic] [underline] FACE, or a quoted description");
        int32_t size = integer(
            value[0], std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "outside 32 bits");
        bool flags[3] = {};
        const char16_t* names[3] = { u"bold", u"italic", u"underline" };
        // The words between the size and the last token are flags, in any order, each at most
        // once; the last token is the face whatever it says. `14 bold underline "Courier New"`
        // gives `14 1 0 1 Courier New`. A face with spaces must be quoted, or its first words are
        // read as flags.
        for (size_t i = 1; i + 1 < value.size(); ++i) {
            int which = -1;
            for (int k = 0; k < 3; ++k) {
                if (value[i].type == TokenType::Word && value[i].text == names[k])
                    which = k;
            }
            if (which < 0 || flags[which])
                fail(value[i].line, m_value_name + ": expected bold, italic or underline, found " + show(value[i]));
            flags[which] = true;
        }
        const Token& face = value.back();
        if (face.text.empty())
            fail(face.line, m_value_name + ": the font face is empty");
        return font_description(size, flags[0], flags[1], flags[2], face.text);
    }

    // FILE [borders L T R B | corners X0 Y0 X1 Y1 X2 Y2 X3 Y3] [flag]
    void picture(const std::vector<Token>& value, SourceValue& out) const
    {
        // at walks over the parts in their fixed order, and each optional part moves it on only
        // when present. `a.png borders 4 5 6 7 flag` has seven tokens: at goes from 1 to 2, 6 and
        // 7, which is the size, so nothing is left over.
        out.text = value[0].text;
        size_t at = 1;
        auto word_is = [&](size_t i, std::u16string_view word) {
            return i < value.size() && value[i].type == TokenType::Word && value[i].text == word;
        };
        size_t numbers = 0;
        if (word_is(at, u"borders")) {
            out.geometry = PictureGeometry::Borders;
            numbers = 4;
        } else if (word_is(at, u"corners")) {
            out.geometry = PictureGeometry::Corners;
            numbers = 8;
        }
        if (numbers > 0) {
            ++at;
            if (at + numbers > value.size())
                fail(value[0].line,
                    m_value_name + ": "
                        + (numbers == 4 ? "borders takes four numbers" : "corners takes eight numbers"));
            for (size_t k = 0; k < numbers; ++k)
                out.slices[k] = integer(value[at + k], 0, 65535, "a coordinate outside 16 bits");
            at += numbers;
        }
        if (word_is(at, u"flag")) {
            out.flag = true;
            ++at;
        }
        // Also catches a misspelt keyword: nothing above steps over it, so it is the first token
        // left.
        if (at != value.size())
            fail(value[at].line, m_value_name + ": unexpected " + show(value[at]) + " after the picture");
    }

    void color(const Token& token, SourceValue& out) const
    {
        const std::u16string& text = token.text;
        bool ok = token.type == TokenType::Word && text.size() == 7 && text[0] == u'#';
        for (size_t i = 1; ok && i < 7; ++i)
            ok = hex_digit(text[i]) >= 0;
        if (!ok) {
            if (token.type == TokenType::Word && text.size() == 9 && text[0] == u'#')
                fail(token.line, m_value_name + ": a skin colour has no alpha; write #RRGGBB");
            fail(token.line, m_value_name + ": " + show(token) + " is not a colour #RRGGBB");
        }
        // Used only after the check above, since hex_digit gives -1 for other characters. In
        // #1A2B3C, pair(1) is 1 << 4 | 10 = 0x1A.
        auto pair = [&](size_t i) { return uint8_t(hex_digit(text[i]) << 4 | hex_digit(text[i + 1])); };
        out.red = pair(1);
        out.green = pair(3);
        out.blue = pair(5);
    }

    std::filesystem::path m_file;
    std::vector<Token> m_tokens;
    // Index of the next token, at most that of the final Eof.
    size_t m_next = 0;
    std::string m_value_name;
};

}

SkinSource parse_skin_source(const std::filesystem::path& file, std::string_view text)
{
    Parser parser(file, text);
    return parser.parse();
}
