/*
 * Turns the arguments of render into a RenderRequest, and holds the rules for which nodes are
 * rows. RequestReader walks the arguments once from left to right, with two pieces of state
 * deciding where an option lands: whether --over has opened a second scene, and whether a --row is
 * being described. The order of the options therefore matters, while the three positional
 * arguments may stand anywhere between them. Malformed values are refused on the spot with the
 * option's name in the message.
 */
#include "render_request.h"

#include "skin_source.h"
#include "text_codec.h"

#include <charconv>

namespace {

struct RowNodeOfScreen {
    std::u16string_view screen;
    std::u16string_view row;
};

// Each screen's row node, used when no --row-node is given; a screen that is not listed needs that
// option before it can show rows.
constexpr RowNodeOfScreen s_row_nodes[] = {
    { u"FormMain", u"ChatItem" },
    { u"FormChat", u"SMSItem" },
    { u"FormContacts", u"ContactItem" },
    { u"Menu", u"MenuElement" },
};

struct SettingOption {
    std::string_view name;
    ElementSetting::Kind kind;
};

// The options that change one element. They share one parsing path, and the kind decides what form
// the value takes.
constexpr SettingOption s_setting_options[] = {
    { "--text", ElementSetting::Kind::Text },
    { "--key", ElementSetting::Kind::Key },
    { "--show", ElementSetting::Kind::Show },
    { "--hide", ElementSetting::Kind::Hide },
    { "--disable", ElementSetting::Kind::Disable },
    { "--value", ElementSetting::Kind::Value },
};

std::optional<ElementSetting::Kind> setting_kind(std::string_view option)
{
    for (const SettingOption& known : s_setting_options) {
        if (known.name == option)
            return known.kind;
    }
    // No match is not an error here: it lets option go on to the names it compares itself.
    return std::nullopt;
}

[[noreturn]] void refuse(const std::string& what)
{
    throw SkincError("skinc render: " + what);
}

std::u16string utf16(const std::string& option, const std::string& value)
{
    // The option's name serves the error message only.
    std::u16string text;
    if (!utf8_to_utf16(value, text))
        refuse(option + ": " + value + " is not UTF-8");
    return text;
}

int number(const std::string& option, std::string_view text, int low, int high)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not belong to the number, so the end has
    // to be checked: "12px" parses as 12 but is refused. Empty text, a leading plus and values too
    // large for an int are refused too; low and high themselves are allowed.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        refuse(option + ": " + std::string(text) + " is not a number from " + std::to_string(low) + " to "
            + std::to_string(high));
    return value;
}

// ID=TEXT, split at the first `=`.
std::pair<std::u16string, std::u16string> assignment(const std::string& option, const std::string& value)
{
    // "title=a=b" gives the id title and the text "a=b". "title=" is accepted and sets an empty
    // text, while "=x" is refused for lack of an id.
    size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0)
        refuse(option + ": " + value + " is not ID=TEXT");
    return { utf16(option, value.substr(0, equals)), utf16(option, value.substr(equals + 1)) };
}

Colour colour(const std::string& option, const std::string& value)
{
    // The length is checked before anything is read, so the indexes 1 to 6 used below exist.
    if (value.size() != 7 || value[0] != '#')
        refuse(option + ": " + value + " is not a colour #RRGGBB");
    uint8_t bytes[3];
    // Two digits per channel: for #FF8000 the second round reads characters 3 and 4, "80", and
    // gives 8 * 16 + 0 = 128.
    for (int i = 0; i < 3; ++i) {
        int high = hex_digit(char16_t(value[1 + 2 * i]));
        int low = hex_digit(char16_t(value[2 + 2 * i]));
        if (high < 0 || low < 0)
            refuse(option + ": " + value + " is not a colour #RRGGBB");
        bytes[i] = uint8_t(high * 16 + low);
    }
    // Fully opaque; the option has no way to give transparency.
    return { bytes[0], bytes[1], bytes[2], 255 };
}

// Reads the options one by one; --row and --over change what the following
// options describe.
class RequestReader {
public:
    explicit RequestReader(const std::vector<std::string>& args)
        : m_args(args)
    {
    }

    RenderRequest read()
    {
        std::vector<std::string> positional;
        // m_at already points past arg when option runs, and option moves it past the value as
        // well, so a value is not taken for a positional argument.
        while (m_at < m_args.size()) {
            const std::string& arg = m_args[m_at++];
            // Only arguments longer than a bare "--" count as options; "--" itself and anything
            // with a single dash are positional.
            if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
                option(arg);
            else
                positional.push_back(arg);
        }
        // Counted after the whole walk, since options may stand before, between or after the
        // three.
        if (positional.size() != 3)
            refuse("give FILE NODE OUT.png (and options)");
        m_request.skin = positional[0];
        m_request.scene.node = utf16("NODE", positional[1]);
        m_request.output = positional[2];
        // The request is moved out, so a reader is good for one read.
        return std::move(m_request);
    }

private:
    const std::string& value(const std::string& option)
    {
        // The next argument is taken whatever it looks like, even if it starts with "--"; only the
        // end of the arguments is an error. The reference points into the caller's list, not into
        // a copy.
        if (m_at == m_args.size())
            refuse(option + " needs a value");
        return m_args[m_at++];
    }

    // Once --over has been seen, every option that goes through here describes the lower screen,
    // and there is no way back to the first.
    SceneRequest& scene() { return m_request.under ? *m_request.under : m_request.scene; }

