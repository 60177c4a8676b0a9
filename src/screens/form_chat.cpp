/*
 * Runs one chat on screen by keeping a borrowed chat pointer, a list of its messages and a reply
 * box in step. Model events reach on_chat_event, which patches the list row by row or refills the
 * screen; commands that change the chat edit its messages first and then broadcast, so this screen
 * learns of its own changes the same way. Menu choices come back through on_menu into perform.
 * Text in the box is copied to the chat by update_counter, so each step that sets the box while a
 * chat is shown calls it afterwards.
 */
#include "screens/form_chat.h"

#include "chats/chat_model.h"
#include "chats/types/chat.h"
#include "core/file_services.h"
#include "core/log.h"
#include "host/text.h"
#include "screen_layer/application.h"
#include "screens/brisbel.h"
#include "screens/form_link.h"
#include "screens/gsm_alphabet.h"
#include "screens/recipient_picker.h"
#include "screens/screen_node.h"
#include "screens/sms_item.h"
#include "store/message_operations.h"
#include "store/sms_store.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

#include <string>

namespace {

constexpr Colour s_default_cursor { 0, 0, 0, 255 };
constexpr std::u16string_view s_copy_separator = u"; ";

// Null when there is no application instance, so callers test the result before using it.
Application* application()
{
    return Application::instance();
}

std::u16string decimal(int32_t number)
{
    return host::to_utf16(std::to_string(number));
}

// How a copy reads in the line of copies: "Anna mobile", "Anna" or "555".
std::u16string copy_text(const NumberEntry& entry)
{
    // A number without a name is shown bare, even if it has a label.
    if (entry.name.empty())
        return entry.number;
    if (entry.label.empty())
        return entry.name;
    return entry.name + u" " + entry.label;
}

}

FormChat::FormChat(Properties& properties, ChatModel& model, RecipientPicker& owner)
    : SkinListener(properties)
    , m_model(model)
    , m_owner(owner)
{
    m_model.add_listener(this);
    m_chat_menu = std::make_unique<Menu>(properties, *this, *this, u"Menu", u"MenuElement");
    bind();
}

FormChat::~FormChat()
{
    // The model keeps a plain pointer to this listener, which must not outlive the screen.
    m_model.remove_listener(this);
    // The forms stack does not own its screens: a chat screen replaced while
    // it is shown must not stay on it.
    if (Application* shell = application())
        shell->remove_form(this);
}

void FormChat::bind()
{
    load_screen_node(*this, properties(), u"FormChat");
    m_title = &require<TextBox>(u"title");
    m_copy = &require<Button>(u"btnCopy");
    m_copy_label = &require<TextBox>(u"copy_label");
    m_copy_list = &require<TextBox>(u"copy_list");
    m_symbols = &require<TextBox>(u"symbols");
    m_list = &require<VList>(u"list");
    m_edit = &require<TextEdit>(u"edit");
    m_send = &require<Button>(u"btnSend");
    m_menu = &require<Button>(u"btnMenu");
    m_close = &require<Button>(u"btnClose");
    // Loading the node gives new child widgets, so the adapter and listeners have to be attached
    // again after each load.
    m_list->set_adapter(this);
    m_edit->set_edit_listener(this);
    for (Button* button : { m_copy, m_send, m_menu, m_close })
        button->set_button_listener(this);

    // Passing this as listener brings the link form's install and about buttons to on_click below.
    m_link = std::make_unique<FormLink>(properties(), this);

    SkinRecord cursor = properties().find_named_node(u"cursor_color");
    m_edit->set_caret_colour(cursor ? properties().get_colour(cursor, u"color", s_default_cursor) : s_default_cursor);

    // A skin loaded again while a chat is shown gives a new, empty reply
    // box; what the user typed goes back into it, or the next keystroke
    // would replace the chat's unsent text.
    if (m_chat) {
        m_edit->set_text(m_chat->unsent_text);
        update_counter();
    }
    // On the constructor's call no chat is set yet, and refill returns at once.
    refill();
}

