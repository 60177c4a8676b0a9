#include "screens/form_about.h"

#include "chats/chat_model.h"
#include "host/locale.h"
#include "host/text.h"
#include "screen_layer/application.h"
#include "screens/screen_node.h"
#include "shell/key_code.h"

#include <string>

namespace {

// The children that show the figures, by id; the skin gives their labels.
constexpr std::u16string_view s_fields[] = { u"name", u"version", u"locale", u"screen", u"chats", u"messages" };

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
    m_back = nullptr;
    load_screen_node(*this, m_skin, u"FormAbout");
    for (std::u16string_view id : s_fields)
        require(id);
    m_back = &require<Button>(u"btnBack");
    m_back->set_button_listener(this);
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
    long messages = 0;
    for (const auto& chat : m_model.chats())
        messages += long(chat->messages.size());

    set_text(u"name", m_name);
    set_text(u"version", m_version);
    set_text(u"locale", host::to_utf16(host::locale_name()));
    set_text(u"screen",
        decimal(metrics.screen_width) + u"\u00D7" + decimal(metrics.screen_height) + u", " + decimal(metrics.dpi)
            + u" dpi");
    set_text(u"chats", decimal(m_model.chat_count()));
    set_text(u"messages", decimal(messages));
}

void FormAbout::show()
{
    fill();
    Application& application = *Application::instance();
    application.remove_form(this);
    application.push_form(this, false);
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
    if (&button == m_back)
        Application::instance()->remove_form(this);
}
