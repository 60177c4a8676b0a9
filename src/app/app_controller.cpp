#include "app/app_controller.h"

#include "app/contacts_hook.h"
#include "chats/chat_model.h"
#include "chats/types/message.h"
#include "core/log.h"
#include "core/paths.h"
#include "host/clock.h"
#include "screen_layer/application.h"

namespace {

constexpr std::u16string_view s_background_command = u"message";
constexpr std::u16string_view s_open_prefix = u"open:";
constexpr std::u16string_view s_main_skin = u"%app_path%/skins/bin/default.skin";

constexpr double s_start_delay = 0.5;
constexpr double s_first_update_delay = 0.1;
constexpr double s_update_period = 1.0;

Application& application()
{
    return *Application::instance();
}

}

AppController::AppController(std::u16string_view command_line)
    : m_view_action(command_line)
    , m_start_timer(std::make_unique<Timer>(this))
    , m_update_timer(std::make_unique<Timer>(this))
{
    if (m_view_action == s_background_command)
        background_start();
    else
        show_splash();
    application().set_application_listener(this);
}

AppController::~AppController()
{
    if (Application* shell = Application::instance()) {
        if (shell->application_listener() == this)
            shell->set_application_listener(nullptr);
        if (m_contacts_hook && shell->game_base().message_hook() == m_contacts_hook.get())
            shell->set_message_hook(nullptr);
    }
    m_update_timer.reset();
    m_start_timer.reset();
    m_view_action.clear();
    m_contacts_hook.reset();
    m_chat_model.reset();
}

// Arms the timer of the start sequence, which builds the model behind the
// empty stack.
void AppController::show_splash()
{
    m_start_timer->after(s_start_delay);
}

void AppController::background_start()
{
    if (m_chat_model)
        return;
    m_chat_model = std::make_unique<ChatModel>();
    m_update_timer->after(s_first_update_delay);
    application().minimise();
}

void AppController::set_direct_mode_for_screen()
{
    application().set_direct_mode(application().screen_metrics().orientation);
}

void AppController::on_resolution_changed()
{
    set_direct_mode_for_screen();
}

void AppController::on_command_line(const std::u16string& command_line)
{
    log() << "on_other_instance_started:" << command_line << "\n";
    m_view_action = command_line;
    if (command_line == s_background_command)
        background_start();
}

void AppController::timer_fired(Timer& timer)
{
    if (&timer == m_start_timer.get())
        start_sequence();
    else if (&timer == m_update_timer.get())
        update_tick();
}

void AppController::start_sequence()
{
    uint32_t started = host::tick_count();
    if (!m_chat_model)
        m_chat_model = std::make_unique<ChatModel>();
    uint32_t step = host::tick_count();
    m_chat_model->start(this);
    // The chat model's start ends by making its contacts access the shell's
    // message hook; the model cannot reach the shell, so that is done here.
    if (!m_contacts_hook) {
        m_contacts_hook = std::make_unique<ContactsHook>(m_chat_model->contacts());
        application().set_message_hook(m_contacts_hook.get());
    }
    log() << "start1:" << (host::tick_count() - step) << "\n";

    // The language, the main skin and the main screen come with the skin
    // engine; without them the program keeps running on the empty stack.
    log() << "start: no main screen, the skin " << expand_path(s_main_skin) << " is not loaded\n";
    set_direct_mode_for_screen();
    perform_view_action();
    m_update_timer->after(s_first_update_delay);
    log() << "start2:" << (host::tick_count() - started) << "\n";
}

void AppController::update_tick()
{
    if (m_chat_model->update_chats(true, true, nullptr))
        m_chat_model->contacts().rematch_chats();
    if (std::unique_ptr<Message> pending = m_chat_model->take_pending_alert())
        show_alert(std::move(pending));
    m_update_timer->after(s_update_period);
}

void AppController::on_progress(double)
{
    // The pump keeps the window answering during the start.
    application().pump();
}

void AppController::perform_view_action()
{
    if (m_view_action.starts_with(s_open_prefix)) {
        log() << "view_action:" << m_view_action << "\n";
    }
    application().bring_to_front();
}

void AppController::show_alert(std::unique_ptr<Message> message)
{
    Application& shell = application();
    log() << "show_alert form count:" << shell.form_count() << "\n";
    if (shell.form_count() > 0 && shell.is_in_foreground()) {
        log() << "show_alert: программа вверху и это не алерт, ничего не делаем\n";
        return;
    }
    message.reset();
}
