#include "host/png_file.h"
#include "skinc_support.h"

namespace {

// RGB565 as a colour fill draws it; pictures carry the solid bit as well.
constexpr uint16_t rgb565(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint16_t(((red >> 3) << 11) | ((green & 0xFC) << 3) | (blue >> 3));
}
constexpr uint16_t solid = 0x0020;

constexpr uint16_t background = rgb565(0x20, 0x40, 0x60);
constexpr uint16_t header = rgb565(0xFF, 0x80, 0x00);
constexpr uint16_t row_normal = rgb565(0x00, 0xFF, 0x00);
constexpr uint16_t row_pressed = rgb565(0xFF, 0x00, 0x00);
constexpr uint16_t row_selected = rgb565(0xFF, 0xFF, 0x00);
constexpr uint16_t row_odd = rgb565(0x00, 0x00, 0xFF);
constexpr uint16_t button_normal = rgb565(0xFF, 0xFF, 0xFF);
constexpr uint16_t button_pressed = rgb565(0xC0, 0x00, 0x00);
constexpr uint16_t corner_green = rgb565(0x00, 0xFF, 0x00) | solid;
constexpr uint16_t corner_blue = rgb565(0x00, 0x00, 0xFF) | solid;
constexpr uint16_t mark = rgb565(0xFF, 0x00, 0x00);

// What an overlay leaves of the screen below it: half the brightness.
constexpr uint16_t dimmed(uint16_t pixel)
{
    return (pixel >> 1) & 0x7BEF;
}

struct Screen {
    int width;
    int height;
    int dpi;
    int scale; // points to pixels

    std::string size() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Screen small { 240, 320, 96, 1 };
constexpr Screen large { 480, 640, 192, 2 };

class SkincRenderTest : public SkincTest {
protected:
    static std::filesystem::path render_skin() { return PELLORA_SOURCE_DIR "/tests/tools/data/render.skin.txt"; }

    // Renders a node of a skin into out.png; the result says how skinc ended.
    ProgramResult render(const std::filesystem::path& skin, const std::string& node, std::vector<std::string> options,
        const Screen& screen = small)
    {
        std::vector<std::string> args = { "render", skin.string(), node, (dir() / "out.png").string(), "--screen",
            screen.size(), "--dpi", std::to_string(screen.dpi) };
        args.insert(args.end(), options.begin(), options.end());
        return run(args);
    }

    // The picture of a render that must succeed; fails the test otherwise.
    std::unique_ptr<host::PixelSurface> picture(const std::string& node, std::vector<std::string> options = {},
        const Screen& screen = small, std::filesystem::path skin = {})
    {
        ProgramResult result = render(skin.empty() ? render_skin() : skin, node, std::move(options), screen);
        EXPECT_TRUE(result.end.ok()) << result.err;
        std::string error;
        std::unique_ptr<host::PixelSurface> png = host::read_png(dir() / "out.png", error);
        EXPECT_NE(png, nullptr) << error;
        return png;
    }

    // The x of the first pixel of `colour` on row y, -1 when there is none.
    static int first_x_of(const host::PixelSurface& png, int y, uint16_t colour)
    {
        for (int x = 0; x < png.width(); ++x) {
            if (png.pixel(x, y) == colour)
                return x;
        }
        return -1;
    }

