#pragma once
#include "chats/chat_event.h"
#include "screens/alert_button_listener.h"
#include "screens/form_splash.h"
#include "shell/application_listener.h"
#include "shell/timer.h"
#include "skin/properties.h"

#include <memory>
#include <string>
#include <string_view>

class ChatModel;
class ContactsHook;
class FormAlert;
class FormMain;
class ProgressBar;
struct Message;

// The controller: it owns the chat model and the screens the program shows
// itself (splash, main, alert) with their skins, and decides what happens
// at start, on every update tick, when a new message must be announced and
// when a later start of the program hands over its command line.
//
// A normal start shows the splash and, half a second later, runs the start
// sequence behind it: the chat model is built and brought up to date while
// the splash shows the progress, then the language and the main skin are
// loaded and the chat list replaces the splash.
//
// A start in the background (by the phone, when an SMS arrived) builds only
// the chat model and its update; the alert announces what the update finds,
// and its `btnView` starts the program in the foreground at last.
class AppController final : public ApplicationListener,
                            public AlertButtonListener,
                            public TimerListener,
                            public ProgressListener {
public:
    explicit AppController(std::u16string_view command_line);
    ~AppController() override;

    ChatModel* chat_model() const { return m_chat_model.get(); }
    const std::u16string& view_action() const { return m_view_action; }
    const Timer& start_timer() const { return *m_start_timer; }
    const Timer& update_timer() const { return *m_update_timer; }
    FormSplash& splash() { return m_splash; }
    // Null until the start sequence built it.
    FormMain* main_screen() const { return m_main.get(); }
    Properties& main_skin() { return m_main_skin; }
    // Null until the first alert.
    FormAlert* alert_screen() const { return m_alert.get(); }

    // ApplicationListener.
    void on_command_line(const std::u16string& command_line) override;
    bool can_close() override { return true; }
    void on_resolution_changed() override;
    void on_help() override { }
    void on_deactivate() override { }
    void on_activate() override { }
    bool on_key(const KeyEvent&) override { return false; }

    // AlertButtonListener: `btnView` opens the message's chat (starting the
    // program in the foreground first when it runs in the background);
    // `btnCancel` sends a running program back into the background and ends
    // one that was only started to announce the message.
    void on_alert_button(Button& button) override;

    // TimerListener: the start sequence or the update tick.
    void timer_fired(Timer& timer) override;
    // ProgressListener: start-up progress, shown on the splash.
    void on_progress(double fraction) override;

    // Announces the message unless the user is at work in another screen
    // of the program. Takes the message over and frees it before returning.
    void show_alert(std::unique_ptr<Message> message);
    // Opens the chat of an "open:" view action over the main screen, and
    // brings the window forward in any case. The view action stays.
    void perform_view_action();
    // Loads the splash skin, shows the splash over whatever is up and arms
    // the start sequence.
    void show_splash();

private:
    void background_start();
    void start_sequence();
    void update_tick();
    void set_direct_mode_for_screen();
    bool splash_shown() const;
    // The splash is up or the start sequence runs: the program is on its
    // way into the foreground.
    bool start_pending() const;

    // In the order of the program's picture of its controller; they are
    // released in the reverse order, screens before their skins and the
    // chat model last.
    std::unique_ptr<ChatModel> m_chat_model;
    std::unique_ptr<ContactsHook> m_contacts_hook;
    Properties m_splash_skin;
    FormSplash m_splash;
    ProgressBar* m_progress = nullptr; // the splash's bar, while bound
    Properties m_alert_skin; // loaded with the first alert
    std::unique_ptr<FormAlert> m_alert;
    Properties m_main_skin;
    std::unique_ptr<FormMain> m_main;
    // The pending command: the command line at first, later "open:" and a
    // number when a conversation is to be opened.
    std::u16string m_view_action;
    std::unique_ptr<Timer> m_start_timer;
    std::unique_ptr<Timer> m_update_timer;
    // The start sequence is running (it pumps the window's messages while
    // it reports progress).
    bool m_starting = false;
    // The last update tick was the quick second look after a stale listing.
    bool m_looked_again = false;
};
