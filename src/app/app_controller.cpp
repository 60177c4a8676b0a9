#include "app/app_controller.h"

#include "app/contacts_hook.h"
#include "chats/chat_model.h"
#include "chats/types/chat_for_message.h"
#include "chats/types/message.h"
#include "core/log.h"
#include "host/clock.h"
#include "lang/language_choice.h"
#include "screen_layer/application.h"
#include "screens/form_alert.h"
#include "screens/form_main.h"
#include "widgets/progress_bar.h"

namespace {

constexpr std::u16string_view s_background_command = u"message";
constexpr std::u16string_view s_open_prefix = u"open:";
constexpr std::u16string_view s_product = u"Pellora";
constexpr std::u16string_view s_main_skin = u"%app_path%/skins/bin/default.skin";
constexpr std::u16string_view s_splash_skin = u"%app_path%/skins/bin/splash.skin";
constexpr std::u16string_view s_alert_skin = u"%app_path%/skins/bin/alert.skin";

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
        // The stack does not own its screens: none may stay on it once
        // it is gone.
        if (m_main)
            shell->remove_form(m_main.get());
        if (m_alert)
            shell->remove_form(m_alert.get());
        shell->remove_form(&m_splash);
    }
    m_update_timer.reset();
    m_start_timer.reset();
    m_view_action.clear();
    m_main.reset();
    // The main skin, the alert with its skin, the splash screen with its
    // skin and the chat model follow in the reverse order of their
    // declaration.
    m_progress = nullptr;
    m_contacts_hook.reset();
}

bool AppController::splash_shown() const
{
    Application& shell = application();
    for (int i = 0; i < shell.form_count(); ++i) {
        if (shell.form_at(i)->form == &m_splash)
            return true;
    }
    return false;
}

bool AppController::start_pending() const
{
    return m_starting || m_start_timer->is_armed() || splash_shown();
}

void AppController::show_splash()
{
    // A start is pending or running already (a later start's command line
    // can arrive while the start sequence pumps messages): it performs the
    // stored view action when it is done.
    if (m_starting || splash_shown())
        return;
    m_splash_skin.load_skin(s_splash_skin, application().screen_metrics());
    m_progress = &m_splash.bind(m_splash_skin);
    application().push_form(&m_splash, true);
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
    else if (m_main)
        perform_view_action();
    else if (!m_start_timer->is_armed())
        show_splash();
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
    m_starting = true;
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

    choose_language(m_main_skin, s_product);
    m_main_skin.load_skin(s_main_skin, application().screen_metrics());
    // The older main screen goes first: it listens to the skin and the model.
    m_main.reset();
    m_main = std::make_unique<FormMain>(m_main_skin, *m_chat_model);
    set_direct_mode_for_screen();
    application().push_form(m_main.get(), false);
    application().remove_form(&m_splash);
    m_starting = false;
    perform_view_action();
    m_update_timer->after(s_first_update_delay);
    log() << "start2:" << (host::tick_count() - started) << "\n";
}

void AppController::update_tick()
{
    // The start sequence reads the store itself and lets timers run while it
    // shows its progress: the update waits for it.
    if (m_starting) {
        m_update_timer->after(s_update_period);
        return;
    }
    if (m_chat_model->update_chats(true, true, nullptr))
        m_chat_model->contacts().rematch_chats();
    if (std::unique_ptr<Message> pending = m_chat_model->take_pending_alert())
        show_alert(std::move(pending));
    // A stale listing may have hidden a message that has just arrived: the
    // reopened store looks again at once rather than a period later. Once
    // only, so that moves that keep failing do not make the update spin.
    bool look_again = m_chat_model->listing_was_stale() && !m_looked_again;
    m_looked_again = look_again;
    m_update_timer->after(look_again ? s_first_update_delay : s_update_period);
}

void AppController::on_progress(double fraction)
{
    if (!m_progress)
        return;
    log() << "on_progress:" << fraction << "\n";
    m_progress->set_value(fraction);
    // Drawing and the window's messages go on while the start works on
    // the same thread.
    application().pump();
}

void AppController::perform_view_action()
{
    if (m_view_action.starts_with(s_open_prefix) && m_main) {
        log() << "view_action:" << m_view_action << "\n";
        Application& shell = application();
        for (int i = shell.form_count() - 1; i >= 0; --i) {
            Form* form = shell.form_at(i)->form;
            if (form != m_main.get())
                shell.remove_form(form);
        }
        NumberEntry number = number_entry_from_text(std::u16string_view(m_view_action).substr(s_open_prefix.size()));
        if (!number.key.empty()) {
            Chat chat = chat_for_entry(number);
            m_main->open_chat(chat);
        }
    }
    application().bring_to_front();
}

void AppController::show_alert(std::unique_ptr<Message> message)
{
    // The message is freed on every way out, also when a skin error ends
    // the program.
    Application& shell = application();
    log() << "show_alert form count:" << shell.form_count() << "\n";
    Form* top = shell.top_form();
    if (top && top != m_alert.get() && shell.is_in_foreground()) {
        log() << "show_alert: программа вверху и это не алерт, ничего не делаем\n";
        return;
    }
    // An update can file a message older than the one the alert shows (one
    // that a stale listing of the inbox hid from the update before): the
    // alert keeps showing the newest.
    if (top && top == m_alert.get() && message_order(*message, m_alert->shown_message()) < 0)
        return;
    log() << "show_alert view_action: " << m_view_action << "\n";
    if (!m_alert) {
        m_alert_skin.load_skin(s_alert_skin, shell.screen_metrics());
        m_alert = std::make_unique<FormAlert>(m_alert_skin, *this);
    }
    m_alert->fill(*message);
    // Taken off and pushed again, so that one alert stands on the stack, on
    // top, with the newest message.
    shell.remove_form(m_alert.get());
    shell.push_form(m_alert.get(), true);
    // The picture under the alert is what the user was looking at. With
    // the window in front (an alert re-filled on top) the screen still
    // shows the previous alert over its dimmed picture, and the push has
    // just drawn the screen below it instead.
    if (!shell.is_in_foreground())
        shell.capture_screen();
    shell.bring_to_front();
}

void AppController::on_alert_button(Button& button)
{
    if (m_alert && &button == &m_alert->view_button()) {
        m_view_action = m_alert->view_action();
        // Without the main screen the program starts in the foreground now
        // and opens the chat at the end of its start.
        if (m_main)
            perform_view_action();
        else
            show_splash();
    } else if (m_main || start_pending()) {
        // A start the user asked for is under way: dismissing the alert
        // must not end it.
        application().minimise();
    } else {
        application().quit();
    }
    if (m_alert)
        m_alert->clear_view_action();
}
