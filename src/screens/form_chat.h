#pragma once
#include "chats/chat_event.h"
#include "lang/menu_item.h"
#include "screens/menu.h"
#include "skin/form.h"
#include "skin/properties.h"
#include "widgets/button.h"
#include "widgets/list_item.h"
#include "widgets/text_edit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ChatModel;
class FormLink;
class RecipientPicker;
class TextBox;
class VList;
struct Chat;
struct Message;

// The conversation screen: one chat's messages in time order, a reply box
// with its character counter, the line of copies (the other numbers the
// reply goes to), and buttons to send, to pick copies, to open the chat menu
// and to close. Its owner makes a chat current with set_chat and shows it.
//
// The current chat is one the model holds. The screen acts on the model's
// events only for that chat, and lets go of it when it closes, so a chat
// deleted afterwards is never reached through it. What the user typed and
// did not send stays with the chat, in memory only.
class FormChat final : public Form,
                       public ChatListener,
                       public SkinListener,
                       public ListAdapter,
                       public EditListener,
                       public ButtonListener,
                       public MenuListener {
public:
    FormChat(Properties& properties, ChatModel& model, RecipientPicker& owner);
    ~FormChat() override;

    // Shows this chat: a forwarded text waiting in the model, else the text
    // left unsent in it, goes into the reply box.
    void set_chat(Chat& chat);
    // Title, messages (scrolled to the newest) and copies from the current chat.
    void refill();
    // The counter from the reply box: characters typed / characters an SMS
    // of them holds. The chat keeps the text as its unsent text.
    void update_counter();
    // The reply to every selected number; on success the box empties.
    void send();
    // Clears the recipients and takes the screen away.
    void close();
    // The entries of the chat menus Chat, SMS and DeleteChat; none for any
    // other command.
    void fill_menu(std::u16string_view command, std::vector<MenuItem>& entries) const;
    // Performs a command of the chat menus (an entry chosen); the commands
    // that open a menu level and Cancel do nothing here.
    void perform(std::u16string_view command);

    Chat* chat() const { return m_chat; }
    // The message the menu acts on; -1 for none.
    int32_t selected_message() const { return m_selected; }

    TextBox& title() const { return *m_title; }
    TextBox& copy_label() const { return *m_copy_label; }
    TextBox& copy_list() const { return *m_copy_list; }
    TextBox& symbols() const { return *m_symbols; }
    VList& list() const { return *m_list; }
    TextEdit& edit() const { return *m_edit; }
    Button& copy_button() const { return *m_copy; }
    Button& send_button() const { return *m_send; }
    Button& menu_button() const { return *m_menu; }
    Button& close_button() const { return *m_close; }
    FormLink& link() const { return *m_link; }
    Menu& chat_menu() const { return *m_chat_menu; }

    // The rows made in a tick read their messages in one pass over the store.
    void tick(double seconds) override;
    void on_chat_event(const ChatEvent& event) override;
    void reload_skin(Properties& properties) override;
    void on_item_click(VList& list, int32_t index) override;
    std::unique_ptr<ListItem> create_item(VList& list, int32_t index) override;
    void on_text_changed(TextEdit& edit) override;
    void on_click(Button& button, Point point) override;
    void on_menu(
        Form& owner, std::u16string_view command, std::u16string& title, std::vector<MenuItem>& entries) override;

private:
    void bind();
    std::u16string copy_line() const;
    Message* selected();
    void open_contact(bool add);
    void delete_selected();
    void delete_chat();
    void forward_selected();
    void resend_selected();
    void show_menu(std::u16string_view command);
    // Lets go of the current chat and of every row showing it.
    void detach();

    ChatModel& m_model;
    RecipientPicker& m_owner;
    Chat* m_chat = nullptr;
    int32_t m_selected = -1;
    // Set while a row that cannot be read is dropped from the chat: the list
    // asking for it has counted it out already.
    bool m_dropping = false;
    TextBox* m_title = nullptr; // children belong to the element tree
    TextBox* m_copy_label = nullptr;
    TextBox* m_copy_list = nullptr;
    TextBox* m_symbols = nullptr;
    VList* m_list = nullptr;
    TextEdit* m_edit = nullptr;
    Button* m_copy = nullptr;
    Button* m_send = nullptr;
    Button* m_menu = nullptr;
    Button* m_close = nullptr;
    std::unique_ptr<FormLink> m_link;
    std::unique_ptr<Menu> m_chat_menu;
};
