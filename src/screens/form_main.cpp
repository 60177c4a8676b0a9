/*
 * Runs the chat list and leads from it to the chat, the recipient picker, the menu and the help
 * page. Model events become row changes in the list, while clicks go the other way: a row ends in
 * open_chat, which updates the model, moves its selection and pushes the chat screen. Rows are
 * addressed by position, so the list and the model must keep the same order. A language change
 * comes back through the reloader as a fresh bind, which replaces the contacts and chat screens
 * but keeps the menu that started it.
 */
#include "screens/form_main.h"

#include "chats/chat_model.h"
#include "core/file_services.h"
#include "core/log.h"
#include "lang/language_choice.h"
#include "lang/language_menu.h"
#include "screen_layer/application.h"
#include "screens/chat_item.h"
#include "screens/screen_node.h"
#include "widgets/vlist.h"

namespace {

// The product's registry key name, under which the language is kept.
constexpr std::u16string_view s_product = u"Pellora";
constexpr std::u16string_view s_program_name = u"Pellora";
constexpr std::u16string_view s_version = u"1.0";
constexpr std::u16string_view s_menu_node = u"Menu";
constexpr std::u16string_view s_entry_node = u"MenuElement";
constexpr std::u16string_view s_help_folder = u"%app_path%/help/";

// With no title set, the row shows the translation of the command; an empty style gives it the
// menu's default node.
MenuItem entry(std::u16string_view command, std::u16string_view style = {})
{
    MenuItem item;
    item.command = command;
    item.style = style;
    return item;
}

// The help page a language file names must lie in the help folder: a link
// that climbs out of it, or names a drive or another scheme, would let a
// language file open any file of the phone or start a program.
bool is_help_page(std::u16string_view link)
{
    if (link.empty() || link.front() == u'\\' || link.front() == u'/')
        return false;
    if (link.find(u':') != std::u16string_view::npos)
        return false;
    // Each piece between slashes is compared whole: `a/../b.html` gives `a`, `..` and is refused,
    // while `a..b.html` is one piece and passes. Start may equal the size, so a link that ends in
    // a slash has an empty last piece, which passes.
    size_t start = 0;
    while (start <= link.size()) {
        size_t end = link.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos)
            end = link.size();
        if (link.substr(start, end - start) == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

}

FormMain::FormMain(Properties& skin, ChatModel& model)
    : SkinListener(skin)
    , m_skin(skin)
    , m_model(model)
{
    m_model.add_listener(this);
    m_menu = std::make_unique<Menu>(skin, *this, *this, std::u16string(s_menu_node), std::u16string(s_entry_node));
    m_about = std::make_unique<FormAbout>(skin, model, std::u16string(s_program_name), std::u16string(s_version));
    // Made once and not in bind: the reloader's own tick leads to bind, which would otherwise
    // destroy it while it runs.
    m_reloader = std::make_unique<SkinReloader>(skin);
    bind();
}

FormMain::~FormMain()
{
    m_model.remove_listener(this);
    if (Application* application = Application::instance()) {
        application->remove_form(m_reloader.get());
        application->remove_form(this);
    }
}

void FormMain::bind()
{
    // Cleared before the load, since the old children go with the old tree and a load that throws
    // must not leave pointers to them.
    m_list = nullptr;
    m_new = m_menu_button = nullptr;
    load_screen_node(*this, m_skin, u"FormMain");
    m_list = &require<VList>(u"list");
    m_list->set_adapter(this);
    m_new = &require<Button>(u"btnNew");
    m_menu_button = &require<Button>(u"btnMenu");
    m_new->set_button_listener(this);
    m_menu_button->set_button_listener(this);
    // Both screens are replaced at each bind; the assignment builds the new one before it destroys
    // the old one.
    m_contacts_screen = std::make_unique<FormContacts>(m_skin, m_model, *this);
    m_chat_screen = std::make_unique<FormChat>(m_skin, m_model, *this);
    // The new list knows no rows yet, so it is given the model's present count.
    m_list->reset(m_model.chat_count());
}

void FormMain::on_chat_event(const ChatEvent& event)
{
    // The count is that of the list's rows, not the model's. With 3 rows an insertion is taken at
    // 0 to 3, where 3 appends, but a change or a removal only at 0 to 2; other positions are
    // ignored.
    int32_t count = m_list->count();
    switch (event.kind) {
    case ChatEventKind::ChatInserted:
        if (event.index < 0 || event.index > count)
            return;
        m_list->item_inserted(event.index);
        m_list->scroll_to(event.index);
        return;
    case ChatEventKind::ChatChanged:
        log() << "FormMain::on_document_refresh:" << event.index << "\n";
        if (event.index >= 0 && event.index < count)
            m_list->item_changed(event.index);
        return;
    case ChatEventKind::ChatRemoved:
        if (event.index >= 0 && event.index < count)
            m_list->item_removed(event.index);
        return;
    // This event is handled by its chat, not its index: the row is found by the chat's key, and a
    // chat that is not in the list changes nothing.
    case ChatEventKind::MessageRemoved: {
        if (!event.chat)
            return;
        int position = m_model.find_chat(event.chat->key);
        if (position >= 0 && position < count)
            m_list->item_changed(position);
        return;
    }
    default:
        return;
    }
}

void FormMain::on_item_click(VList& list, int32_t index)
{
    if (const Chat* chat = m_model.chat(index))
        open_chat(*chat);
}

std::unique_ptr<ListItem> FormMain::create_item(VList& list, int32_t index)
{
    if (!m_model.chat(index))
        return nullptr;
    return std::make_unique<ChatItem>(m_skin, m_model);
}

void FormMain::on_click(Button& button, Point point)
{
    if (&button == m_new)
        pick_recipients(false);
    else if (&button == m_menu_button)
        m_menu->show_menu(u"MainMenu", u"", true);
}

void FormMain::open_chat(const Chat& given)
{
    // A copy: the chat may be one of the model's, which the steps below
    // move or change.
    Chat chat = given;
    NumberEntry number;
    number.name = chat.name;
    number.number = chat.number;
    number.key = chat.key;
    number.contact_id = chat.contact_id;
    // Uses the number already in the list when there is one, so opening a chat repeatedly does not
    // pile up entries.
    m_model.numbers().find_or_add(number);

    int position = m_model.find_chat(chat.key);
    if (position >= 0) {
        Chat& found = *m_model.chat(position);
        // Only a chat with unread messages costs a write: going from 3 to 0 redraws its row,
        // writes the new total and saves the cache. With 0 already there, all of this is skipped,
        // the name included.
        if (found.unread != 0) {
            found.unread = 0;
            // An empty name given by the caller keeps the one the model has.
            if (!chat.name.empty())
                found.name = chat.name;
            m_list->item_changed(position);
            m_model.write_unread_total();
            m_model.save_cache();
        }
    } else {
        // The model gets a copy of its own. The insertion comes before the broadcast because this
        // screen answers the event with a new row 0, and create_item then asks the model for the
        // chat at that position.
        m_model.insert_chat(0, std::make_unique<Chat>(chat));
        m_model.broadcast({ ChatEventKind::ChatInserted, 0, m_model.chat(0) });
    }

    Application& application = *Application::instance();
    // One chat screen at most: the open conversation makes way.
    if (!m_model.selection_key().empty())
        application.remove_form(m_chat_screen.get());
    // Must follow the test above, which reads the selection key of the conversation opened before.
    m_model.select_by_key(chat.key);
    // Looked up again so that the screen gets the model's own chat; the local copy ends with this
    // call.
    if (Chat* shown = m_model.chat(m_model.find_chat(chat.key))) {
        m_chat_screen->set_chat(*shown);
        application.push_form(m_chat_screen.get(), false);
    }
}

void FormMain::pick_recipients(bool multi)
{
    // The recipients come first in the picker.
    m_model.sort_numbers();
    // The mode is set first because reset is what applies it to the title, the button and the
    // list.
    m_contacts_screen->set_multi_mode(multi);
    m_contacts_screen->reset(true);
    Application::instance()->push_form(m_contacts_screen.get(), false);
}

void FormMain::copies_changed()
{
    m_chat_screen->refill();
}

void FormMain::on_menu(Form& owner, std::u16string_view command, std::u16string& title, std::vector<MenuItem>& entries)
{
    // Both handlers see every command and add to the same entries. If they stay empty, the menu
    // closes.
    main_menu(command, entries);
    if (language_menu(m_skin, s_product, command, entries, s_entry_node)) {
        // The screens rebind one frame later, outside this handler, which
        // runs inside the menu's list.
        Application::instance()->push_form(m_reloader.get(), true);
    }
}

// Only `MainMenu` adds entries here; the commands that act leave the list empty. `Language` and
// `Cancel` have no branch in this method.
void FormMain::main_menu(std::u16string_view command, std::vector<MenuItem>& entries)
{
    Application& application = *Application::instance();
    if (command == u"MainMenu") {
        entries.push_back(entry(u"About"));
        entries.push_back(entry(u"Help"));
        if (has_language_choice())
            entries.push_back(entry(u"Language"));
        entries.push_back(entry(u"Minimize"));
        entries.push_back(entry(u"Exit", u"MenuElementRed"));
        entries.push_back(entry(u"Cancel"));
    } else if (command == u"About") {
        m_about->show();
    } else if (command == u"Help") {
        open_help();
    } else if (command == u"Minimize") {
        application.minimise();
    } else if (command == u"Exit") {
        application.quit();
    }
}

void FormMain::open_help()
{
    // The link comes from the language in use, so each language can have a page of its own; a
    // refused one is logged and opens nothing.
    std::u16string link = m_skin.translate(u"Help_link");
    if (!is_help_page(link)) {
        log() << "FormMain::help: not a help page: " << link << "\n";
        return;
    }
    // A link `en/index.html` becomes `%app_path%/help/en/index.html`.
    execute_file(std::u16string(s_help_folder) + link, u"");
}