void FormChat::tick(double seconds)
{
    // The pass must stay in scope around Form::tick, because rows are created inside it and
    // create_item loads their messages.
    StoreReadPass reads(m_model.store());
    Form::tick(seconds);
}

void FormChat::reload_skin(Properties&)
{
    bind();
}

void FormChat::set_chat(Chat& chat)
{
    // The chat is switched before the box is filled, so that update_counter stores the text in the
    // new chat and not in the previous one.
    m_chat = &chat;
    m_selected = -1;
    if (!m_model.forward_text().empty()) {
        m_edit->set_text(m_model.forward_text());
        // Taken once: clearing it keeps the next chat opened from receiving the same text. The
        // forwarded text also replaces this chat's unsent text, through update_counter below.
        m_model.set_forward_text({});
    } else {
        m_edit->set_text(chat.unsent_text);
    }
    update_counter();
    refill();
}

void FormChat::refill()
{
    if (!m_chat)
        return;
    m_title->set_text(m_chat->display_name());
    int32_t count = int32_t(m_chat->messages.size());
    m_list->reset(count);
    // Rows count from zero: with 3 messages the list scrolls to row 2, and an empty chat gives 0
    // instead of -1.
    m_list->scroll_to(count > 0 ? count - 1 : 0);
    std::u16string copies = copy_line();
    m_copy->set_visible(!copies.empty());
    m_copy_label->set_text(properties().translate(u"Copy") + u":");
    m_copy_list->set_text(copies);
}

// The selected numbers other than the chat's own, in list order.
std::u16string FormChat::copy_line() const
{
    std::u16string line;
    for (const NumberEntry& entry : m_model.numbers().entries()) {
        // The chat's own number is a recipient anyway, so it is not listed as a copy. With Anna's
        // mobile and 555 also selected the line reads "Anna mobile; 555". Needs a current chat,
        // which refill checks before calling.
        if (!entry.selected || entry.key == m_chat->key)
            continue;
        if (!line.empty())
            line += s_copy_separator;
        line += copy_text(entry);
    }
    return line;
}

void FormChat::update_counter()
{
    std::u16string text = m_edit->text();
    // The size counts UTF-16 units, so "hello" shows 5 before the slash, while a character outside
    // the basic plane, such as an emoji, adds 2.
    m_symbols->set_text(decimal(int32_t(text.size())) + u"/" + decimal(sms_character_limit(text)));
    // Without a chat the counter is still updated, but the text is kept nowhere. The move comes
    // last because the text is read above.
    if (m_chat)
        m_chat->unsent_text = std::move(text);
}

void FormChat::on_text_changed(TextEdit&)
{
    update_counter();
}

std::unique_ptr<ListItem> FormChat::create_item(VList& list, int32_t index)
{
    if (!m_chat || index < 0 || size_t(index) >= m_chat->messages.size())
        return nullptr;
    if (m_model.ensure_loaded(m_chat->messages[size_t(index)]))
        return std::make_unique<SMSItem>(properties(), m_model, *m_chat);
    // The list counts the row out; the message goes from the chat as well,
    // or every later message would take its index and be refused in turn.
    m_chat->messages.erase(m_chat->messages.begin() + index);
    // Keeps the selection on the same message: with row 4 selected, dropping row 2 makes it 3;
    // dropping row 4 itself leaves none selected.
    if (m_selected == index)
        m_selected = -1;
    else if (m_selected > index)
        --m_selected;
    // The broadcast is for the other listeners; on_chat_event here skips it, or the list would
    // lose a second row.
    m_dropping = true;
    m_model.broadcast({ ChatEventKind::MessageRemoved, index, m_chat });
    m_dropping = false;
    return nullptr;
}

void FormChat::on_item_click(VList&, int32_t index)
{
    m_selected = index;
    show_menu(u"SMS");
}