    // A failed render: status 1 and the message as the only line.
    void expect_refused(const ProgramResult& result, const std::string& message)
    {
        EXPECT_TRUE(result.end.exited);
        EXPECT_EQ(result.end.status, 1);
        EXPECT_EQ(result.err, message + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir() / "out.png"));
    }
};

TEST_F(SkincRenderTest, AScreenIsLaidOutForTheScreenAndItsDpi)
{
    for (const Screen& screen : { small, large }) {
        SCOPED_TRACE(screen.size());
        std::unique_ptr<host::PixelSurface> png = picture("FormPreview", {}, screen);
        ASSERT_NE(png, nullptr);
        EXPECT_EQ(png->width(), screen.width);
        EXPECT_EQ(png->height(), screen.height);
        int s = screen.scale;
        // The header's colour down to its 20 points, the form's background below.
        EXPECT_EQ(png->pixel(5 * s, 0), header);
        EXPECT_EQ(png->pixel(screen.width - 1, 20 * s - 1), header);
        EXPECT_EQ(png->pixel(5 * s, 20 * s), background);
        // The picture's corner: 4 points in from the bottom right, its first
        // pixel green (2 x 2 on the large screen), blue after it.
        int x = screen.width - (4 + 8) * s;
        int y = screen.height - (4 + 8) * s;
        EXPECT_EQ(png->pixel(x, y), corner_green);
        EXPECT_EQ(png->pixel(x + s - 1, y + s - 1), corner_green);
        EXPECT_EQ(png->pixel(x + s, y), corner_blue);
        EXPECT_EQ(png->pixel(x - 1, y), background);
        // The button: 40 x 20 points at the bottom left.
        EXPECT_EQ(png->pixel(4 * s, screen.height - 4 * s - 1), button_normal);
        EXPECT_EQ(png->pixel(44 * s - 1, screen.height - 24 * s), button_normal);
        EXPECT_EQ(png->pixel(44 * s, screen.height - 24 * s), background);
    }
}

TEST_F(SkincRenderTest, RowsFillTheListInTurnAndTakeTheirStates)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<uint16_t> rows; // the colour 20 points into each row; past the last, the background
    };
    const std::vector<std::string> alternating
        = { "--rows", "5", "--row", "--row-node", "Row", "--row", "--row-node", "Row", "--show", "odd" };
    const Case cases[] = {
        { "three plain rows", { "--rows", "3", "--row-node", "Row" }, { row_normal, row_normal, row_normal } },
        { "one row a --row", { "--row", "--row-node", "Row", "--row", "--row-node", "Row", "--show", "odd" },
            { row_normal, row_odd } },
        { "rows repeat in turn", alternating, { row_normal, row_odd, row_normal, row_odd, row_normal } },
        { "a pressed row", { "--rows", "3", "--row-node", "Row", "--press-row", "1" },
            { row_normal, row_pressed, row_normal } },
        { "a selected row", { "--rows", "3", "--row-node", "Row", "--select-row", "2" },
            { row_normal, row_normal, row_selected } },
    };
    for (const Screen& screen : { small, large }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(screen.size() + ": " + c.what);
            std::unique_ptr<host::PixelSurface> png = picture("FormPreview", c.options, screen);
            ASSERT_NE(png, nullptr);
            int s = screen.scale;
            for (size_t i = 0; i <= c.rows.size(); ++i) {
                int y = (20 + 30 * int(i) + 20) * s;
                EXPECT_EQ(png->pixel(120 * s, y), i < c.rows.size() ? c.rows[i] : background) << "row " << i;
            }
        }
        // Scrolled to its end, a long list shows its last row at the bottom.
        SCOPED_TRACE(screen.size() + ": to the end");
        std::unique_ptr<host::PixelSurface> png = picture(
            "FormPreview", { "--rows", "40", "--row-node", "Row", "--select-row", "39", "--scroll-to", "end" }, screen);
        ASSERT_NE(png, nullptr);
        EXPECT_EQ(png->pixel(120 * screen.scale, screen.height - 1), row_selected);
        EXPECT_EQ(png->pixel(120 * screen.scale, screen.height - 30 * screen.scale - 1), row_normal);
    }
}

