/*
 * Runs the render command from its arguments to a finished PNG. The arguments become a
 * RenderRequest, a temporary device and the program's screen layer are brought up in that order,
 * and the node is then drawn in one of two ways. A row is filled, measured and drawn directly onto
 * a surface of its own size. A screen is pushed as a form, over a second one if asked, and run
 * through frames before and after its presses until it is at rest. Skin errors of the program are
 * turned into SkincError at the end.
 */
#include "render_command.h"

#include "draw/blit.h"
#include "host/font_locator.h"
#include "host/headless_kit.h"
#include "host/png_file.h"
#include "preview_device.h"
#include "preview_scene.h"
#include "render_request.h"
#include "screen_layer/application.h"
#include "skin/skin_errors.h"
#include "skin_source.h"
#include "text_codec.h"

#include <cstdio>
#include <memory>

namespace fs = std::filesystem;

const char* const render_usage
    = "render draws NODE of a skin (a compiled .skin, or a source .skin.txt compiled on the way) into OUT.png\n"
      "       with the program's own element kinds, layout and drawing. A screen fills the screen; a row\n"
      "       node (…Item, MenuElement…) is drawn alone at the screen's width and the height it measures.\n"
      "  --screen WxH         the screen in pixels (240x320)\n"
      "  --dpi N              its dots per inch (96); from 192 on, points, pictures and fonts double\n"
      "  --lang FILE.lng      texts of the skin translated by this language file\n"
      "  --text ID=TEXT       the text of the elements with this id (a button's caption)\n"
      "  --key ID=KEY         the same with the translation of KEY\n"
      "  --show ID, --hide ID, --disable ID, --value ID=0.5 (a progress bar)\n"
      "  --rows N             fills the screen's list with N rows (its row node: ChatItem in FormMain,\n"
      "                       SMSItem in FormChat, ContactItem in FormContacts, MenuElement in Menu)\n"
      "  --row                describes the next row: the --text, --key, --show, --hide, --disable,\n"
      "                       --value and --row-node after it go to that row, up to the next --row\n"
      "                       or --over (the screen's own come first); rows repeat in turn\n"
      "  --row-node NODE      the rows' node (after --row: this row's)\n"
      "  --list ID            the list to fill (the first one)\n"
      "  --scroll-to N|end    shows the list from row N, or to its end\n"
      "  --press ID           holds the button down; --press-row N holds a row; --select-row N\n"
      "  --over NODE          draws the screen over NODE as an overlay, the way menus and alerts are\n"
      "                       shown; the options after it (and --skin FILE) describe NODE\n"
      "  --layout screen|row  overrides the guess; --background #RRGGBB under a row (black)\n";

namespace {

// The program's screen layer on the preview's phone, set up as the entry
// routine sets it up: its window drawn directly, full screen. It registers
// the element kinds, and lists that size themselves to the screen (menus)
// ask its window for the screen.
class PreviewApplication {
public:
    PreviewApplication()
    {
        // The kit is installed before the Application is created, so that it is in place when the
        // constructor runs.
        host::install_kit(std::make_unique<host::HeadlessKit>());
        m_application = std::make_unique<Application>(u"Pellora");
        m_application->set_game_keys(false);
        m_application->set_windowed_mode(false);
        // Direct mode is given the orientation the application itself reports, so it is kept and
        // not changed.
        m_application->set_direct_mode(m_application->screen_metrics().orientation);
    }
    ~PreviewApplication()
    {
        // The application goes first, while the kit is still installed; the kit is taken away
        // after it.
        m_application.reset();
        host::install_kit(nullptr);
    }

