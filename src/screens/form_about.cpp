/*
 * Shows a card with the program's name, its version and figures about the screen and the chats.
 * bind ties it to the skin, and fill writes the texts when the form becomes visible or is bound
 * again while visible, so the figures date from that moment. show puts the card on the screen;
 * Backspace or either button takes it off.
 */
#include "screens/form_about.h"

#include "chats/chat_model.h"
#include "host/locale.h"
#include "host/text.h"
#include "screen_layer/application.h"
#include "screens/screen_node.h"
#include "shell/key_code.h"

#include <string>

namespace {

std::u16string decimal(long number)
{
    return host::to_utf16(std::to_string(number));
}

}

FormAbout::FormAbout(Properties& skin, ChatModel& model, std::u16string name, std::u16string version)
    : SkinListener(skin)
    , m_skin(skin)
    , m_model(model)
    , m_name(std::move(name))
    , m_version(std::move(version))
{
    bind();
}

FormAbout::~FormAbout()
{
    if (Application* application = Application::instance())
        application->remove_form(this);
}

void FormAbout::bind()
{
    // Cleared before the load, so nothing that happens during it can match a button of the earlier
    // tree.
    m_ok = m_cancel = nullptr;
    load_screen_node(*this, m_skin, u"FormAbout");
    m_caption = &require(u"caption");
    m_text = &require(u"text");
    m_description = &require(u"description");
    m_ok = &require<Button>(u"btnOk");
    m_ok->set_button_listener(this);
    m_cancel = dynamic_cast<Button*>(find_element(u"btnCancel"));
    if (m_cancel)
        m_cancel->set_button_listener(this);
    // The figures are laid out when the screen shows (laying out texts
    // nobody sees would slow the start); a skin loaded while it is shown
    // fills it again at once.
    if (visible())
        fill();
}

void FormAbout::on_visible_changed(bool visible)
{
    Form::on_visible_changed(visible);
    if (visible)
        fill();
}

void FormAbout::reload_skin(Properties& skin)
{
    bind();
}

void FormAbout::fill()
{
    ScreenMetrics metrics;
    if (Application* application = Application::instance())
        metrics = application->screen_metrics();
    // Only the list sizes are summed, so no message text has to be read for the count.
    long messages = 0;
    for (const auto& chat : m_model.chats())
        messages += long(chat->messages.size());

    // Each line brings its own leading break; with the one after AboutText, this leaves a blank
    // line above the figures.
    auto line = [&](std::u16string_view key, const std::u16string& value) {
        return u"\n" + m_skin.translate(key) + u" " + value;
    };
    // A screen of 480 by 800 at 240 dpi reads "480×800, 240 dpi".
    std::u16string screen = decimal(metrics.screen_width) + u"\u00D7" + decimal(metrics.screen_height) + u", "
        + decimal(metrics.dpi) + u" dpi";
    std::u16string figures = m_skin.translate(u"AboutText") + u"\n"
        + line(u"About_locale", host::to_utf16(host::locale_name())) + line(u"About_screen", screen)
        + line(u"About_chats", decimal(m_model.chat_count())) + line(u"About_messages", decimal(messages));

    m_caption->set_text(m_caption->id(), m_name);
    m_text->set_text(m_text->id(), m_skin.translate(u"Version") + u" " + m_version);
    m_description->set_text(m_description->id(), figures);
}

void FormAbout::show()
{
    Application& application = *Application::instance();
    // The card may already be on the stack, and pushing it again would list the same form twice.
    application.remove_form(this);
    // A card over the dimmed screen it was opened from.
    application.push_form(this, true);
}

bool FormAbout::on_key(const KeyEvent& event)
{
    if (event.code() == KeyCode::Backspace && event.pressed) {
        Application::instance()->remove_form(this);
        return true;
    }
    return Form::on_key(event);
}

void FormAbout::on_click(Button& button, Point point)
{
    // m_cancel is null when the skin has no such button, and then it matches no button's address.
    if (&button == m_ok || &button == m_cancel)
        Application::instance()->remove_form(this);
}
