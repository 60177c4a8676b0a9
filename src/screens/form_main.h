#pragma once
#include "chats/chat_event.h"
#include "screens/form_about.h"
#include "screens/contacts_owner.h"
#include "screens/form_chat.h"
#include "screens/form_contacts.h"
#include "screens/menu.h"
#include "screens/recipient_picker.h"
#include "screens/skin_reloader.h"
#include "skin/form.h"
#include "skin/properties.h"
#include "widgets/button.h"
#include "widgets/list_item.h"

#include <memory>
#include <string_view>
#include <vector>

class ChatModel;
struct Chat;

// The chat list, the program's first screen and the bottom of the forms
// stack for the rest of the run: one row per chat, newest first, in the
// order the chat model keeps. A row opens its chat; `btnNew` starts a new
// message and `btnMenu` opens the main menu. It follows every change of the
// chat list, and rebinds, with everything it owns, when its skin is loaded
// again (after a change of the language).
class FormMain final : public Form,
                       public ChatListener,
                       public SkinListener,
                       public ListAdapter,
                       public ButtonListener,
                       public MenuListener,
                       public RecipientPicker,
                       public ContactsOwner {
public:
    FormMain(Properties& skin, ChatModel& model);
    ~FormMain() override;

    // Makes the chat (which need not be in the model yet) the open
    // conversation.
    void open_chat(const Chat& chat) override;
    // Lets the user choose recipients: the one of a new message, or with
    // `multi` copies for the open chat.
    void pick_recipients(bool multi) override;
    // The copies of the open chat changed in the contacts screen.
    void copies_changed() override;

    VList& list() const { return *m_list; }
    Button& new_button() const { return *m_new; }
    Button& menu_button() const { return *m_menu_button; }
    Menu& menu() const { return *m_menu; }
    FormChat& chat_screen() const { return *m_chat_screen; }
    FormContacts& contacts_screen() const { return *m_contacts_screen; }
    FormAbout& about() const { return *m_about; }
    SkinReloader& skin_reloader() const { return *m_reloader; }

    void on_chat_event(const ChatEvent& event) override;
    void reload_skin(Properties& skin) override { bind(); }
    void on_item_click(VList& list, int32_t index) override;
    std::unique_ptr<ListItem> create_item(VList& list, int32_t index) override;
    void on_click(Button& button, Point point) override;
    void on_menu(
        Form& owner, std::u16string_view command, std::u16string& title, std::vector<MenuItem>& entries) override;

private:
    void bind();
    void main_menu(std::u16string_view command, std::vector<MenuItem>& entries);
    void open_help();

    Properties& m_skin;
    ChatModel& m_model;
    std::unique_ptr<Menu> m_menu;
    std::unique_ptr<FormAbout> m_about;
    std::unique_ptr<SkinReloader> m_reloader;
    std::unique_ptr<FormContacts> m_contacts_screen;
    std::unique_ptr<FormChat> m_chat_screen;
    // The bound children, owned by the element tree.
    VList* m_list = nullptr;
    Button* m_new = nullptr;
    Button* m_menu_button = nullptr;
};