void FormChat::on_click(Button& button, Point)
{
    if (&button == m_menu) {
        show_menu(u"Chat");
    } else if (&button == m_send) {
        send();
    } else if (&button == m_copy) {
        m_owner.pick_recipients(true);
    } else if (&button == m_close) {
        // Declared outside the blocks so that the chat lives until the function ends: m_chat still
        // points to it until close has called detach.
        std::unique_ptr<Chat> removed;
        // A conversation that never got a message leaves the chat list.
        if (m_chat && m_chat->messages.empty()) {
            int position = m_model.find_chat(m_chat->key);
            if (position >= 0) {
                removed = m_model.remove_chat(position);
                m_model.broadcast({ ChatEventKind::ChatRemoved, position, nullptr });
            }
        }
        close();
    } else if (&button == &m_link->install_button()) {
        execute_file(properties().translate(u"InstallBrisbelLink"), u"");
    } else if (&button == &m_link->about_button()) {
        execute_file(properties().translate(u"AboutBrisbelLink"), u"");
    }
}

void FormChat::send()
{
    std::u16string text = m_edit->text();
    if (text.empty())
        return;
    std::vector<std::u16string> numbers = m_model.numbers().selected_numbers();
    LogStream& line = log();
    line << u"send sms: " << int32_t(numbers.size()) << u":";
    for (const std::u16string& number : numbers)
        line << number << u";";
    line << u"body:" << text << u"\n";
    // A message to nobody would wait in the store for ever; the text stays.
    SmsStore* store = m_model.store();
    // The tests run left to right, so the store is used only when there is one. If any fails, the
    // box and the unsent text stay as they were.
    if (!numbers.empty() && store && send_sms(store->drafts(), numbers, text)) {
        m_edit->set_text(u"");
        update_counter();
    }
    log() << u"after send\n";
}

void FormChat::close()
{
    m_model.select_by_key(u"");
    if (Application* shell = application())
        shell->remove_form(this);
    detach();
}

void FormChat::detach()
{
    // The pointer goes first: if the list asks for a row after this, create_item finds no chat and
    // returns null.
    m_chat = nullptr;
    m_selected = -1;
    m_list->reset(0);
}

void FormChat::on_chat_event(const ChatEvent& event)
{
    // A ChatRemoved event sent from this file carries a null chat and stops here; the code that
    // sends it calls close itself.
    if (!m_chat || event.chat != m_chat || m_dropping)
        return;
    switch (event.kind) {
    case ChatEventKind::ChatChanged:
        log() << u"FormChat :" << m_chat->name << u" " << m_chat->number << u"\n";
        refill();
        break;
    case ChatEventKind::MessageAppended:
        m_list->item_inserted(event.index);
        m_list->scroll_to(event.index);
        // The chat is on screen, so a message that arrives now does not count as unread.
        m_chat->unread = 0;
        m_title->set_text(m_chat->display_name());
        break;
    case ChatEventKind::MessageRemoved:
        m_list->item_removed(event.index);
        m_list->item_changed(event.index);
        // The menu's message keeps its place among the others.
        if (m_selected == event.index)
            m_selected = -1;
        else if (m_selected > event.index)
            --m_selected;
        break;
    default:
        break;
    }
}

Message* FormChat::selected()
{
    // The index is checked on every use because messages can go while the menu is open. The
    // pointer returned is good only until the message vector changes.
    if (!m_chat || m_selected < 0 || size_t(m_selected) >= m_chat->messages.size())
        return nullptr;
    return &m_chat->messages[size_t(m_selected)];
}

