#pragma once
#include "chats/chat_event.h"
#include "shell/application_listener.h"
#include "shell/timer.h"

#include <memory>
#include <string>
#include <string_view>

class ChatModel;
class ContactsHook;
struct Message;

// The controller: it owns the chat model and the screens the program shows
// itself (splash, main, alert), and decides what happens at start, on every
// update tick, when a new message must be announced and when a later start
// of the program hands over its command line.
//
// A normal start builds the chat model and runs its start behind an empty
// forms stack, logs that the main skin is missing, and keeps running with
// the update timer.
class AppController final : public ApplicationListener, public TimerListener, public ProgressListener {
public:
    explicit AppController(std::u16string_view command_line);
    ~AppController() override;

    ChatModel* chat_model() const { return m_chat_model.get(); }
    const std::u16string& view_action() const { return m_view_action; }
    const Timer& start_timer() const { return *m_start_timer; }
    const Timer& update_timer() const { return *m_update_timer; }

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
    // ProgressListener: start-up progress.
    void on_progress(double fraction) override;

    // Takes the message over and frees it before returning.
    void show_alert(std::unique_ptr<Message> message);
    void perform_view_action();
    void show_splash();

private:
    void background_start();
    void start_sequence();
    void update_tick();
    void set_direct_mode_for_screen();

    std::unique_ptr<ChatModel> m_chat_model;
    // The pending command: the command line at first, later "open:" and a
    // number when a conversation is to be opened.
    std::u16string m_view_action;
    std::unique_ptr<Timer> m_start_timer;
    std::unique_ptr<Timer> m_update_timer;
    std::unique_ptr<ContactsHook> m_contacts_hook;
};