TEST_F(SkincRenderTest, AListThatGrowsWithItsRowsHoldsThemAll)
{
    // As high as its three rows and at the bottom of the screen, as a menu is
    // laid out by the program: the list may grow down to the screen's end.
    for (const Screen& screen : { small, large }) {
        SCOPED_TRACE(screen.size());
        std::unique_ptr<host::PixelSurface> png
            = picture("FormGrowing", { "--rows", "3", "--row-node", "Row", "--select-row", "0" }, screen);
        ASSERT_NE(png, nullptr);
        int s = screen.scale;
        int top = screen.height - 90 * s;
        EXPECT_EQ(png->pixel(0, top - 1), background);
        EXPECT_EQ(png->pixel(0, top + 20 * s), row_selected);
        EXPECT_EQ(png->pixel(0, top + 50 * s), row_normal);
        EXPECT_EQ(png->pixel(0, screen.height - 1), row_normal);
    }
}

TEST_F(SkincRenderTest, ARowNodeHasTheScreensWidthAndItsMeasuredHeight)
{
    for (const Screen& screen : { small, large }) {
        SCOPED_TRACE(screen.size());
        std::unique_ptr<host::PixelSurface> row = picture("Row", { "--layout", "row", "--show", "odd" }, screen);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->width(), screen.width);
        EXPECT_EQ(row->height(), 30 * screen.scale);
        EXPECT_EQ(row->pixel(0, 10 * screen.scale - 1), row_normal);
        EXPECT_EQ(row->pixel(0, 10 * screen.scale), row_odd);
    }
    // A row of text is as high as its lines.
    std::unique_ptr<host::PixelSurface> one = picture("NoteItem", { "--text", "body=one line" });
    std::unique_ptr<host::PixelSurface> three = picture("NoteItem", { "--text", "body=first\nsecond\nthird" });
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_GT(one->height(), 0);
    EXPECT_EQ(three->height(), 3 * one->height());
    // --background is what shows where the row draws nothing.
    std::unique_ptr<host::PixelSurface> under = picture("NoteItem", { "--text", "body=x", "--background", "#102030" });
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->pixel(0, 0), rgb565(0x10, 0x20, 0x30));
}

TEST_F(SkincRenderTest, TextsAndLanguagesMoveWhatFollowsThem)
{
    // The mark sits right after the label: a longer text, from --text, --key
    // or the language file, puts it further right.
    std::filesystem::path language = dir() / "long.lng";
    std::string lng = "\xFF\xFE";
    for (char c : std::string("Hi=Hello there, a longer greeting\r\nWave=Hello there, a longer greeting\r\n")) {
        lng.push_back(c);
        lng.push_back('\0');
    }
    write("long.lng", lng);

    std::unique_ptr<host::PixelSurface> plain = picture("LabelItem");
    std::unique_ptr<host::PixelSurface> texted
        = picture("LabelItem", { "--text", "label=Hello there, a longer greeting" });
    std::unique_ptr<host::PixelSurface> translated = picture("LabelItem", { "--lang", language.string() });
    std::unique_ptr<host::PixelSurface> keyed
        = picture("LabelItem", { "--lang", language.string(), "--key", "label=Wave" });
    ASSERT_TRUE(plain && texted && translated && keyed);
    int y = plain->height() / 2;
    int short_x = first_x_of(*plain, y, mark);
    int long_x = first_x_of(*texted, y, mark);
    EXPECT_GT(short_x, 0);
    EXPECT_GT(long_x, short_x);
    EXPECT_EQ(first_x_of(*translated, y, mark), long_x);
    EXPECT_EQ(first_x_of(*keyed, y, mark), long_x);
}

TEST_F(SkincRenderTest, AnOverlayDimsTheScreenBelowAndPressesShow)
{
    std::unique_ptr<host::PixelSurface> alone = picture("FormPreview", { "--press", "btnGo" });
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->pixel(10, 310), button_pressed);

    std::unique_ptr<host::PixelSurface> over
        = picture("Overlay", { "--over", "FormPreview", "--rows", "1", "--row-node", "Row", "--press", "btnGo" });
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->pixel(120, 160), button_normal); // the overlay's own square, at full brightness
    EXPECT_EQ(over->pixel(5, 5), dimmed(header));
    EXPECT_EQ(over->pixel(5, 40), dimmed(row_normal));
    EXPECT_EQ(over->pixel(10, 310), dimmed(button_pressed));
}