void FormChat::fill_menu(std::u16string_view command, std::vector<MenuItem>& entries) const
{
    auto add = [&](std::u16string_view entry, std::u16string_view style = {}) {
        MenuItem item;
        item.command = entry;
        item.style = style;
        entries.push_back(std::move(item));
    };
    if (command == u"Chat") {
        // refill shows the copy button exactly when there are copies, so its visibility tells
        // whether recipients are added or modified.
        add(m_copy->visible() ? u"ModifyRecipients" : u"AddRecipients");
        add(m_chat && m_chat->contact_id != -1 ? u"ViewContact" : u"AddContact");
        add(u"DeleteChat");
        add(u"Cancel");
    } else if (command == u"SMS") {
        add(u"DeleteSMS");
        add(u"Forward");
        add(u"Resent");
        add(u"Cancel");
    } else if (command == u"DeleteChat") {
        // A second menu level that asks for confirmation: only ReallyDeleteChat makes perform
        // delete anything.
        add(u"ReallyDeleteChat", u"MenuElementRed");
        add(u"Cancel");
    }
}

void FormChat::perform(std::u16string_view command)
{
    // A choice can arrive after the chat was let go; the helpers below use m_chat without testing
    // it.
    if (!m_chat)
        return;
    if (command == u"AddRecipients" || command == u"ModifyRecipients")
        m_owner.pick_recipients(true);
    else if (command == u"AddContact")
        open_contact(true);
    else if (command == u"ViewContact")
        open_contact(false);
    else if (command == u"DeleteSMS")
        delete_selected();
    else if (command == u"ReallyDeleteChat")
        delete_chat();
    else if (command == u"Forward")
        forward_selected();
    else if (command == u"Resent")
        resend_selected();
}

void FormChat::open_contact(bool add)
{
    std::u16string path;
    // When the program is found it is started with the chat's number for both adding and viewing;
    // the link form and the phone's own contact view are the fallbacks.
    if (find_brisbel(path)) {
        start_brisbel(path, m_chat->number);
        return;
    }
    if (add)
        m_link->show();
    else
        m_model.contacts().show_contact(m_chat->contact_id, false);
}

void FormChat::delete_selected()
{
    Message* message = selected();
    if (!message)
        return;
    int32_t index = m_selected;
    // Must come before the erase, which invalidates the reference to the message.
    m_model.delete_message(*message);
    m_chat->messages.erase(m_chat->messages.begin() + index);
    // Comes back to on_chat_event, which takes the row out of the list and clears the selection.
    m_model.broadcast({ ChatEventKind::MessageRemoved, index, m_chat });
    m_model.save_cache();
}

void FormChat::delete_chat()
{
    for (const Message& message : m_chat->messages)
        m_model.delete_message(message);
    // Holds the removed chat until the function returns, since close still runs with m_chat
    // pointing to it.
    std::unique_ptr<Chat> removed;
    int position = m_model.find_chat(m_chat->key);
    if (position >= 0) {
        removed = m_model.remove_chat(position);
        m_model.broadcast({ ChatEventKind::ChatRemoved, position, nullptr });
    }
    m_model.save_cache();
    m_model.write_unread_total();
    close();
}

void FormChat::forward_selected()
{
    Message* message = selected();
    if (!message)
        return;
    // The text waits in the model until set_chat puts it into the reply box of the chat that is
    // picked.
    m_model.set_forward_text(message->text);
    m_owner.pick_recipients(false);
}

void FormChat::resend_selected()
{
    Message* message = selected();
    if (!message)
        return;
    // Nothing is sent yet: the text replaces whatever was in the box, and the user presses send.
    m_edit->set_text(message->text);
    m_edit->focus();
    update_counter();
}

void FormChat::show_menu(std::u16string_view command)
{
    m_chat_menu->show_menu(command, u"", true);
}

void FormChat::on_menu(Form&, std::u16string_view command, std::u16string&, std::vector<MenuItem>& entries)
{
    fill_menu(command, entries);
    // A command without entries is a final choice, not a level: "Chat" yields four entries and
    // opens, "DeleteSMS" yields none and is performed. "Cancel" gets there too and matches
    // nothing.
    if (entries.empty())
        perform(command);
}