    // Text, keys, visibility and values go to the row being described, if
    // any, else to the screen.
    void setting(ElementSetting::Kind kind, const std::string& option)
    {
        ElementSetting setting;
        setting.kind = kind;
        const std::string& text = value(option);
        if (kind == ElementSetting::Kind::Text || kind == ElementSetting::Kind::Key) {
            std::tie(setting.id, setting.text) = assignment(option, text);
        } else if (kind == ElementSetting::Kind::Value) {
            // The number is parsed from narrow characters, so the text is turned back into UTF-8
            // first. As with whole numbers, anything left over after it is refused; the size of
            // the value is not limited.
            std::u16string number_text;
            std::tie(setting.id, number_text) = assignment(option, text);
            std::string digits = utf16_to_utf8(number_text);
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), setting.value);
            if (error != std::errc() || end != digits.data() + digits.size())
                refuse(option + ": " + digits + " is not a number");
        } else {
            // --show, --hide and --disable take a bare id, so a "=" in it is part of the id.
            setting.id = utf16(option, text);
        }
        // While m_in_row is set, the current scene has at least one row, so back() is valid: --row
        // adds the row before setting the flag, and --over clears it when it switches scenes.
        if (m_in_row)
            scene().row_requests.back().settings.push_back(std::move(setting));
        else
            scene().settings.push_back(std::move(setting));
    }

    void option(const std::string& option)
    {
        if (option == "--screen") {
            const std::string& size = value(option);
            // "240x320" splits at index 3 into 240 and 320. Only the first x counts, so
            // "240x320x2" leaves "320x2", which number refuses.
            size_t x = size.find('x');
            if (x == std::string::npos)
                refuse(option + ": " + size + " is not WIDTHxHEIGHT");
            m_request.width = number(option, std::string_view(size).substr(0, x), 1, 4096);
            m_request.height = number(option, std::string_view(size).substr(x + 1), 1, 4096);
        } else if (option == "--dpi") {
            m_request.dpi = number(option, value(option), 1, 1000);
        } else if (option == "--background") {
            m_request.background = colour(option, value(option));
        } else if (option == "--layout") {
            const std::string& layout = value(option);
            if (layout == "screen")
                m_request.layout = NodeLayout::Screen;
            else if (layout == "row")
                m_request.layout = NodeLayout::Row;
            else
                refuse(option + ": " + layout + " is neither screen nor row");
        } else if (option == "--over") {
            if (m_request.under)
                refuse("--over can be given once");
            // The second scene must exist before its node is stored, and a row begun for the first
            // screen ends here, since the new scene has no rows yet.
            m_request.under.emplace();
            m_request.under->node = utf16(option, value(option));
            m_in_row = false;
        } else if (option == "--skin") {
            // The first screen's skin is the positional FILE, so --skin makes sense only once
            // there is a second scene.
            if (!m_request.under)
                refuse("--skin names the skin of the screen given by --over; write it after --over");
            m_request.under->skin = value(option);
        } else if (option == "--lang") {
            scene().language = value(option);
        } else if (std::optional<ElementSetting::Kind> kind = setting_kind(option)) {
            setting(*kind, option);
        } else if (option == "--row") {
            // The new row's node stays empty unless --row-node follows; the screen then fills in
            // the node common to its rows.
            scene().row_requests.emplace_back();
            m_in_row = true;
        } else if (option == "--row-node") {
            std::u16string node = utf16(option, value(option));
            if (m_in_row)
                scene().row_requests.back().node = node;
            else
                scene().row_node = node;
        } else if (option == "--rows") {
            // 0 is allowed and differs from leaving the option out, when the number of --row
            // descriptions decides.
            scene().rows = number(option, value(option), 0, 10000);
        } else if (option == "--list") {
            scene().list = utf16(option, value(option));
        } else if (option == "--scroll-to") {
            const std::string& row = value(option);
            // -1 stands for "end" and cannot be mistaken for a row, because typed numbers start at
            // 0.
            scene().scroll_to = row == "end" ? -1 : number(option, row, 0, 10000);
        } else if (option == "--press") {
            scene().press = utf16(option, value(option));
        } else if (option == "--press-row") {
            scene().press_row = number(option, value(option), 0, 10000);
        } else if (option == "--select-row") {
            scene().select_row = number(option, value(option), 0, 10000);
        } else {
            refuse(option + " is not an option of render (see skinc --help)");
        }
    }

    // A reference: the arguments have to outlive the reader, which holds in parse_render_request,
    // where it lives for one expression.
    const std::vector<std::string>& m_args;
    size_t m_at = 0;
    RenderRequest m_request;
    // True from a --row up to the next --over; settings and --row-node then go to the last row
    // instead of the screen.
    bool m_in_row = false;
};

}

RenderRequest parse_render_request(const std::vector<std::string>& args)
{
    return RequestReader(args).read();
}

std::u16string program_row_node(std::u16string_view screen)
{
    for (const RowNodeOfScreen& pair : s_row_nodes) {
        // The whole name has to match. For any other screen the result is empty, which callers
        // read as "not known".
        if (pair.screen == screen)
            return std::u16string(pair.row);
    }
    return {};
}

bool is_row_node(std::u16string_view node)
{
    constexpr std::u16string_view item = u"Item";
    // The name must be longer than the suffix: ChatItem is a row, a node called just Item is not.
    if (node.size() > item.size() && node.substr(node.size() - item.size()) == item)
        return true;
    // A prefix test, so MenuElement and any longer name that begins with it are rows, while Menu
    // is a screen.
    return node.starts_with(u"MenuElement");
}