TEST_F(SkincRenderTest, ACompiledSkinDrawsAsItsSource)
{
    build(render_skin(), dir() / "bin");
    std::vector<std::string> options = { "--rows", "2", "--row-node", "Row" };
    ASSERT_TRUE(render(render_skin(), "FormPreview", options).end.ok());
    std::vector<uint8_t> from_source = read(dir() / "out.png");
    ProgramResult compiled = render(dir() / "bin/render.skin", "FormPreview", options);
    ASSERT_TRUE(compiled.end.ok()) << compiled.err;
    EXPECT_FALSE(from_source.empty());
    EXPECT_EQ(read(dir() / "out.png"), from_source);
}

TEST_F(SkincRenderTest, WhatTheProgramRefusesIsRefusedWithItsMessage)
{
    build(render_skin(), dir() / "bin");
    std::filesystem::path skin = dir() / "bin/render.skin";
    expect_refused(render(skin, "FormMissing", {}), "NodeNotFoundInSkin: FormMissing");
    expect_refused(render(skin, "Broken", {}), "NodeNotFound: box/#state_1");
    expect_refused(render(skin, "FormPreview", { "--rows", "1", "--row-node", "Nope" }), "NodeNotFoundInSkin: Nope");

    // A damaged file: the root entry points outside it.
    std::vector<uint8_t> bytes = read(skin);
    bytes[skin_root_field + 3] = 0x7F;
    std::filesystem::path damaged = write("bin/damaged.skin", std::string(bytes.begin(), bytes.end()));
    ProgramResult result = render(damaged, "FormPreview", {});
    EXPECT_EQ(result.end.status, 1);
    EXPECT_EQ(result.err.rfind("Error: skin [" + damaged.string() + "] refused: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);

    write("bin/short.skin", "no skin");
    expect_refused(render(dir() / "bin/short.skin", "FormPreview", {}),
        (dir() / "bin/short.skin").string() + ": not a skin file (too short, or the magic is wrong)");

    std::filesystem::remove(dir() / "bin/render/corner.bmp");
    expect_refused(
        render(skin, "FormPreview", {}), "PropertiesImpl::PropertiesImpl picture failed to load {render\\corner}");
}

TEST_F(SkincRenderTest, MistakesOnTheCommandLineAreNamed)
{
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        { { "--screen", "240" }, "skinc render: --screen: 240 is not WIDTHxHEIGHT" },
        { { "--dpi", "many" }, "skinc render: --dpi: many is not a number from 1 to 1000" },
        { { "--text", "title" }, "skinc render: --text: title is not ID=TEXT" },
        { { "--text", "nothing=here" }, "skinc render: FormPreview: no element has the id nothing" },
        { { "--value", "header=0.5" }, "skinc render: FormPreview: header is not a progress bar" },
        { { "--rows", "2" }, "skinc render: FormPreview: which node are its rows? give --row-node" },
        { { "--press", "header" }, "skinc render: FormPreview: header is not a button" },
        { { "--rows", "1", "--row-node", "Row", "--press-row", "3" },
            "skinc render: FormPreview: row 3 is not on the screen" },
        { { "--skin", "x.skin" },
            "skinc render: --skin names the skin of the screen given by --over; write it after --over" },
        { { "--lang", "/nonexistent/x.lng" }, "/nonexistent/x.lng: cannot be read" },
        { { "--fancy" }, "skinc render: --fancy is not an option of render (see skinc --help)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expect_refused(render(render_skin(), "FormPreview", c.options), c.message);
    }
    ProgramResult help = run({ "--help" });
    EXPECT_TRUE(help.end.ok());
    EXPECT_NE(help.out.find("skinc render FILE NODE OUT.png"), std::string::npos);
    EXPECT_NE(help.out.find("--rows N"), std::string::npos);
}

}
