#pragma once
#include "chats/chat_event.h"
#include "screens/form_splash.h"
#include "shell/application_listener.h"
#include "shell/timer.h"
#include "skin/properties.h"

#include <memory>
#include <string>
#include <string_view>

class ChatModel;
class ContactsHook;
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
class AppController final : public ApplicationListener, public TimerListener, public ProgressListener {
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

    // ApplicationListener.
    void on_command_line(const std::u16string& command_line) override;
    bool can_close() override { return true; }
    void on_resolution_changed() override;
    void on_help() override { }
    void on_deactivate() override { }
    void on_activate() override { }
    bool on_key(const KeyEvent&) override { return false; }

    // TimerListener: the start sequence or the update tick.
    void timer_fired(Timer& timer) override;
    // ProgressListener: start-up progress, shown on the splash.
    void on_progress(double fraction) override;

    // Takes the message over and frees it before returning.
    void show_alert(std::unique_ptr<Message> message);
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

    // In the order of the program's picture of its controller; they are
    // released in the reverse order, screens before their skins and the
    // chat model last.
    std::unique_ptr<ChatModel> m_chat_model;
    std::unique_ptr<ContactsHook> m_contacts_hook;
    Properties m_splash_skin;
    FormSplash m_splash;
    ProgressBar* m_progress = nullptr; // the splash's bar, while bound
    Properties m_alert_skin;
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
};