    Application& operator*() { return *m_application; }
    Application* operator->() { return m_application.get(); }

private:
    std::unique_ptr<Application> m_application;
};

// A second and more of frames: long enough for every visibility animation
// and every overlay's dimming to come to rest.
constexpr int s_settle_frames = 40;
// 40 frames of 0.04 s make 1.6 seconds of program time for each settle. The time is simulated,
// nothing waits for it.
constexpr double s_frame_seconds = 0.04;

// The font engine names every face it picks; a preview tells only of the
// faces it could not find, which a designer has to know about.
void font_warning(std::string_view line)
{
    // Lines with " -> " report a face that was picked and are dropped, unless they also say that
    // no scalable font was found. The length goes to printf because a string_view need not end in
    // a zero.
    if (line.find(" -> ") == std::string_view::npos || line.find("no scalable font") != std::string_view::npos)
        std::fprintf(stderr, "skinc render: warning: %.*s\n", int(line.size()), line.data());
}

void settle(Application& application, RenderSurface& surface)
{
    // Each frame is painted as well as advanced, onto the same surface, so the surface holds the
    // last frame when this returns.
    for (int i = 0; i < s_settle_frames; ++i) {
        application.advance(s_frame_seconds);
        application.paint(surface);
    }
}

void write_picture(const RenderSurface& surface, const fs::path& output)
{
    std::string error;
    if (!host::write_png(*surface.surface(), output, error))
        throw SkincError(output.string() + ": " + error);
}

bool drawn_as_row(const RenderRequest& request)
{
    // An explicit --layout decides; otherwise the node's name does.
    if (request.layout != NodeLayout::Automatic)
        return request.layout == NodeLayout::Row;
    return is_row_node(request.scene.node);
}

void render_row(PreviewDevice& device, const RenderRequest& request)
{
    Properties& properties = device.skin(request.skin, request.scene.language);
    // Kept as a named local because the PreviewRow holds a reference to it; it is declared before
    // the row and so outlives it.
    RowRequest row { request.scene.node, request.scene.settings };
    PreviewRow item(properties, row);
    // There is no list here to call refresh, so the row is filled by hand, and before measuring,
    // since its texts have to be in place when the height is taken.
    item.fill();
    item.set_visible(true);
    // A row is placed at the list's width and the height it then measures,
    // as a list places it.
    item.fit_width(request.width);
    // The height means something only after fit_width. A row of no height is refused because the
    // picture would have no pixels.
    if (item.height() <= 0)
        throw SkincError("skinc render: " + utf16_to_utf8(request.scene.node) + " is 0 pixels high at the width "
            + std::to_string(request.width) + "; nothing to draw");
    RenderSurface surface;
    surface.recreate({ request.width, item.height() });
    // The background is laid down first and shows wherever the row itself draws nothing.
    fill_rect(surface, { 0, 0 }, surface.size(), request.background);
    item.draw(surface, { 0, 0 });
    write_picture(surface, request.output);
}

void render_screen(PreviewDevice& device, Application& application, const RenderRequest& request)
{
    ScreenMetrics metrics = application.screen_metrics();
    RenderSurface surface;
    // The surface has the size of the application's client area, and both screens are drawn onto
    // this one surface.
    surface.recreate({ metrics.client_width, metrics.client_height });

    std::unique_ptr<PreviewScreen> under;
    if (request.under) {
        const SceneRequest& scene = *request.under;
        // The lower screen uses the same skin unless --skin named another. Its language is not
        // inherited: a --lang given before --over applies to the upper screen alone.
        fs::path skin = scene.skin.empty() ? request.skin : scene.skin;
        under = std::make_unique<PreviewScreen>(device.skin(skin, scene.language), scene);
        application.push_form(&under->form(), false);
        // Settle, press, settle: the first run places the rows that press looks for, the second
        // lets the pressed look and any animation come to rest.
        settle(application, surface);
        under->press(application);
        settle(application, surface);
    }
    PreviewScreen screen(device.skin(request.skin, request.scene.language), request.scene);
    // The flag is true when there is a screen underneath, so this one is pushed as an overlay;
    // alone it is pushed as an ordinary form.
    application.push_form(&screen.form(), bool(under));
    settle(application, surface);
    screen.press(application);
    settle(application, surface);
    write_picture(surface, request.output);
}

}

int render_command(const std::vector<std::string>& args)
{
    // Parsed before the device is made, so a wrong option fails without a temporary folder ever
    // being created.
    RenderRequest request = parse_render_request(args);
    // Set before the device and the application exist, so that font messages from their start are
    // filtered as well.
    host::set_font_log_hook(font_warning);
    PreviewDevice device(request.width, request.height, request.dpi);
    // Declared after the device and therefore destroyed before it: the application is gone when
    // the phone is closed and its folder deleted.
    PreviewApplication application;
    // These four types carry their message as UTF-16 in text(). Rethrown as SkincError, it reaches
    // main in UTF-8 and is printed like any other refusal.
    try {
        if (drawn_as_row(request))
            render_row(device, request);
        else
            render_screen(device, *application, request);
    } catch (const NodeNotFoundInSkin& error) {
        throw SkincError(utf16_to_utf8(error.text()));
    } catch (const NodeNotFound& error) {
        throw SkincError(utf16_to_utf8(error.text()));
    } catch (const NodeNotRegistered& error) {
        throw SkincError(utf16_to_utf8(error.text()));
    } catch (const NodeAlreadyRegistered& error) {
        throw SkincError(utf16_to_utf8(error.text()));
    }
    return 0;
}
